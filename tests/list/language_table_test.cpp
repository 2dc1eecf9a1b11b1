// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/texts/language_table.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

// Checks the table that turns a language code into a position and then a position plus a text
// index into a string. German is position 0, English 1 and Polish 2, and the tests walk these
// positions against the text index constants. The tests share no state and can run in any order.
// They loop over small case tables with EXPECT checks, so one wrong text does not hide the others,
// and the streamed position and index tell which one failed.
TEST(LanguagePosition, KnownCodesAndEverythingElse) {
  struct Case {
    const char* code;
    int position;
  };
  // The match is exact: lower case, a leading blank or an extra letter all fall back to 0.
  // Position 0 therefore means either "DE" or a code that was not recognised.
  const Case cases[] = {{"DE", 0}, {"EN", 1}, {"PL", 2}, {"en", 0}, {"pl", 0},
                        {" EN", 0}, {"ENG", 0}, {"FR", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(LanguagePosition(QString::fromUtf8(c.code)), c.position) << c.code;
  // This answers what the position cannot: "pl" gets position 0 above like "DE" does, yet it is
  // not a known code.
  EXPECT_TRUE(IsKnownLanguage("PL"));
  EXPECT_FALSE(IsKnownLanguage("pl"));
}

// The 26 original texts, then the added ones; every text is there in each
// language.
TEST(LanguageTable, ThreeNamedListsOfTwentySixTextsAndTheAddedOnes) {
  EXPECT_EQ(LanguageListName(0), "Deutsch");
  EXPECT_EQ(LanguageListName(1), "Englisch");
  EXPECT_EQ(LanguageListName(2), "Polnisch");
  EXPECT_EQ(kLanguageTextCount, 26);
  // Together with the next check this fixes the seam between the two blocks: the original texts
  // end at index 25 and the added ones start at 26. A text inserted before the seam would shift
  // the indices after it.
  EXPECT_EQ(kTextAddGroupBox, kLanguageTextCount - 1);
  EXPECT_EQ(kTextMsgListKeptAsBackup, kLanguageTextCount);
  // Trimming first makes a text of nothing but blanks fail too, not just an empty one.
  for (int position = 0; position < kLanguageCount; ++position)
    for (int index = 0; index < kLanguageTextTotal; ++index)
      EXPECT_FALSE(LanguageString(position, index).trimmed().isEmpty()) << position << "/" << index;
  // Both limits are tried one past the end, each with the other argument valid, so each range
  // check is proved by itself.
  EXPECT_THROW(LanguageString(0, kLanguageTextTotal), std::out_of_range);
  EXPECT_THROW(LanguageString(kLanguageCount, 0), std::out_of_range);
}

// The messages with placeholders (the list file's, its lock's, the
// search's): each language fills in every one (the file, the backup, the
// limits, who holds the lock, ...), and they differ by language.
TEST(LanguageTable, MessagesCarryTheirPlaceholders) {
  struct Case {
    int index;
    // Must run from "%1" upwards without a gap, because the loop below derives the first number
    // that may not appear from the size of this list.
    QStringList placeholders;
  };
  const Case cases[] = {{kTextMsgListKeptAsBackup, {"%1", "%2"}},
                        {kTextMsgListOpenElsewhere, {"%1"}},
                        {kTextMsgListTooLarge, {"%1", "%2", "%3", "%4"}},
                        {kTextSearchRunning, {"%1"}},
                        {kTextSearchResult, {"%1", "%2"}},
                        {kTextSearchTableFull, {"%1"}},
                        {kTextSearchNotAsked, {"%1", "%2"}},
                        {kTextSearchTooLarge, {"%1", "%2"}},
                        {kTextSearchFailed, {"%1"}},
                        {kTextSearchNamesMissing, {"%1", "%2"}},
                        {kTextMsgListOpenForUser, {"%1", "%2", "%3", "%4"}},
                        {kTextMsgListOpenOnHost, {"%1", "%2", "%3", "%4", "%5"}},
                        {kTextMsgLockFileUnusable, {"%1", "%2", "%3"}},
                        {kTextMsgLockFileLeftOver, {"%1", "%2", "%3", "%4"}},
                        {kTextMsgWindowCloses, {}},
                        {kTextMsgListDamaged, {"%1", "%2", "%3"}}};
  for (const auto& c : cases) {
    // Collected anew for each message, so that only the translations of one index are compared
    // with each other.
    QStringList texts;
    for (int position = 0; position < kLanguageCount; ++position) {
      const QString text = LanguageString(position, c.index);
      for (const QString& placeholder : c.placeholders) EXPECT_TRUE(text.contains(placeholder)) << position << "/" << c.index;
      // With two placeholders listed this looks for "%3"; with none, as for kTextMsgWindowCloses,
      // it looks for "%1". A leftover number would be shown to the user unfilled.
      EXPECT_FALSE(text.contains("%" + QString::number(c.placeholders.size() + 1))) << position << "/" << c.index;
      texts.append(text);
    }
    // Equal texts collapse into one, so a translation copied unchanged from another language
    // leaves fewer than kLanguageCount.
    texts.removeDuplicates();
    EXPECT_EQ(texts.size(), kLanguageCount) << c.index;
  }
  EXPECT_EQ(LanguageString(0, kTextMsgListOpenElsewhere).arg("MAC.ini"),
            QString::fromUtf8("Die Liste MAC.ini ist bereits in einem anderen Kelvano-Fenster geöffnet. Dieses "
                              "Fenster wird beendet, damit keine Änderungen verloren gehen."));
  // The two-argument form of arg fills both numbers in one pass and at every occurrence, so the
  // list's name can stand at the start and again at the end.
  EXPECT_EQ(LanguageString(1, kTextMsgListKeptAsBackup).arg("MAC.ini", "MAC.ini.bak"),
            "The file MAC.ini was not read completely. It has been kept unchanged as MAC.ini.bak; the list has been "
            "saved to MAC.ini.");
}

// Texts other code compares or concatenates, and the ones easiest to get
// subtly wrong: blanks at the ends, spellings users know, Polish letters.
TEST(LanguageTable, TextsReadExactly) {
  struct Case {
    int position;
    int index;
    const char* text;
  };
  // The blanks inside the quotes are part of the texts: the German prefix and suffix around PC-1
  // give "Fehler: Computer PC-1 ist nicht vorhanden!", and without them the words would run
  // together.
  const Case cases[] = {
      {0, kTextMsgHostMissingPrefix, "Fehler: Computer "},
      {0, kTextMsgHostMissingSuffix, " ist nicht vorhanden!"},
      {0, kTextStatusOnSuffix, " ms (An)"},
      {0, kTextStatusOff, "NA (Aus)"},
      {0, kTextAbout, "Über..."},
      {0, kTextMsgDeleteConfirm, "Wollen Sie die ausgewählten Einträge wirklich löschen?"},
      {1, kTextColumnDescription, "Desciption"},
      {1, kTextStatusOff, "NA (Off)"},
      {1, kTextMsgHostMissingSuffix, " is not available!"},
      {1, kTextExit, "Close"},
      {2, kTextRefreshList, "Odswież liste"},
      {2, kTextLanguageMenu, "Język"},
      {2, kTextExit, "Zakończ"},
      {2, kTextWakeButton, "Włącz komputer"},
      {2, kTextMsgHostMissingPrefix, "Błąd: Komputer "},
      {2, kTextStatusOnSuffix, " ms (On)"},
      {2, kTextMsgNoSelection, "Nie został wybrany rekord"},
      {2, kTextMsgMacExample, "Przykład: 00-00-00-00-00-00"},
      {2, kTextAddGroupBox, "Nowy rekord"},
      {0, kTextSearchComputers, "Computer im Netz suchen..."},
      {1, kTextSearchComputers, "Find computers on the network..."},
      {2, kTextSearchComputers, "Wyszukaj komputery w sieci..."},
      {0, kTextSearchAdd, "Hinzufügen"},
      {1, kTextSearchAdd, "Add"},
      {2, kTextSearchAdd, "Dodaj"},
  };
  // Compares whole strings without trimming, so a lost blank at either end fails here although the
  // check for empty texts would let it pass.
  for (const auto& c : cases)
    EXPECT_EQ(LanguageString(c.position, c.index), QString::fromUtf8(c.text)) << c.position << "/" << c.index;
}
