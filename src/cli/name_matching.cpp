/*
 * Turns the names typed for a command into targets, in typed order. Each name is encoded to the
 * list's code page and compared with the entries by caption, description and MAC digits, so one
 * name can take several entries. Two sets kept across all names stop an entry, or a name that
 * matched none, from being returned twice. What an unmatched name becomes depends on the use the
 * caller states.
 */
#include "name_matching.h"

#include "computer_list.h"
#include "text_codec.h"

#include <algorithm>
#include <set>

namespace {

constexpr int kMacDigits = 12;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsMacSeparator(char c) { return c == '-' || c == ':' || c == '.'; }

// The twelve digits of a MAC text in lower case; empty when it is none.
QByteArray MacDigits(const QByteArray& text) {
  // Separators are skipped wherever they stand, so "AA-BB-CC-DD-EE-FF" and "aabb.ccdd.eeff" both
  // give "aabbccddeeff".
  QByteArray digits;
  for (char c : text) {
    if (IsHexDigit(c))
      digits.append(AsciiLower(c));
    else if (!IsMacSeparator(c))
      return {};
  }
  return digits.size() == kMacDigits ? digits : QByteArray();
}

// Host names ignore the case of ASCII letters only: in an 8-bit code page a
// byte above 127 is a different letter in every page.
bool SameHostName(const QByteArray& a, const QByteArray& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool MatchesEntry(const ComputerEntry& entry, const QByteArray& name, const QByteArray& nameMac) {
  if (SameHostName(entry.caption, name)) return true;
  // The size test keeps the index in range for short entries. Unlike the caption, a description
  // must match byte for byte, case included.
  if (entry.subItems.size() > kSubItemDescription && entry.subItems[kSubItemDescription] == name) return true;
  return !nameMac.isEmpty() && entry.subItems.size() > kSubItemMac &&
         MacDigits(entry.subItems[kSubItemMac]) == nameMac;
}

}  // namespace

bool LooksLikeMacText(const std::string& text) { return !MacDigits(QByteArray::fromStdString(text)).isEmpty(); }

std::vector<NamedTarget> MatchNames(const ComputerList& list, const std::vector<std::string>& names,
                                    const TextCodec& codec, NameUse use) {
  std::vector<NamedTarget> targets;
  std::set<int> entriesTaken;
  std::set<std::string> othersTaken;
  for (const auto& name : names) {
    const QByteArray bytes = codec.Encode(QString::fromLocal8Bit(name));
    const QByteArray mac = MacDigits(bytes);
    bool matched = false;
    for (int position = 0; position < list.Count(); ++position) {
      if (!MatchesEntry(list.Entry(position), bytes, mac)) continue;
      matched = true;
      // An entry an earlier name took is not added again, yet the name still counts as matched.
      if (entriesTaken.insert(position).second)
        targets.push_back({NamedTarget::Kind::Entry, position, name});
    }
    if (matched || !othersTaken.insert(name).second) continue;
    NamedTarget::Kind kind = NamedTarget::Kind::Host;
    // Waking needs a MAC, so a bare host name is Unknown here.
    if (use == NameUse::Wake) kind = LooksLikeMacText(name) ? NamedTarget::Kind::Mac : NamedTarget::Kind::Unknown;
    targets.push_back({kind, -1, name});
  }
  return targets;
}
