// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// For tests of what kelvano-cli prints: anything in its output that a
// terminal would obey or could not read.

#include "cli/output/utf8_text.h"

#include <QString>

#include <sstream>
#include <string>
#include <vector>

// The first control character other than LF and CR LF (and tab, where
// `tabs`), DEL, C1 control, bidi control (U+202A-U+202E, U+2066-U+2069), or
// byte outside UTF-8 in `text`, described; empty when there is none.
inline std::string TerminalTrouble(const std::string& text, bool tabs) {
  if (FirstInvalidUtf8(text) != text.size())
    return "not UTF-8 at " + std::to_string(FirstInvalidUtf8(text)) + " in: " + text;
  const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  for (qsizetype i = 0; i < decoded.size(); ++i) {
    const char16_t c = decoded.at(i).unicode();
    if (c == u'\n' || (tabs && c == u'\t')) continue;
    if (c == u'\r' && i + 1 < decoded.size() && decoded.at(i + 1) == u'\n') continue;  // CSV's line end
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069))
      return "U+" + QString::number(c, 16).rightJustified(4, u'0').toStdString() + " at " + std::to_string(i) +
             " in: " + text;
  }
  return {};
}

inline std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
