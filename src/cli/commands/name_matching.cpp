// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands/name_matching.h"

#include "net/base/hex_digit.h"
#include "net/wake/mac_address.h"

#include <algorithm>
#include <set>

namespace {

// Turns the NAMEs of a command line into targets, going through the whole list for each NAME in
// turn. MacDigits brings MAC texts to one form, so that MatchesEntry can compare them as plain
// strings. A NAME without an entry gets its kind from the command that asks.
constexpr std::size_t kMacDigits = 12;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }
bool IsMacSeparator(char c) { return c == '-' || c == ':' || c == '.'; }

// The twelve digits of a MAC text in lower case; empty when it is none.
std::string MacDigits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (IsHexDigit(c))
      digits += AsciiLower(c);
    else if (!IsMacSeparator(c))
      return {};
  }
  // "00-1A-2b-3C-4d-5E" gives "001a2b3c4d5e"; "8:0:20:1:2:3" has only seven digits and gives an
  // empty string.
  return digits.size() == kMacDigits ? digits : std::string();
}

// Host names ignore the case of ASCII letters only, as the resolver does.
bool SameHostName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// An empty NAME means no entry, not every entry whose description is missing.
bool MatchesEntry(const ListedComputer& entry, const std::string& name, const std::string& nameMac) {
  if (name.empty()) return false;
  // An entry whose MAC text is unreadable also gives empty digits, so without the nameMac test it
  // would match every NAME that is no MAC.
  return SameHostName(entry.host, name) || entry.description == name ||
         (!nameMac.empty() && MacDigits(entry.mac) == nameMac);
}

}  // namespace

bool LooksLikeMacText(const std::string& text) { return !MacDigits(text).empty(); }

std::vector<NamedTarget> MatchNames(const std::vector<ListedComputer>& list, const std::vector<std::string>& names,
                                    NameUse use) {
  std::vector<NamedTarget> targets;
  std::set<int> entriesTaken;
  std::set<std::string> othersTaken;
  for (const auto& name : names) {
    const std::string mac = MacDigits(name);
    bool matched = false;
    for (int position = 0; position < static_cast<int>(list.size()); ++position) {
      if (!MatchesEntry(list[position], name, mac)) continue;
      matched = true;
      // An entry taken by an earlier NAME is not added again, but `matched` stays true, so this
      // NAME does not become a target of its own.
      if (entriesTaken.insert(position).second) targets.push_back({NamedTarget::Kind::Entry, position, name});
    }
    // Repeats are found by exact text here: "PC1" and "pc1", when no entry has them, become two
    // targets.
    if (matched || !othersTaken.insert(name).second) continue;
    NamedTarget::Kind kind = NamedTarget::Kind::Host;
    if (use == NameUse::Wake)
      kind = LooksLikeMacText(name) || ParseMacAddress(name) ? NamedTarget::Kind::Mac : NamedTarget::Kind::Unknown;
    targets.push_back({kind, -1, name});
  }
  return targets;
}
