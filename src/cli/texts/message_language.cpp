// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/texts/message_language.h"

#include <cstdlib>

namespace {

// Keeps the message language of the whole process in one variable and works out a language from
// locale names. CurrentMessageLanguage reads the variable and a MessageLanguageScope changes it;
// LanguageFromEnvironment returns a choice without applying it.
MessageLanguage current = MessageLanguage::English;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "de" alone or followed by the territory, the code set or the modifier.
bool IsLanguage(std::string_view localeName, std::string_view code) {
  if (localeName.size() < code.size()) return false;
  for (std::size_t i = 0; i < code.size(); ++i)
    if (AsciiLower(localeName[i]) != code[i]) return false;
  if (localeName.size() == code.size()) return true;
  // The code must end here, so "de_AT" is German while "deu" falls through to English.
  const char next = localeName[code.size()];
  return next == '_' || next == '.' || next == '@';
}

}  // namespace

MessageLanguage LanguageOfLocale(std::string_view localeName) {
  if (IsLanguage(localeName, "de")) return MessageLanguage::German;
  if (IsLanguage(localeName, "pl")) return MessageLanguage::Polish;
  return MessageLanguage::English;
}

MessageLanguage LanguageFromEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first filled variable decides, even if it names no known language: LC_ALL=C gives
    // English with LANG=de_DE.
    if (value && *value) return LanguageOfLocale(value);
  }
  return MessageLanguage::English;
}

MessageLanguage CurrentMessageLanguage() { return current; }

MessageLanguageScope::MessageLanguageScope(MessageLanguage language) : previous_(current) { current = language; }

MessageLanguageScope::~MessageLanguageScope() { current = previous_; }
