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

// The pair at `digits[at]`, read like the integer text "$" + pair.
std::uint8_t PairValue(const std::string& digits, std::size_t at) {
  const int high = HexDigitValue(digits[at]);
  const int low = HexDigitValue(digits[at + 1]);
  if (high < 0 || low < 0)
    throw MacTextError(MacTextError::Kind::NotAnInteger, "$" + digits.substr(at, 2));
  return static_cast<std::uint8_t>(high * 16 + low);
}

}  // namespace

MacTextError::MacTextError(Kind kind, std::string text)
    : MacTextError(kind, text, Latin1ToUtf8(text)) {}

MacTextError::MacTextError(Kind kind, std::string text, const std::string& utf8Quote)
    : KelvanoError(MessageFor(kind, utf8Quote)), kind_(kind), text_(std::move(text)) {}

std::string BuildMagicPacket(const std::string& macText) {
  std::string digits;
  digits.reserve(macText.size());
  for (char c : macText)
    if (c != kMacSeparator) digits += c;

  // Pairs are read in order, so a bad pair before the end of a short text
  // is reported as the bad pair it is. Characters after the twelfth count
  // for nothing.
  std::array<std::uint8_t, kMacByteCount> mac;
  for (std::size_t at = 0; at < kMacDigitCount; at += 2) {
    if (at + 2 > digits.size()) throw MacTextError(MacTextError::Kind::TooShort, macText);
    mac[at / 2] = PairValue(digits, at);
  }

  std::string packet(kSyncByteCount, kSyncByte);
  packet.reserve(kMagicPacketSize);
  for (std::size_t round = 0; round < kMagicPacketMacRepeats; ++round)
    for (std::uint8_t byte : mac) packet += static_cast<char>(byte);
  return packet;
}
