// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/remote/remote_tokens.h"

#include "net/names/host_to_address.h"

namespace {

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The ranges are written out, so the locale has no say and bytes from 0x80 up are refused.
bool IsPlainWordCharacter(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view(".:,=_/+-").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::optional<DestinationFault> CheckSshDestination(std::string_view text) {
  if (text.empty()) return DestinationFault::Empty;
  if (text.front() == '-') return DestinationFault::LeadingDash;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Asked before IsControl, which is also true for a tab: a tab is reported as a blank.
    if (IsBlank(c)) return DestinationFault::Blank;
    if (IsControl(c)) return DestinationFault::ControlCharacter;
    if (kShellCharacters.find(ch) != std::string_view::npos) return DestinationFault::ShellCharacter;
  }
  return std::nullopt;
}

std::string MacWord(const MacBytes& mac) { return FormatMacColons(mac); }

std::string AddressWord(const IPv4Bytes& address) { return FormatIPv4(address); }

std::string PortWord(int port) { return std::to_string(port); }

// Lenient where PlainCommandWords is strict: runs of blanks and those at either end yield no empty
// words, so "  a  b " gives "a" and "b". A line break is no blank here and stays in its word.
std::vector<std::string> SplitCommandWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char ch : text) {
    if (IsBlank(static_cast<unsigned char>(ch))) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has unspecified contents; clearing it keeps leftovers out of the next
      // word.
      word.clear();
    } else {
      word += ch;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Only a space separates words; a tab is refused like any other character outside the set. One bad
// character refuses the whole line, with no words returned.
std::optional<std::vector<std::string>> PlainCommandWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (const char ch : line) {
    if (ch == ' ') {
      if (word.empty()) return std::nullopt;  // a leading or doubled blank: not what ssh sends
      words.push_back(std::move(word));
      word.clear();
    } else if (IsPlainWordCharacter(static_cast<unsigned char>(ch))) {
      word += ch;
    } else {
      return std::nullopt;
    }
  }
  if (word.empty()) return std::nullopt;  // empty, or a trailing blank
  words.push_back(std::move(word));
  return words;
}
