// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/wake/mac_address.h"

#include "net/base/hex_digit.h"

#include <cstddef>
#include <vector>

namespace {

// The groups of `text` between `separator`s; each must hold 1 to `maxDigits`
// hex digits (exactly `maxDigits` when `exact`). Their values, most
// significant digit first, or nothing.
std::optional<std::vector<unsigned>> Groups(std::string_view text, char separator, std::size_t maxDigits,
                                            bool exact) {
  std::vector<unsigned> values;
  for (;;) {
    const std::size_t end = text.find(separator);
    // In the last group `end` is npos, and substr then takes all that is left.
    const std::string_view group = text.substr(0, end);
    // The empty check turns down a leading, doubled or trailing separator. The digit limit, at
    // most 4 here, keeps each value within 0xFFFF.
    if (group.empty() || group.size() > maxDigits || (exact && group.size() != maxDigits)) return std::nullopt;
    unsigned value = 0;
    for (char c : group) {
      const int digit = HexDigitValue(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    values.push_back(value);
    if (end == std::string_view::npos) return values;
    // After a trailing separator this leaves an empty text, which the next pass rejects.
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::optional<MacBytes> ParseMacAddress(std::string_view text) {
  MacBytes mac{};
  // The first separator found settles the form, with no second try. In "00:11-22:33:44:55" the
  // colon wins, and the group "11-22" is too long.
  for (char separator : {':', '-'}) {
    if (text.find(separator) == std::string_view::npos) continue;
    const auto groups = Groups(text, separator, 2, false);
    if (!groups || groups->size() != mac.size()) return std::nullopt;
    for (std::size_t i = 0; i < mac.size(); ++i) mac[i] = static_cast<std::uint8_t>((*groups)[i]);
    return mac;
  }
  if (text.find('.') != std::string_view::npos) {
    const auto groups = Groups(text, '.', 4, true);
    if (!groups || groups->size() != 3) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
      // Each group holds two bytes, high byte first: 0x2233 at i = 1 gives mac[2] = 0x22 and
      // mac[3] = 0x33.
      mac[2 * i] = static_cast<std::uint8_t>((*groups)[i] >> 8);
      mac[2 * i + 1] = static_cast<std::uint8_t>((*groups)[i] & 0xFF);
    }
    return mac;
  }
  // Exactly twelve characters, so the index 2 * i + 1 below ends at 11, the last one.
  if (text.size() != 2 * mac.size()) return std::nullopt;
  for (std::size_t i = 0; i < mac.size(); ++i) {
    const int high = HexDigitValue(text[2 * i]);
    const int low = HexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    mac[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return mac;
}

namespace {

std::string FormatMac(const MacBytes& mac, char separator, const char* digits) {
  std::string text;
  // Six pairs and five separators: 3 * 6 - 1 = 17 characters.
  text.reserve(3 * mac.size() - 1);
  for (std::size_t i = 0; i < mac.size(); ++i) {
    if (i > 0) text += separator;
    // The high four bits pick the first digit, the low four the second: 0x2C gives "2", then "C"
    // or "c" as the table has it.
    text += digits[mac[i] >> 4];
    text += digits[mac[i] & 0x0F];
  }
  return text;
}

}  // namespace

std::string FormatMacDashes(const MacBytes& mac) { return FormatMac(mac, '-', "0123456789ABCDEF"); }

std::string FormatMacColons(const MacBytes& mac) { return FormatMac(mac, ':', "0123456789abcdef"); }
