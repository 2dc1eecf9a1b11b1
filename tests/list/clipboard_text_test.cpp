// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/model/clipboard_text.h"

#include "list/texts/text_codec.h"
#include "list_fixture.h"

#include <gtest/gtest.h>

namespace {

const std::array<QString, ComputerList::kColumnCount> kGermanCaptions{"Computer", "Beschreibung", "MAC-Adresse",
                                                                      "Ping"};
const std::array<QString, ComputerList::kColumnCount> kEnglishCaptions{"Computer", "Desciption", "MAC", "Ping"};

// Each caption is followed by a tab, the last one too. In the entry lines tabs stand only between
// texts, so those have none before the line end.
const QByteArray kGermanHeader = "Computer\tBeschreibung\tMAC-Adresse\tPing\t\r\n";

class ClipboardTextTest : public ListFixture {
protected:
  // Three entries with one sub-item for each column after the first, and nothing selected. The
  // texts are 8-bit: FC is the ü of "Büro".
  void SetUp() override {
    list.SetColumnCaptions(kGermanCaptions);
    list.ReplaceEntries({MakeEntry("PC-1", {"B\xfcro 2", "00-11-22-33-44-55", " "}),
                         MakeEntry("PC-2", {"Lager", "00-AA-BB-CC-DD-EE", "3 ms (An)"}),
                         MakeEntry("PC-3", {"Keller", "00-11-22-33-44-66", "NA (Aus)"})});
    ProcessEvents();
    list.ClearSelection();
  }

  // The text as the clipboard holds it: 8-bit, in the list's code page.
  QByteArray ClipboardBytes() const { return TextCodec::System().Encode(ClipboardText(list)); }
};

TEST_F(ClipboardTextTest, NothingSelectedCopiesEveryEntry) {
  EXPECT_EQ(ClipboardBytes(), kGermanHeader +
                                  "PC-1\tB\xfcro 2\t00-11-22-33-44-55\t \r\n"
                                  "PC-2\tLager\t00-AA-BB-CC-DD-EE\t3 ms (An)\r\n"
                                  "PC-3\tKeller\t00-11-22-33-44-66\tNA (Aus)\r\n");
}

TEST_F(ClipboardTextTest, SelectedEntriesAreCopiedInListOrder) {
  // The second call adds to the selection. Row 2 is chosen before row 0, yet PC-1 must come first,
  // and PC-2 is left out.
  Select({2});
  Select({0});
  EXPECT_EQ(ClipboardBytes(), kGermanHeader +
                                  "PC-1\tB\xfcro 2\t00-11-22-33-44-55\t \r\n"
                                  "PC-3\tKeller\t00-11-22-33-44-66\tNA (Aus)\r\n");
}

TEST_F(ClipboardTextTest, EmptyListCopiesTheHeaderLine) {
  // The captions outlast Clear, so the header is still written.
  list.Clear();
  EXPECT_EQ(ClipboardBytes(), kGermanHeader);
}

TEST_F(ClipboardTextTest, EnglishHeaderLine) {
  list.SetColumnCaptions(kEnglishCaptions);
  list.Clear();
  EXPECT_EQ(ClipboardText(list), "Computer\tDesciption\tMAC\tPing\t\r\n");
}

TEST_F(ClipboardTextTest, EveryHeldSubItemIsCopiedShownOrNot) {
  // A line has as many cells as the entry has texts: no sub-item gives no tab, one empty sub-item
  // gives a tab with nothing after it, and four give a fifth cell beyond the header's four
  // columns.
  list.ReplaceEntries({MakeEntry("Bare", {}), MakeEntry("Short", {""}), MakeEntry("Long", {"a", "b", "c", "d"})});
  EXPECT_EQ(ClipboardBytes(), kGermanHeader +
                                  "Bare\r\n"
                                  "Short\t\r\n"
                                  "Long\ta\tb\tc\td\r\n");
}

TEST_F(ClipboardTextTest, TextIsDecodedForTheClipboard) {
  // Compared as a QString, without the encoding step of ClipboardBytes, so the byte FC must
  // already have become the character ü.
  list.ReplaceEntries({MakeEntry("PC-1", {"B\xfcro 2", "00-11-22-33-44-55", " "})});
  EXPECT_EQ(ClipboardText(list),
            QString::fromUtf8("Computer\tBeschreibung\tMAC-Adresse\tPing\t\r\nPC-1\tBüro 2\t00-11-22-33-44-55\t \r\n"));
}

TEST_F(ClipboardTextTest, TabsAndLineBreaksInsideATextCannotAddCellsOrRows) {
  // Each tab, CR and LF inside a text becomes one space, so CR LF leaves two. Otherwise "PC-9"
  // would start a line of its own and paste as another computer. The lone "\r" comes out as a
  // single space.
  list.ReplaceEntries({MakeEntry("PC\t1", {"Zeile 1\r\nZeile 2\nPC-9\t\t", "00-11-22-33-44-55", "\r"}),
                       MakeEntry("PC-2", {"Lager", "00-AA-BB-CC-DD-EE", " "})});
  EXPECT_EQ(ClipboardBytes(), kGermanHeader +
                                  "PC 1\tZeile 1  Zeile 2 PC-9  \t00-11-22-33-44-55\t \r\n"
                                  "PC-2\tLager\t00-AA-BB-CC-DD-EE\t \r\n");
}

}  // namespace
