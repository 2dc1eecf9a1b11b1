// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/model/status_words.h"

#include "list/texts/language_table.h"

// Takes the German words from the language table and picks the text for a probe result; only an
// answered probe puts its time in front.
StatusWords GermanStatusWords() {
  const int german = LanguagePosition(QString::fromLatin1(kLanguageGerman));
  return {LanguageString(german, kTextStatusOnSuffix), LanguageString(german, kTextStatusOff),
          LanguageString(german, kTextStatusError)};
}

QString StatusText(const StatusWords& words, Reach reach, std::uint32_t ms) {
  switch (reach) {
    case Reach::Answered: return QString::number(ms) + words.onSuffix;
    case Reach::TimedOut: return words.off;
    case Reach::Unreachable:
    case Reach::TtlExpired:
    case Reach::NotFound:
    // These four results share the error word, and ms is ignored.
    case Reach::Failed: break;
  }
  return words.error;
}
