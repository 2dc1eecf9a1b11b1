// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with its list, buttons, menus and message boxes, in a
// temporary working directory and with every box answered by a recorder.
#include "list/model/computer_list.h"
#include "ui_test_support.h"
#include "window/ImageList1.h"
#include "window/MessageBoxes.h"
#include "window/Unit1.h"

#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace {

class MainWindowTest : public testing::Test {
protected:
  // Creating the window runs FormCreate in this test's working directory.
  TForm1& Create() {
    form_ = std::make_unique<TForm1>();
    return *form_;
  }
  // This and the helpers below go through form_, so Create() has to come first in each test.
  TForm1& Form() { return *form_; }
  ComputerList& List() { return form_->List(); }
  QPushButton* ButtonWOL() { return form_->findChild<QPushButton*>("ButtonWOL"); }
  QTreeView* ListView() { return form_->findChild<QTreeView*>("ListView"); }
  // Parts are found by object name, which does not change with the language as their texts do. A
  // wrong name gives null.
  QAction* Action(const char* name) { return form_->findChild<QAction*>(name); }
  // The status is the third text after the caption, behind the description and the MAC address.
  QString Status(int position) { return QString::fromLatin1(List().SubItem(position, 2)); }

  void Select(std::initializer_list<int> positions) {
    // Starts from no selection and then adds the positions one by one in the given order, so {1,
    // 0} selects entry 1 before entry 0.
    List().ClearSelection();
    for (int p : positions)
      List().selectionModel()->select(List().index(p, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Entries made as the add dialog makes them, then given a status.
  void AddWithStatus(const char* host, const char* status) {
    // A failure here ends this helper and not the test that called it.
    ASSERT_TRUE(Form().AddEntry(host, "Büro", "00-11-22-33-44-55"));
    // The new entry is the last one, hence Count() - 1.
    List().SetSubItem(List().Count() - 1, 2, status);
  }
  QList<ShownMessageBox> BoxesOf(MessageBoxKind kind) const {
    QList<ShownMessageBox> boxes;
    for (const auto& box : boxes_.Shown())
      if (box.kind == kind) boxes.append(box);
    return boxes;
  }

  ScratchWorkingDirectory workingDirectory_;
  MessageBoxRecorder boxes_;
  std::unique_ptr<TForm1> form_;
};

// A dialog standing in for the add dialog and the about box: it notes each
// modal showing and closes itself at once.
class CountingDialog : public QDialog {
public:
  int shown = 0;
  int exec() override {
    // The closing has to be queued before QDialog::exec, which does not return until the dialog is
    // closed; its event loop then runs the timer. The dialog is really shown for a moment and
    // takes the activation from the main window.
    ++shown;
    QTimer::singleShot(0, this, &QDialog::reject);
    return QDialog::exec();
  }
};

}  // namespace

TEST_F(MainWindowTest, WindowCarriesItsNamedPartsAndFixedGeometry) {
  Create();
  EXPECT_EQ(Form().objectName(), "Form1");
  EXPECT_EQ(Form().windowTitle(), "Kelvano V0.1");
  EXPECT_FALSE(Form().windowIcon().isNull());
  EXPECT_FALSE(Form().windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(Form().windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  ASSERT_NE(Form().centralWidget(), nullptr);
  // The parts add up to this size: 8 + 425 + 8 is 441 across, and the button's 216 + 25 with 8
  // below it is 249 down.
  EXPECT_EQ(Form().centralWidget()->size(), QSize(441, 249));
  // Equal limits are what keeps the user from resizing the window.
  EXPECT_EQ(Form().minimumSize(), Form().maximumSize());
  ASSERT_NE(ListView(), nullptr);
  EXPECT_EQ(ListView()->geometry(), QRect(8, 0, 425, 209));
  EXPECT_EQ(ListView()->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(ListView()->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(ListView()->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(ListView()->selectionModel(), List().selectionModel());
  // Together 420, so the four columns fit into the list's width of 425.
  const int widths[] = {100, 120, 130, 70};
  for (int column = 0; column < 4; ++column) EXPECT_EQ(ListView()->header()->sectionSize(column), widths[column]);
  ASSERT_NE(ButtonWOL(), nullptr);
  EXPECT_EQ(ButtonWOL()->geometry(), QRect(8, 216, 425, 25));
  EXPECT_NE(Form().findChild<QMenuBar*>("MainMenu1"), nullptr);
  EXPECT_NE(Form().findChild<QMenu*>("PopupMenuLV"), nullptr);
  EXPECT_FALSE(ListView()->accessibleName().isEmpty());

  // A negative image means that the item has no icon; for the others the test asks that there is
  // one.
  struct Item {
    const char* name;
    QKeySequence shortcut;
    int image;
  };
  // A command in both menus is two actions with the same shortcut, such as NeuerEintrag1 and
  // NeuerEintrag2 with Insert.
  const Item items[] = {
      {"Programm1", {}, -1},           {"NeuerEintrag1", Qt::Key_Insert, kImageNewEntry},
      {"Eintragloeschen2", Qt::Key_Delete, kImageDeleteEntry},
      {"Listeaktualisieren2", Qt::Key_F5, kImageRefresh},
      {"ComputerSuchen1", QKeySequence(Qt::CTRL | Qt::Key_F), kImageSearch},
      {"Zeitplan1", QKeySequence(Qt::CTRL | Qt::Key_T), -1},
      {"N1", {}, -1},                  {"Sprache1", {}, kImageGermanFlag},
      {"Deutsch1", {}, kImageGermanFlag}, {"English1", {}, kImageEnglishFlag},
      {"Polski1", {}, kImagePolishFlag},  {"Beenden1", {}, kImageExit},
      {"Hilfe1", {}, -1},              {"Ueber1", Qt::Key_F9, kImageAbout},
      {"NeuerEintrag2", Qt::Key_Insert, kImageNewEntry},
      {"Eintragloeschen1", Qt::Key_Delete, kImageDeleteEntry},
      {"Listeaktualisieren1", Qt::Key_F5, kImageRefresh},
      {"ComputerSuchen2", QKeySequence(Qt::CTRL | Qt::Key_F), kImageSearch},
      {"Zeitplan2", QKeySequence(Qt::CTRL | Qt::Key_T), -1},
  };
  for (const auto& item : items) {
    QAction* action = Action(item.name);
    ASSERT_NE(action, nullptr) << item.name;
    EXPECT_EQ(action->shortcut(), item.shortcut) << item.name;
    EXPECT_EQ(action->icon().isNull(), item.image < 0) << item.name;
  }
  EXPECT_TRUE(Action("N1")->isSeparator());

  // The menus' order: finding computers after the refresh, then the
  // schedules, before N1.
  auto names = [](const QMenu* menu) {
    QStringList names;
    for (const QAction* action : menu->actions()) names.append(action->objectName());
    return names;
  };
  // Programm1 names both the menu and the action that opens it, so the type asked for decides
  // which one is found.
  EXPECT_EQ(names(Form().findChild<QMenu*>("Programm1")),
            (QStringList{"NeuerEintrag1", "Eintragloeschen2", "Listeaktualisieren2", "ComputerSuchen1", "Zeitplan1", "N1",
                         "Sprache1", "Beenden1"}));
  EXPECT_EQ(names(Form().findChild<QMenu*>("PopupMenuLV")),
            (QStringList{"NeuerEintrag2", "Eintragloeschen1", "Listeaktualisieren1", "ComputerSuchen2", "Zeitplan2"}));
  // Every shortcut belongs to one item of each menu.
  QList<QKeySequence> shortcuts;
  // Searched from the menu bar down, so the context menu's items, which repeat these keys on
  // purpose, are not counted.
  for (const QAction* action : Form().findChild<QMenuBar*>("MainMenu1")->findChildren<QAction*>())
    if (!action->shortcut().isEmpty()) shortcuts.append(action->shortcut());
  for (const QKeySequence& shortcut : shortcuts) EXPECT_EQ(shortcuts.count(shortcut), 1) << shortcut.toString().toStdString();
}

TEST_F(MainWindowTest, StartWithoutListFileWritesTheEmptyFileOnlyAtClose) {
  Create();
  ASSERT_TRUE(StartAndWait(Form()));
  EXPECT_EQ(List().Count(), 0);
  EXPECT_FALSE(ButtonWOL()->isEnabled());
  // The start alone must not leave a file behind; it appears with the close below.
  EXPECT_FALSE(QFile::exists("MAC.ini"));
  EXPECT_TRUE(boxes_.Shown().isEmpty());

  Action("Beenden1")->trigger();
  EXPECT_FALSE(Form().isVisible());
  // An empty list is 11 bytes long. The length is given because the last byte is zero, where a
  // plain string would end.
  EXPECT_EQ(ReadFile("MAC.ini"), QByteArray("LISTVIEW01\0", 11));
}

TEST_F(MainWindowTest, StartWithThreeEntriesSelectsAndFocusesTheFirst) {
  KELVANO_NEEDS_ECHO_SOCKET();
  WriteFile("MAC.ini", ListFileBytes({{"127.0.0.1", "Büro", "00-11-22-33-44-55", "NA (Aus)"},
                                      {"127.0.0.2", "Lager", "00-11-22-33-44-66", "NA (Aus)"},
                                      {"127.0.0.3", "Flur", "00-11-22-33-44-77", " "}}));
  // The file has to be there by now: the entries are read while the window is made, before
  // StartAndWait.
  Create();
  ASSERT_EQ(List().Count(), 3);
  EXPECT_EQ(List().SelectedCount(), 1);
  EXPECT_TRUE(List().IsSelected(0));
  EXPECT_EQ(ListView()->currentIndex().row(), 0);
  EXPECT_TRUE(ButtonWOL()->isEnabled()) << "the status read from the file is the off text";

  // The first refresh, before the window is drawn, replaces it with an answer.
  ASSERT_TRUE(StartAndWait(Form()));
  EXPECT_TRUE(boxes_.Shown().isEmpty());
  // The time differs from run to run, so only the form of the answer is checked. It is no longer
  // the off text, and that turns the button off.
  EXPECT_TRUE(QRegularExpression("^\\d+ ms \\(An\\)$").match(Status(0)).hasMatch()) << Status(0).toStdString();
  EXPECT_FALSE(ButtonWOL()->isEnabled());
}

TEST_F(MainWindowTest, FirstSelectedEntryDecidesTheWakeButton) {
  Create();
  AddWithStatus("pc-aus", "NA (Aus)");
  AddWithStatus("pc-an", "12 ms (An)");
  AddWithStatus("pc-neu", " ");
  AddWithStatus("pc-fehler", "Fehler");
  // Lets the deferred selection of the first entry run now, so that it cannot change the selection
  // of a case below.
  QCoreApplication::processEvents();

  struct Case {
    std::initializer_list<int> selected;
    bool enabled;
  };
  // First means first in the list and not first selected: {1, 0} enables the button because entry
  // 0 is off, although entry 1 was selected before it. Only the off text counts; a blank status
  // and an error leave the button disabled, as does an empty selection.
  const Case cases[] = {{{0}, true},  {{0, 1}, true}, {{1}, false}, {{1, 0}, true},
                        {{2}, false}, {{3}, false},   {{}, false},  {{2, 3}, false}};
  for (const auto& c : cases) {
    Select(c.selected);
    EXPECT_EQ(ButtonWOL()->isEnabled(), c.enabled) << "selection starting at " << *c.selected.begin();
  }

  // In English the German off text no longer matches; the English one does.
  Action("English1")->trigger();
  // Selecting again applies the rule anew: "NA (Aus)" is now compared with "NA (Off)".
  Select({0});
  EXPECT_FALSE(ButtonWOL()->isEnabled());
  // The button follows a changed status at once, without a new selection.
  List().SetSubItem(0, 2, "NA (Off)");
  EXPECT_TRUE(ButtonWOL()->isEnabled());
  EXPECT_TRUE(boxes_.Shown().isEmpty());
}

TEST_F(MainWindowTest, EntryWithoutStatusFailsTheWakeRuleWithTheIndexError) {
  Create();
  // Appended directly, because Form().AddEntry would give the entry a status. It has texts 0 and 1
  // only, so the wake rule asks for text 2, the number named in the message.
  List().Append(ComputerEntry{"pc-alt", {"Büro", "00-11-22-33-44-55"}, CheckedMark::Unset});
  Select({0});
  const auto errors = BoxesOf(MessageBoxKind::Error);
  ASSERT_FALSE(errors.isEmpty());
  EXPECT_EQ(errors.last().text, QString::fromUtf8("Der Index der Liste überschreitet das Maximum (2)"));
  EXPECT_EQ(errors.last().caption, "Kelvano");
}

TEST_F(MainWindowTest, DeleteAsksAndFollowsTheAnswer) {
  Create();
  AddWithStatus("pc-1", " ");
  AddWithStatus("pc-2", " ");
  AddWithStatus("pc-3", " ");
  QCoreApplication::processEvents();

  // With nothing selected there is a plain notice and no question, so no answer is queued.
  List().ClearSelection();
  Action("Eintragloeschen2")->trigger();
  ASSERT_EQ(boxes_.Shown().size(), 1);
  EXPECT_EQ(boxes_.Shown()[0].kind, MessageBoxKind::Plain);
  EXPECT_EQ(boxes_.Shown()[0].caption, "Kelvano");
  EXPECT_EQ(boxes_.Shown()[0].text, QString::fromUtf8("Kein Eintrag ausgewählt."));
  EXPECT_EQ(List().Count(), 3);

  Select({0, 2});
  boxes_.ClearShown();
  // Queued before the trigger, since the box is asked and answered while the trigger runs.
  boxes_.QueueAnswer(MessageBoxAnswer::Cancel);
  Action("Eintragloeschen1")->trigger();
  ASSERT_EQ(boxes_.Shown().size(), 1);
  EXPECT_EQ(boxes_.Shown()[0].kind, MessageBoxKind::OkCancel);
  EXPECT_EQ(boxes_.Shown()[0].caption, QString::fromUtf8("Einträge löschen"));
  EXPECT_EQ(boxes_.Shown()[0].text, QString::fromUtf8("Wollen Sie die ausgewählten Einträge wirklich löschen?"));
  EXPECT_EQ(List().Count(), 3);

  // The cancelled question left the selection as it was, so the same two entries go now. They are
  // not neighbours: pc-2 between them has to stay, although its position changes from 1 to 0.
  boxes_.QueueAnswer(MessageBoxAnswer::Ok);
  Action("Eintragloeschen2")->trigger();
  ASSERT_EQ(List().Count(), 1);
  EXPECT_EQ(List().Entry(0).Caption(), "pc-2");
}

TEST_F(MainWindowTest, CloseThatCannotWriteKeepsTheWindowOpen) {
  Create();
  ASSERT_TRUE(StartAndWait(Form()));
  AddWithStatus("pc-1", " ");
  ASSERT_TRUE(QDir().mkdir("MAC.ini"));  // a folder cannot be written as the list file

  // Tried twice, to show that a failed close leaves the window able to try again, with one error
  // box for each attempt.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(Form().close());
    EXPECT_TRUE(Form().isVisible());
  }
  const auto errors = BoxesOf(MessageBoxKind::Error);
  ASSERT_EQ(errors.size(), 2);
  EXPECT_EQ(errors[0].text, "Datei MAC.ini kann nicht erstellt werden.");
  EXPECT_EQ(List().Count(), 1);

  // Removing a folder works only while it is empty, so this also shows that the failed saves put
  // nothing into it.
  ASSERT_TRUE(QDir().rmdir("MAC.ini"));
  EXPECT_TRUE(Form().close());
  EXPECT_EQ(ReadFile("MAC.ini"), ListFileBytes({{"pc-1", "B\xfcro", "00-11-22-33-44-55", " "}}));
}

TEST_F(MainWindowTest, LanguageItemsRelabelMenusColumnsAndButtonAtOnce) {
  Create();
  struct Case {
    const char* item;
    QString code;
    const char* programMenu;
    const char* about;
    const char* description;
    const char* button;
    const char* statusOff;
    const char* flagItem;
    const char* search;
    const char* schedule;
  };
  // German comes last, so that it is seen coming back after the others. English and Polish share
  // the program menu, the about item and the off text; the column, the button and the two commands
  // tell them apart.
  const Case cases[] = {
      {"English1", "EN", "Program", "Info...", "Desciption", "Turn on computer", "NA (Off)", "English1",
       "Find computers on the network...", "Schedule..."},
      {"Polski1", "PL", "Program", "Info...", "Opis", "Włącz komputer", "NA (Off)", "Polski1",
       "Wyszukaj komputery w sieci...", "Harmonogram..."},
      {"Deutsch1", "DE", "Programm", "Über...", "Beschreibung", "Computer einschalten", "NA (Aus)", "Deutsch1",
       "Computer im Netz suchen...", "Zeitplan..."},
  };
  // Icons cannot be compared with each other, so both are drawn at 16 pixels and the pictures
  // compared.
  auto flagOf = [](QAction* action) { return action->icon().pixmap(16).toImage(); };
  for (const auto& c : cases) {
    Action(c.item)->trigger();
    EXPECT_EQ(Form().CurrentLanguage(), c.code);
    EXPECT_EQ(Action("Programm1")->text(), QString::fromUtf8(c.programMenu));
    EXPECT_EQ(Action("Ueber1")->text(), QString::fromUtf8(c.about));
    EXPECT_EQ(List().headerData(1, Qt::Horizontal).toString(), QString::fromUtf8(c.description));
    EXPECT_EQ(ButtonWOL()->text(), QString::fromUtf8(c.button));
    EXPECT_EQ(Form().StatusOff, QString::fromUtf8(c.statusOff));
    EXPECT_EQ(flagOf(Action("Sprache1")), flagOf(Action(c.flagItem))) << c.item;
    EXPECT_EQ(Action("ComputerSuchen1")->text(), QString::fromUtf8(c.search));
    EXPECT_EQ(Action("ComputerSuchen2")->text(), QString::fromUtf8(c.search));
    EXPECT_EQ(Action("Zeitplan1")->text(), QString::fromUtf8(c.schedule));
    EXPECT_EQ(Action("Zeitplan2")->text(), QString::fromUtf8(c.schedule));
  }

  // An unknown code reads German and leaves the submenu's flag alone.
  Action("Polski1")->trigger();
  // Polish is set first, so that the flag has a known state: the code is kept as given and the
  // texts turn German, but the submenu still shows the Polish flag.
  Form().SetLanguage("FR");
  EXPECT_EQ(Form().CurrentLanguage(), "FR");
  EXPECT_EQ(Action("Hilfe1")->text(), "Hilfe");
  EXPECT_EQ(Action("NeuerEintrag2")->text(), "Neuer Eintrag...");
  EXPECT_EQ(flagOf(Action("Sprache1")), flagOf(Action("Polski1")));
  // The items of the language submenu never change.
  EXPECT_EQ(Action("English1")->text(), "English");
  EXPECT_EQ(Action("Polski1")->text(), "Polski");
}

TEST_F(MainWindowTest, ShortcutsReachTheirHandlerOnce) {
  Create();
  // These live on the stack and are gone before the fixture destroys the window, so the window
  // must neither own them nor use them in its destructor.
  CountingDialog addDialog, aboutBox, searchDialog;
  Form().SetAddDialog(&addDialog);
  Form().SetAboutBox(&aboutBox);
  Form().SetSearchDialog(&searchDialog);
  ASSERT_TRUE(StartAndWait(Form()));
  // A modal dialog takes the activation away; each key goes to an active window.
  auto activate = [this] {
    Form().activateWindow();
    return QTest::qWaitForWindowActive(&Form());
  };
  ASSERT_TRUE(activate());
  // Each key is also on a context-menu item; an ambiguous key would trigger
  // neither, so each count of one also shows the two menus do not compete.
  QTest::keyClick(&Form(), Qt::Key_Insert);
  EXPECT_EQ(addDialog.shown, 1);
  ASSERT_TRUE(activate());
  QTest::keyClick(&Form(), Qt::Key_F9);
  EXPECT_EQ(aboutBox.shown, 1);
  ASSERT_TRUE(activate());
  QTest::keyClick(&Form(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(searchDialog.shown, 1);
  Action("ComputerSuchen2")->trigger();
  EXPECT_EQ(searchDialog.shown, 2);

  ASSERT_TRUE(activate());
  // From here on the recorded boxes are counted through: the Delete key adds the first and Ctrl+T
  // the second.
  List().ClearSelection();
  QTest::keyClick(&Form(), Qt::Key_Delete);
  ASSERT_EQ(boxes_.Shown().size(), 1);
  EXPECT_EQ(boxes_.Shown()[0].text, QString::fromUtf8("Kein Eintrag ausgewählt."));
  // The schedules are of the selected entries: with none, the same box.
  ASSERT_TRUE(activate());
  QTest::keyClick(&Form(), Qt::Key_T, Qt::ControlModifier);
  ASSERT_EQ(boxes_.Shown().size(), 2);
  EXPECT_EQ(boxes_.Shown()[1].text, QString::fromUtf8("Kein Eintrag ausgewählt."));

  ASSERT_TRUE(Form().AddEntry("127.0.0.1", "Büro", "00-11-22-33-44-55"));
  ASSERT_EQ(Status(0), " ");
  QTest::keyClick(&Form(), Qt::Key_F5);
  // The refresh runs on after the key has been handled, so it has to be seen under way first and
  // then waited for.
  EXPECT_TRUE(Form().Refreshing()) << "F5 started a refresh";
  ASSERT_TRUE(TurnEventLoopUntil([this] { return !Form().Refreshing(); }, "the end of the refresh"));
  // Any text but the blank will do, so the test does not depend on what the address answered.
  EXPECT_NE(Status(0), " ") << "F5 refreshed the list";
}

// Ten million empty entries of the older format (10 MB of 01 bytes): refused
// at start with the limits named, the window starts empty, and the close
// keeps the file under the first free backup name before saving, and says
// so in the window's language.
TEST_F(MainWindowTest, AFileOverTheLimitsIsRefusedAndKeptAtClose) {
  // 10,000,000 bytes are less than 16 MiB (16,777,216), so it is the number of entries, far above
  // 200000, that has the file refused.
  const QByteArray oversized(10'000'000, '\x01');
  WriteFile("MAC.ini", oversized);
  // Takes the first backup name, so that the close has to move on to MAC.ini.1.bak.
  WriteFile("MAC.ini.bak", "an older backup");
  Create();
  const auto errors = BoxesOf(MessageBoxKind::Error);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0].text,
            QString::fromUtf8("Die Datei MAC.ini ist größer als 16 MiB oder hat mehr als 200000 Einträge oder 1000000 "
                              "Texte und wird nicht gelesen. Sie bleibt unverändert erhalten."));
  EXPECT_EQ(List().Count(), 0);

  AddWithStatus("pc-1", " ");
  // The error at the start was in German; the notice at the close has to follow the language
  // chosen since.
  Action("English1")->trigger();
  boxes_.ClearShown();
  EXPECT_TRUE(Form().close());
  ASSERT_EQ(boxes_.Shown().size(), 1);
  EXPECT_EQ(boxes_.Shown()[0].kind, MessageBoxKind::Plain);
  EXPECT_EQ(boxes_.Shown()[0].text, "The file MAC.ini was not read completely. It has been kept unchanged as "
                                    "MAC.ini.1.bak; the list has been saved to MAC.ini.");
  EXPECT_EQ(ReadFile("MAC.ini.1.bak"), oversized);
  EXPECT_EQ(ReadFile("MAC.ini.bak"), "an older backup");
  EXPECT_EQ(ReadFile("MAC.ini"), ListFileBytes({{"pc-1", "B\xfcro", "00-11-22-33-44-55", " "}}));
}

// A list written by hand with one-byte lengths after a whole entry: the
// second entry's first length reads as 6E03 hex, more than the file holds.
// The window says where the file is damaged, shows the entry before it, and
// at close keeps the file as it was before saving the list.
TEST_F(MainWindowTest, ADamagedListShowsTheEntriesBeforeTheDamageAndIsKeptAtClose) {
  // Serves twice: as the undamaged beginning of the file, and as what the close is expected to
  // save.
  const QByteArray first = ListFileBytes({{"pc-1", "B\xfcro", "00-11-22-33-44-55", " "}});
  // The length is given because there is a zero byte inside. The literal is split after \x11 since
  // the A's that follow are hex digits and would be read as part of the escape. 6E03 hex is 28163,
  // while 29 bytes are left after those two.
  const QByteArray damaged = first + QByteArray("\x04\x00\x01\x03nas\x06Keller\x11" "AA-BB-CC-DD-EE-FF\x01 ", 34);
  WriteFile("MAC.ini", damaged);
  Create();
  const auto errors = BoxesOf(MessageBoxKind::Error);
  ASSERT_EQ(errors.size(), 1);
  // The second entry begins where the first one ends, so the byte named is the size of the
  // undamaged part.
  EXPECT_EQ(errors[0].text, QString::fromUtf8("Die Datei MAC.ini ist beschädigt: Sie endet mitten in Eintrag 2, der "
                                              "bei Byte %1 beginnt. Sie bleibt unverändert erhalten.")
                                .arg(first.size()));
  ASSERT_EQ(List().Count(), 1);
  EXPECT_EQ(List().Entries()[0].Caption(), "pc-1");

  boxes_.ClearShown();
  EXPECT_TRUE(Form().close());
  ASSERT_EQ(boxes_.Shown().size(), 1);
  EXPECT_EQ(boxes_.Shown()[0].text, QString::fromUtf8("Die Datei MAC.ini wurde nicht vollständig gelesen. Sie ist "
                                                      "unverändert als MAC.ini.bak aufbewahrt; die Liste wurde in "
                                                      "MAC.ini gespeichert."));
  // No older backup is in the way here, so the plain name is used. It holds the damaged file byte
  // for byte, while MAC.ini now has the one entry that could be read.
  EXPECT_EQ(ReadFile("MAC.ini.bak"), damaged);
  EXPECT_EQ(ReadFile("MAC.ini"), first);
}

// A pipe named MAC.ini: refused at start with the open error (never waited
// on), and never replaced at close.
TEST_F(MainWindowTest, APipeAsTheListIsRefusedNotWaitedOn) {
  // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody does
  // here: a window that waited would hang in Create().
  ASSERT_EQ(mkfifo("MAC.ini", 0600), 0);
  Create();
  const auto errors = BoxesOf(MessageBoxKind::Error);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0].text, QString::fromUtf8("Datei MAC.ini kann nicht geöffnet werden."));
  EXPECT_FALSE(Form().close());
  // The last error, because the one from the start is still recorded before it.
  EXPECT_EQ(BoxesOf(MessageBoxKind::Error).last().text, "Datei MAC.ini kann nicht erstellt werden.");
  struct stat info {};
  // lstat looks at the name itself and does not follow a link, so this shows that MAC.ini is still
  // the pipe.
  ASSERT_EQ(lstat("MAC.ini", &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}
