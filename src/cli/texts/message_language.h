// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The language of kelvano-cli's messages. The window starts in German, as it
// always has; a command line answers in the user's language instead, as the
// C library decides it for messages: LC_ALL, then LC_MESSAGES, then LANG,
// the first one set. German for "de", Polish for "pl", English otherwise.
//
// Messages are what kelvano-cli says on standard error (and the "message"
// of a JSON error). Reports on standard output (on, off, listed, ...), JSON
// keys and error codes, and --help are the same in every language, so that
// scripts read them alike everywhere.

#include <string_view>

// The positions of the window's language table (language_table.h), so that
// its texts serve kelvano-cli too.
enum class MessageLanguage { German = 0, English = 1, Polish = 2 };

// The language a locale name asks for: "de", "de_AT.UTF-8", "de_DE@euro"
// are German, "pl_PL.UTF-8" is Polish; "C", "POSIX", "en_GB", "fr_FR" and
// an empty name are English.
MessageLanguage LanguageOfLocale(std::string_view localeName);

// LanguageOfLocale of the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty.
MessageLanguage LanguageFromEnvironment();

// The language messages are worded in: English unless a
// MessageLanguageScope chose another. The locale is the process's, so this
// is too.
MessageLanguage CurrentMessageLanguage();

// Words messages in `language` while it lives; the one before comes back
// after.
class MessageLanguageScope {
public:
  explicit MessageLanguageScope(MessageLanguage language);
  ~MessageLanguageScope();
  MessageLanguageScope(const MessageLanguageScope&) = delete;
  MessageLanguageScope& operator=(const MessageLanguageScope&) = delete;

private:
  MessageLanguage previous_;
};
