// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/schedule/unit_file_words.h"

#include <cstdint>

namespace {

// The length of the valid UTF-8 sequence that starts at `at`, or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  // The cast matters: plain char may be signed, and a byte such as 0xc3 would then compare as a
  // negative number.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::uint32_t lowest = 0;
  // Leads 0xc0 and 0xc1 could only begin overlong forms of ASCII, and leads above 0xf4 only codes
  // past 0x10ffff, so none of them gets a length.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    lowest = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    lowest = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    lowest = 0x10000;
  } else {
    return 0;
  }
  // Checked before any continuation byte is read, so a sequence cut off by the end of the text
  // counts as invalid.
  if (at + length > text.size()) return 0;
  // The shift leaves just the payload bits of the lead: 0x1f for two bytes, 0x0f for three, 0x07
  // for four. For c3 a9 the lead gives 3, and 3 << 6 | 0x29 is 0xe9.
  std::uint32_t code = lead & (0x7f >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(at + k) & 0x3f);
  }
  // Refuses what has the right shape but no valid meaning: overlong forms (e0 80 80 gives 0, below
  // 0x800), codes past the end of Unicode (f4 90 80 80 gives 0x110000) and surrogates.
  if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

// Writes two digits even for small values (7 becomes "\x07"), because Unescape takes exactly two.
void AppendHexEscape(std::string& to, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  to += "\\x";
  to += kDigits[byte >> 4];
  to += kDigits[byte & 0xf];
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The caller has already ruled out surrogates and codes above 0x10ffff; nothing is checked here.
// 0xe9 becomes c3 a9.
void AppendUtf8(std::string& to, std::uint32_t code) {
  if (code < 0x80) {
    to += static_cast<char>(code);
  } else if (code < 0x800) {
    to += static_cast<char>(0xc0 | (code >> 6));
    to += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    to += static_cast<char>(0xe0 | (code >> 12));
    to += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    to += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    to += static_cast<char>(0xf0 | (code >> 18));
    to += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    to += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    to += static_cast<char>(0x80 | (code & 0x3f));
  }
}

// Resolves the escape after the backslash at `line[at]`; moves `at` past
// it. False for an escape systemd does not know.
bool Unescape(std::string_view line, std::size_t& at, std::string& to) {
  if (at + 1 >= line.size()) return false;
  const char c = line[at + 1];
  // From here `at` is behind the letter, so the cases below find their digits at line[at]. After a
  // refusal `at` may stand inside the escape; the caller then gives up the whole line.
  at += 2;
  switch (c) {
    case 'a': to += '\a'; return true;
    case 'b': to += '\b'; return true;
    case 'f': to += '\f'; return true;
    case 'n': to += '\n'; return true;
    case 'r': to += '\r'; return true;
    case 't': to += '\t'; return true;
    case 'v': to += '\v'; return true;
    case 's': to += ' '; return true;
    case '\\': case '"': case '\'': to += c; return true;
    case 'x': {
      if (at + 2 > line.size()) return false;
      const int high = HexValue(line[at]), low = HexValue(line[at + 1]);
      // A zero byte is refused in each numeric form, since it would end the argument early when a
      // program is started.
      if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
      to += static_cast<char>(high * 16 + low);
      at += 2;
      return true;
    }
    case 'u': case 'U': {
      const std::size_t digits = c == 'u' ? 4 : 8;
      if (at + digits > line.size()) return false;
      std::uint32_t code = 0;
      for (std::size_t k = 0; k < digits; ++k) {
        const int digit = HexValue(line[at + k]);
        if (digit < 0) return false;
        code = code * 16 + static_cast<std::uint32_t>(digit);
      }
      if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
      AppendUtf8(to, code);
      at += digits;
      return true;
    }
    default:
      if (c >= '0' && c <= '7') {
        if (at + 2 > line.size()) return false;
        const char d2 = line[at], d3 = line[at + 1];
        if (d2 < '0' || d2 > '7' || d3 < '0' || d3 > '7') return false;
        // Exactly three octal digits: "\101" is 64 + 0 + 1 = 65, "A". "\777" would be 511 and does
        // not fit a byte.
        const int value = (c - '0') * 64 + (d2 - '0') * 8 + (d3 - '0');
        if (value == 0 || value > 255) return false;
        to += static_cast<char>(value);
        at += 2;
        return true;
      }
      return false;
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// "%%" as "%" and "$$" as "$"; other specifiers and variables stay as they
// are (systemd would fill them in).
std::string WithoutDoubledSigns(const std::string& word) {
  std::string plain;
  for (std::size_t k = 0; k < word.size(); ++k) {
    plain += word[k];
    // Skipping the second sign makes pairs count from the left: "%%%" becomes "%%", and "%h" stays
    // "%h".
    if ((word[k] == '%' || word[k] == '$') && k + 1 < word.size() && word[k + 1] == word[k]) ++k;
  }
  return plain;
}

}  // namespace

std::string UnitCommandWord(std::string_view word) {
  std::string quoted = "\"";
  // The step is left to the body, because a UTF-8 sequence takes several bytes at once.
  for (std::size_t k = 0; k < word.size();) {
    const auto byte = static_cast<unsigned char>(word[k]);
    if (byte >= 0x80) {
      const std::size_t length = Utf8Length(word, k);
      if (length == 0) {
        AppendHexEscape(quoted, byte);
        // Just the one bad byte is passed, so what follows is judged anew: c3 followed by "A"
        // gives "\xc3A".
        ++k;
      } else {
        quoted.append(word.substr(k, length));
        k += length;
      }
      continue;
    }
    if (byte < 0x20 || byte == 0x7f) {
      // A raw line break would end the ExecStart= line in the middle of the word.
      AppendHexEscape(quoted, byte);
    } else if (byte == '"' || byte == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(byte);
    } else if (byte == '%' || byte == '$') {
      quoted += static_cast<char>(byte);
      quoted += static_cast<char>(byte);
    } else {
      quoted += static_cast<char>(byte);
    }
    ++k;
  }
  quoted += '"';
  return quoted;
}

std::string UnitCommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (const auto& word : words) {
    // Even an empty word adds its two quotes, so the line is empty only before the first word.
    if (!line.empty()) line += ' ';
    line += UnitCommandWord(word);
  }
  return line;
}

std::optional<std::vector<std::string>> SplitUnitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at >= line.size()) break;
    // A word is kept even when nothing is put into it, so "" reads back as an empty argument.
    std::string word;
    char quote = 0;
    while (at < line.size()) {
      const char c = line[at];
      // Quotes may open and close inside a word: a"b c"d is the one word "ab cd".
      if (!quote && IsBlank(c)) break;
      if (c == '\\') {
        if (!Unescape(line, at, word)) return std::nullopt;
      } else if (quote && c == quote) {
        quote = 0;
        ++at;
      } else if (!quote && (c == '"' || c == '\'')) {
        // The kind of quote is remembered, so the other kind is plain text until this one closes.
        quote = c;
        ++at;
      } else {
        word += c;
        ++at;
      }
    }
    if (quote) return std::nullopt;
    words.push_back(WithoutDoubledSigns(word));
  }
  return words;
}
