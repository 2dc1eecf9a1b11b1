// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/wake/magic_packet.h"

#include "net/base/hex_digit.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::size_t kSyncByteCount = 6;
constexpr char kSyncByte = static_cast<char>(0xFF);
constexpr char kMacSeparator = '-';
constexpr std::size_t kMacDigitCount = 2 * kMacByteCount;

static_assert(kSyncByteCount + kMagicPacketMacRepeats * kMacByteCount == kMagicPacketSize);

// The two characters at `pair`, read like the integer text "$" + pair;
// nothing when either is no hex digit.
std::optional<std::uint8_t> PairValue(const char* pair) {
  const int high = HexDigitValue(pair[0]);
  const int low = HexDigitValue(pair[1]);
  if (high < 0 || low < 0) return std::nullopt;
  return static_cast<std::uint8_t>(high * 16 + low);
}

}  // namespace

MagicPacketResult MakeMagicPacket(const std::string& macText) {
  using Kind = MacTextFault::Kind;
  // The first twelve characters that are not dashes, read pair by pair, so
  // a bad pair before the end of a short text is reported as the bad pair
  // it is. Characters after the twelfth count for nothing.
  std::array<char, kMacDigitCount> digits;
  std::array<std::uint8_t, kMacByteCount> mac;
  std::size_t taken = 0;
  for (char c : macText) {
    if (c == kMacSeparator) continue;
    digits[taken++] = c;
    if (taken % 2 == 0) {
      const char* pair = &digits[taken - 2];
      const auto value = PairValue(pair);
      if (!value) return {{}, MacTextFault{Kind::NotAnInteger, "$" + std::string(pair, 2)}};
      mac[taken / 2 - 1] = *value;
    }
    if (taken == kMacDigitCount) break;
  }
  if (taken < kMacDigitCount) return {{}, MacTextFault{Kind::TooShort, macText}};

  MagicPacketResult result;
  result.packet.reserve(kMagicPacketSize);
  result.packet.append(kSyncByteCount, kSyncByte);
  for (std::size_t round = 0; round < kMagicPacketMacRepeats; ++round)
    result.packet.append(reinterpret_cast<const char*>(mac.data()), mac.size());
  return result;
}
