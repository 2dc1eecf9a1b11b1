// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/wake/wake_payload.h"

#include "net/wake/magic_packet.h"

#include <algorithm>

namespace {

// Appends, recognizes and prints Wake-on-LAN bytes. Recognition settles the length first, so the
// later indexing and substr calls stay within the payload.
constexpr std::size_t kSyncByteCount = kMagicPacketSize - kMagicPacketMacRepeats * kMacByteCount;
constexpr unsigned char kSyncByte = 0xFF;

}  // namespace

std::string WithSecureOnPassword(const std::string& magicPacket, const MacBytes& password) {
  std::string packet = magicPacket;
  packet.append(reinterpret_cast<const char*>(password.data()), password.size());
  return packet;
}

std::optional<WakePayload> RecognizeWakePayload(std::string_view payload) {
  // Stays 0 for a short payload, where a bare subtraction would wrap: 108 bytes give 6, 50 give 0,
  // so the size needs its own test below.
  const std::size_t extra = payload.size() - std::min(payload.size(), kMagicPacketSize);
  if (payload.size() < kMagicPacketSize ||
      (extra != 0 && extra != kShortSecureOnPasswordSize && extra != kSecureOnPasswordSize))
    return std::nullopt;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(payload[i]); };
  for (std::size_t i = 0; i < kSyncByteCount; ++i)
    if (byte(i) != kSyncByte) return std::nullopt;
  const std::string_view first = payload.substr(kSyncByteCount, kMacByteCount);
  // Round 0 is `first` itself, so comparing starts at the second copy.
  for (std::size_t round = 1; round < kMagicPacketMacRepeats; ++round)
    if (payload.substr(kSyncByteCount + round * kMacByteCount, kMacByteCount) != first) return std::nullopt;
  WakePayload wake;
  std::copy(first.begin(), first.end(), wake.target.begin());
  // Without a password the offset equals the size, which substr accepts, giving an empty view.
  wake.password = std::string(payload.substr(kMagicPacketSize));
  return wake;
}

std::string HexBytesWithDashes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Unsigned, since a negative char would index before kDigits.
  for (unsigned char c : bytes) {
    if (!text.empty()) text += '-';
    text += kDigits[c >> 4];
    text += kDigits[c & 0x0F];
  }
  return text;
}
