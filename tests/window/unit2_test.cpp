// SPDX-License-Identifier: GPL-3.0-or-later
// The add-entry dialog driven through its widgets, as a user fills it in.
#include "list/model/computer_list.h"
#include "window/MessageBoxes.h"
#include "window/Unit2.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Fills in TForm2 through its line edits and its button, then checks the ComputerList it adds to,
// the fields and the recorded message boxes. A test shows the dialog, types with Type() and clicks
// with Press(). An accepted entry empties the fields and hides the dialog, while a refused one
// leaves both as they are, so loops over refused input call ClearFields() before typing again. The
// list, the recorder and the language belong to the fixture and are shared with the dialog, so a
// test can look at or change them between showings.
const QString kGermanMacMessage = QString::fromUtf8("MAC ungültig!\n\rBeispiel: 00-00-00-00-00-00");

class AddDialogTest : public testing::Test {
protected:
  // The dialog works on the fixture's own list, so entries it adds show up in `list`. The language
  // is asked for through the callback, so a new value needs no new dialog.
  AddDialogTest() : form(list, [this] { return language; }) {}

  template <typename Widget>
  Widget* Part(const char* name) {
    // Matches class and object name together; a missing part is reported by name and null is
    // returned.
    auto* widget = form.findChild<Widget*>(QString::fromLatin1(name));
    if (!widget) ADD_FAILURE() << "no " << name;
    return widget;
  }

  QLineEdit* Host() { return Part<QLineEdit>("EditHost"); }
  QLineEdit* Description() { return Part<QLineEdit>("EditBeschr"); }
  QLineEdit* Mac() { return Part<QLineEdit>("EditMAC"); }
  QPushButton* Button() { return Part<QPushButton>("ButtonAdd"); }

  // Key by key; a character no key event can carry (beyond ASCII) goes in
  // as an input method would put it.
  static void TypeInto(QLineEdit* edit, const QString& text) {
    // Text goes in at the cursor and nothing is cleared first, so typing into a filled field adds
    // to what is there.
    for (QChar c : text) {
      if (c.unicode() < 0x80)
        QTest::keyClicks(edit, QString(c));
      else
        edit->insert(QString(c));
    }
  }

  void Type(const QString& host, const QString& description, const QString& mac) {
    TypeInto(Host(), host);
    TypeInto(Description(), description);
    TypeInto(Mac(), mac);
  }

  void ClearFields() {
    for (QLineEdit* edit : {Host(), Description(), Mac()}) edit->clear();
  }

  // A mouse click, because Enter in a field is not meant to add.
  void Press() { QTest::mouseClick(Button(), Qt::LeftButton); }

  void ExpectFields(const QString& host, const QString& description, const QString& mac) {
    EXPECT_EQ(Host()->text(), host);
    EXPECT_EQ(Description()->text(), description);
    EXPECT_EQ(Mac()->text(), mac);
  }

  // The recorder, the list and the language stand before the dialog, so they exist when it is
  // built and outlive it.
  MessageBoxRecorder boxes;
  ComputerList list;
  QString language = QStringLiteral("DE");
  TForm2 form;
};

TEST_F(AddDialogTest, IsAFixedDialogWithItsPartsAndGermanHints) {
  EXPECT_EQ(form.objectName(), "Form2");
  EXPECT_EQ(form.size(), QSize(289, 169));
  // Equal minimum and maximum sizes are what keep the user from resizing it.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_EQ(Host()->toolTip(), "Beispiel: PC-1");
  EXPECT_EQ(Description()->toolTip(), "Beispiel: Vorname Name");
  EXPECT_EQ(Mac()->toolTip(), "Beispiel: 00-00-00-00-00-00");
  ASSERT_NE(Part<QGroupBox>("GroupBox"), nullptr);
  for (const char* name : {"LabelHost", "LabelBeschr", "LabelMAC"}) EXPECT_NE(Part<QLabel>(name), nullptr);

  // The focus chain is the order Tab follows: host, description, MAC, button.
  EXPECT_EQ(Host()->nextInFocusChain(), Description());
  EXPECT_EQ(Description()->nextInFocusChain(), Mac());
  EXPECT_EQ(Mac()->nextInFocusChain(), Button());
}

TEST_F(AddDialogTest, AddsTheEntryWithABlankStatusEmptiesTheFieldsAndCloses) {
  form.show();
  Type("PC-1", "Office", "00-11-22-33-44-55");
  Press();

  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Entry(0).Caption(), "PC-1");
  // The order is description, MAC, status; the status of a new entry is one space, not an empty
  // text.
  EXPECT_EQ(list.Entry(0).SubItems(), (QList<QByteArray>{"Office", "00-11-22-33-44-55", " "}));
  ExpectFields("", "", "");
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(AddDialogTest, AppendsAtTheEndAndAcceptsTheSameHostAgain) {
  for (int i = 0; i < 2; ++i) {
    form.show();
    // The second round needs no ClearFields(), since the first adding emptied the fields. Equal
    // entries are not merged.
    Type("PC-1", "Office", "00-11-22-33-44-55");
    Press();
  }
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Entry(0), list.Entry(1));
}

// The dialog adds the texts exactly as typed, and counts the MAC text's
// characters as the list holds them: one byte each in the code page.
TEST_F(AddDialogTest, KeepsTheTextsAsTypedInTheListsCodePage) {
  form.show();
  // The MAC text has 16 ASCII characters and a euro sign. In the code page that sign is the single
  // byte 0x80, which makes 17 and passes; in UTF-8 it would take three bytes and make 19.
  Type(" pc-1 ", QString::fromUtf8("Büro  2 "), QString::fromUtf8("00-11-22-33-44-5€"));
  Press();

  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Entry(0).Caption(), " pc-1 ");
  EXPECT_EQ(list.Entry(0).SubItem(0), "B\xfcro  2 ");
  EXPECT_EQ(list.Entry(0).SubItem(1), "00-11-22-33-44-5\x80");
}

TEST_F(AddDialogTest, AcceptsAnySeventeenCharactersWithADash) {
  // Each text is 17 characters long and has at least one dash, which is all the dialog asks for:
  // colons, letters beyond F and a dash at the end pass.
  for (const char* mac : {"00:11:22:33:44-55", "-----------------", "zz-zz-zz-zz-zz-zz", "0011223344556677-"}) {
    SCOPED_TRACE(mac);
    // Emptied each round so that a count of 1 means this text was accepted.
    list.Clear();
    form.show();
    Type("PC-1", "Office", mac);
    Press();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Entry(0).SubItem(1), QByteArray(mac));
    EXPECT_FALSE(form.isVisible());
  }
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(AddDialogTest, AnEmptyFieldAddsNothingSilentlyAndTheDialogStaysOpen) {
  struct Case {
    const char* host;
    const char* description;
    const char* mac;
  };
  // The third case shows the order of the checks: an empty MAC also has the wrong length, yet no
  // MAC message appears, so emptiness is looked at first.
  for (const Case& c : {Case{"", "Office", "00-11-22-33-44-55"}, Case{"PC-1", "", "00-11-22-33-44-55"},
                        Case{"PC-1", "Office", ""}, Case{"", "", ""}}) {
    SCOPED_TRACE(std::string(c.host) + "|" + c.description + "|" + c.mac);
    // The round before was refused and kept its texts, which would otherwise run together with the
    // new ones.
    ClearFields();
    form.show();
    Type(c.host, c.description, c.mac);
    Press();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(form.isVisible());
    ExpectFields(c.host, c.description, c.mac);
  }
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(AddDialogTest, ABlankDescriptionIsNotEmpty) {
  form.show();
  // One space counts as content: the field is not trimmed before the check for emptiness.
  Type("PC-1", " ", "00-11-22-33-44-55");
  Press();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Entry(0).SubItem(0), " ");
}

TEST_F(AddDialogTest, RejectsAMacTextOfTheWrongLengthOrWithoutADash) {
  // Lengths 12, 17, 16, 18 and 1: the second has the right length but no dash, the others fail by
  // length, and the last shows that a dash alone is not enough.
  for (const char* mac : {"001122334455", "00112233445566778", "00-11-22-33-44-5", "00-11-22-33-44-555", "-"}) {
    SCOPED_TRACE(mac);
    // Cleared so that exactly one box per text can be expected.
    boxes.ClearShown();
    ClearFields();
    form.show();
    Type("PC-1", "Office", mac);
    Press();

    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(form.isVisible());
    ExpectFields("PC-1", "Office", mac);
    ASSERT_EQ(boxes.Shown().size(), 1);
    EXPECT_EQ(boxes.Shown().at(0).kind, MessageBoxKind::Plain);
    EXPECT_EQ(boxes.Shown().at(0).caption, "Kelvano");
    // Compared exactly, including the line break, which is a line feed followed by a carriage
    // return.
    EXPECT_EQ(boxes.Shown().at(0).text, kGermanMacMessage);
  }
}

TEST_F(AddDialogTest, EnterInAFieldDoesNotAdd) {
  // Qt makes push buttons in a dialog autoDefault unless told otherwise, and Enter in a field
  // would then press this one.
  EXPECT_FALSE(Button()->isDefault());
  EXPECT_FALSE(Button()->autoDefault());
  form.show();
  // A complete, valid entry, so an Enter that reached the button would be seen as an added one.
  Type("PC-1", "Office", "00-11-22-33-44-55");
  for (QLineEdit* edit : {Host(), Description(), Mac()}) {
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
  }
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(form.isVisible());
}

TEST_F(AddDialogTest, ClosingAddsNothingAndKeepsTheFields) {
  form.show();
  Type("PC-1", "Office", "00-11-22-33-44-55");
  // Closing is not adding: the half-finished entry is still there at the next showing.
  form.close();
  EXPECT_EQ(list.Count(), 0);
  form.show();
  ExpectFields("PC-1", "Office", "00-11-22-33-44-55");
}

TEST_F(AddDialogTest, EveryShowingPutsTheFocusIntoTheHostField) {
  form.show();
  Mac()->setFocus();
  // Asks the form for its own focus widget, which does not depend on the form being the active
  // window.
  EXPECT_EQ(form.focusWidget(), Mac());
  form.hide();
  form.show();
  EXPECT_EQ(form.focusWidget(), Host());
}

TEST_F(AddDialogTest, FollowsTheCurrentLanguageEachTimeItIsShown) {
  struct Texts {
    const char* code;
    const char* caption;
    const char* group;
    const char* host;
    const char* description;
    const char* mac;
    const char* button;
    const char* macMessage;
  };
  const Texts table[] = {
      {"DE", "Hinzufügen...", "Neuer Eintrag", "Computer:", "Beschreibung:", "MAC-Adresse:", "Hinzufügen",
       "MAC ungültig!\n\rBeispiel: 00-00-00-00-00-00"},
      {"EN", "Add item...", "New item", "Computer:", "Desciption:", "MAC:", "Add item",
       "MAC invalid!\n\rExample: 00-00-00-00-00-00"},
      {"PL", "Dodaj...", "Nowy rekord", "Komputer:", "Opis:", "Adres MAC:", "Dodaj",
       "MAC niepoprawny!\n\rPrzykład: 00-00-00-00-00-00"},
  };
  for (const Texts& t : table) {
    SCOPED_TRACE(t.code);
    language = QString::fromLatin1(t.code);
    // The language has changed but the dialog is still hidden, so the title must be the earlier
    // one; the new texts come with show().
    EXPECT_NE(form.windowTitle(), QString::fromUtf8(t.caption)) << "changed before the dialog was shown";
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(t.caption));
    EXPECT_EQ(Part<QGroupBox>("GroupBox")->title(), QString::fromUtf8(t.group));
    EXPECT_EQ(Part<QLabel>("LabelHost")->text(), QString::fromUtf8(t.host));
    EXPECT_EQ(Part<QLabel>("LabelBeschr")->text(), QString::fromUtf8(t.description));
    EXPECT_EQ(Part<QLabel>("LabelMAC")->text(), QString::fromUtf8(t.mac));
    EXPECT_EQ(Button()->text(), QString::fromUtf8(t.button));
    // The example hints stay German in all three languages.
    EXPECT_EQ(Host()->toolTip(), "Beispiel: PC-1");

    boxes.ClearShown();
    // 12 characters without a dash are refused, which brings up the MAC message in the current
    // language.
    Type("PC-1", "Office", "001122334455");
    Press();
    ASSERT_EQ(boxes.Shown().size(), 1);
    EXPECT_EQ(boxes.Shown().at(0).text, QString::fromUtf8(t.macMessage));
    // The refusal kept the texts and left the dialog open; both are undone here so that the next
    // round starts with a fresh showing.
    ClearFields();
    form.hide();
  }
}

}  // namespace
