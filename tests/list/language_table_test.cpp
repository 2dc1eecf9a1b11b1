#include "language_table.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(LanguagePosition, KnownCodesAndEverythingElse) {
  struct Case {
    const char* code;
    int position;
  };
  const Case cases[] = {{"DE", 0}, {"EN", 1}, {"PL", 2}, {"en", 0}, {"pl", 0},
                        {" EN", 0}, {"ENG", 0}, {"FR", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(LanguagePosition(QString::fromUtf8(c.code)), c.position) << c.code;
  EXPECT_TRUE(IsKnownLanguage("PL"));
  EXPECT_FALSE(IsKnownLanguage("pl"));
}

TEST(LanguageTable, ThreeNamedListsOfTwentySixTexts) {
  EXPECT_EQ(LanguageListName(0), "Deutsch");
  EXPECT_EQ(LanguageListName(1), "Englisch");
  EXPECT_EQ(LanguageListName(2), "Polnisch");
  for (int position = 0; position < kLanguageCount; ++position)
    for (int index = 0; index < kLanguageTextCount; ++index)
      EXPECT_FALSE(LanguageString(position, index).trimmed().isEmpty()) << position << "/" << index;
  EXPECT_THROW(LanguageString(0, kLanguageTextCount), std::out_of_range);
  EXPECT_THROW(LanguageString(kLanguageCount, 0), std::out_of_range);
}

// Texts other code compares or concatenates, and the ones easiest to get
// subtly wrong: blanks at the ends, spellings users know, Polish letters.
TEST(LanguageTable, TextsReadExactly) {
  struct Case {
    int position;
    int index;
    const char* text;
  };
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
  };
  for (const auto& c : cases)
    EXPECT_EQ(LanguageString(c.position, c.index), QString::fromUtf8(c.text)) << c.position << "/" << c.index;
}
