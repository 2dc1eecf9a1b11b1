#include "magic_packet.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::size_t kSyncByteCount = 6;
constexpr char kSyncByte = static_cast<char>(0xFF);
constexpr char kMacSeparator = '-';
constexpr std::size_t kMacDigitCount = 2 * kMacByteCount;

static_assert(kSyncByteCount + kMagicPacketMacRepeats * kMacByteCount == kMagicPacketSize);

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes 0x80 and above become the Latin-1 character of the same number, so
// the message is always valid UTF-8 whatever bytes the list holds.
std::string Latin1ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string MessageFor(MacTextError::Kind kind, const std::string& utf8Quote) {
  switch (kind) {
    case MacTextError::Kind::NotAnInteger: return "'" + utf8Quote + "' ist kein gültiger Integerwert";
    case MacTextError::Kind::TooShort: return "MAC-Adresse '" + utf8Quote + "' ist zu kurz";
  }
  return {};
}

// The two characters at `pair`, read like the integer text "$" + pair.
std::uint8_t PairValue(const char* pair) {
  const int high = HexDigitValue(pair[0]);
  const int low = HexDigitValue(pair[1]);
  if (high < 0 || low < 0) throw MacTextError(MacTextError::Kind::NotAnInteger, "$" + std::string(pair, 2));
  return static_cast<std::uint8_t>(high * 16 + low);
}

}  // namespace

MacTextError::MacTextError(Kind kind, std::string text)
    : MacTextError(kind, text, Latin1ToUtf8(text)) {}

MacTextError::MacTextError(Kind kind, std::string text, const std::string& utf8Quote)
    : KelvanoError(MessageFor(kind, utf8Quote)), kind_(kind), text_(std::move(text)) {}

std::string BuildMagicPacket(const std::string& macText) {
  // The first twelve characters that are not dashes, read pair by pair, so
  // a bad pair before the end of a short text is reported as the bad pair
  // it is. Characters after the twelfth count for nothing.
  std::array<char, kMacDigitCount> digits;
  std::array<std::uint8_t, kMacByteCount> mac;
  std::size_t taken = 0;
  for (char c : macText) {
    if (c == kMacSeparator) continue;
    digits[taken++] = c;
    if (taken % 2 == 0) mac[taken / 2 - 1] = PairValue(&digits[taken - 2]);
    if (taken == kMacDigitCount) break;
  }
  if (taken < kMacDigitCount) throw MacTextError(MacTextError::Kind::TooShort, macText);

  std::string packet;
  packet.reserve(kMagicPacketSize);
  packet.append(kSyncByteCount, kSyncByte);
  for (std::size_t round = 0; round < kMagicPacketMacRepeats; ++round)
    packet.append(reinterpret_cast<const char*>(mac.data()), mac.size());
  return packet;
}
