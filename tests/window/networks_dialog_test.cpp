// SPDX-License-Identifier: GPL-3.0-or-later
// The networks dialog and the main window's items for other networks:
// adding, editing and removing networks (saved at once, keeping what the
// user wrote around them), a setting that will not do, a damaged file, the
// connection test without a relay, the shut-down item's questions, their
// texts in three languages and what a screen reader finds.
#include "list/model/computer_list.h"
#include "list/networks/networks_store.h"
#include "ui_test_support.h"
#include "window/ErrorGuard.h"
#include "window/MessageBoxes.h"
#include "window/NetworkDialog.h"
#include "window/NetworksDialog.h"
#include "window/Unit1.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The screen-reader tree below `node`: role and name of each.
void Collect(QAccessibleInterface* node, QList<std::pair<QAccessible::Role, QString>>& into, int depth = 0) {
  // Parents are listed before their children, the starting node included. A node at depth 12 is
  // still recorded, its children are not, which keeps the walk finite.
  if (!node || depth > 12) return;
  into.append({node->role(), node->text(QAccessible::Name)});
  for (int i = 0; i < node->childCount(); ++i) Collect(node->child(i), into, depth + 1);
}
// Role and name must match exactly and on the same node, so a label with the right text does not
// pass for a button.
bool Reads(const QList<std::pair<QAccessible::Role, QString>>& nodes, QAccessible::Role role, const QString& name) {
  return std::any_of(nodes.begin(), nodes.end(), [&](const auto& node) { return node.first == role && node.second == name; });
}

// networks.ini in a settings folder of the test's own.
class NetworksDialogTest : public testing::Test {
protected:
  void SetUp() override {
    // The variable has to be set before NetworksFilePath() is asked and before a test creates a
    // dialog or form, so that all of them work on the temporary folder instead of the user's own
    // settings.
    ASSERT_TRUE(config_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    QDir().mkpath(config_.path() + "/kelvano");
    path_ = NetworksFilePath();
  }
  // The folder goes away with the fixture, so the variable must not outlast it.
  void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }
  void Write(const QByteArray& text) { WriteFile(path_, text); }
  QByteArray Contents() { return ReadFile(path_); }

  // Fills the edit dialog's fields and presses OK; true when it accepted.
  static bool Fill(TFormNetzwerk& dialog, const std::map<QString, QString>& fields, int status = -1) {
    // Fields not named here keep what the dialog put into them, so an edit can change one setting
    // and leave the others. An unknown name fails the test but does not stop the loop.
    for (const auto& [name, text] : fields) {
      auto* edit = dialog.findChild<QLineEdit*>(name);
      EXPECT_NE(edit, nullptr) << name.toStdString();
      if (edit) edit->setText(text);
    }
    // Index 0 is the direct status and 1 the one through the relay; -1 leaves the box as it is.
    if (status >= 0) dialog.findChild<QComboBox*>("ComboStatus")->setCurrentIndex(status);
    // Whatever ButtonOkClick throws ends up as an error box in boxes_. The result of a new QDialog
    // is Rejected, so an OK that was refused gives false below.
    RunGuarded(&dialog, [&] { dialog.ButtonOkClick(); });
    return dialog.result() == QDialog::Accepted;
  }

  QTemporaryDir config_;
  QString path_;
  ScratchWorkingDirectory workingDirectory_;
  // Lives as long as the test, so no box waits for a user. A question without a queued answer gets
  // OK, so a test that wants a refusal has to queue Cancel first.
  MessageBoxRecorder boxes_;
};

TEST_F(NetworksDialogTest, AddsEditsAndRemovesNetworksKeepingWhatTheUserWrote) {
  Write("; my networks\n[Lab 2]  ; upstairs\nnetwork = 198.19.8.0/24\nrelay = lab2-gw ; the Pi\n");
  // The language comes from a callback, here a fixed one, so the dialog needs no main window.
  TFormNetzwerke dialog([] { return QStringLiteral("EN"); });
  // Fills the list from the file; the file therefore has to be written before this call.
  dialog.ReadNetworks();
  auto* list = dialog.findChild<QTreeWidget*>("ListViewNetworks");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "Lab 2");
  EXPECT_EQ(list->topLevelItem(0)->text(2), "lab2-gw");
  EXPECT_EQ(list->topLevelItem(0)->text(3), "direct");

  // Added: the fields are taken as the file's reader takes them.
  dialog.SetEditDialogAnswer([](TFormNetzwerk& edit) {
    // Takes the place of the user in the edit dialog; the value returned says whether it was
    // accepted. Status index 1 becomes "status = relay" in the file.
    return Fill(edit, {{"EditName", "Far site"}, {"EditNetwork", "203.0.113.0/24"}, {"EditRelay", "admin@far-gw"},
                       {"EditProbe", "icmp tcp:22"}, {"EditShutdown", "shutdown /s /t 0"}},
                1);
  });
  dialog.AddClick();
  EXPECT_TRUE(boxes_.Shown().isEmpty());
  // The old text is kept to the byte, and the new section follows after one blank line.
  EXPECT_EQ(Contents(),
            "; my networks\n[Lab 2]  ; upstairs\nnetwork = 198.19.8.0/24\nrelay = lab2-gw ; the Pi\n\n"
            "[Far site]\nnetwork = 203.0.113.0/24\nrelay = admin@far-gw\nstatus = relay\nprobe = icmp tcp:22\n"
            "shutdown = shutdown /s /t 0\n");
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->currentItem()->text(0), "Far site") << "the new network is selected";
  EXPECT_EQ(list->topLevelItem(1)->text(3), "through the relay");

  // Edited: the lab loses its relay; its comments stay.
  list->setCurrentItem(list->topLevelItem(0));
  dialog.SetEditDialogAnswer([](TFormNetzwerk& edit) {
    EXPECT_EQ(edit.findChild<QLineEdit*>("EditNetwork")->text(), "198.19.8.0/24");
    // An emptied relay takes its whole line out of the file, the comment behind the value
    // included. The comment above the section and the one beside its name stay.
    return Fill(edit, {{"EditRelay", ""}, {"EditNetwork", "198.19.8.0/23"}});
  });
  dialog.EditClick();
  EXPECT_TRUE(boxes_.Shown().isEmpty()) << boxes_.Shown().value(0).text.toStdString();
  EXPECT_TRUE(Contents().startsWith("; my networks\n[Lab 2]  ; upstairs\nnetwork = 198.19.8.0/23\n\n[Far site]"))
      << Contents().toStdString();

  // Removed, after a question that names it.
  list->setCurrentItem(list->topLevelItem(1));
  // Only the first RemoveClick finds an answer in the queue. The second finds none, gets OK and
  // removes the network.
  boxes_.QueueAnswer(MessageBoxAnswer::Cancel);
  dialog.RemoveClick();
  EXPECT_EQ(list->topLevelItemCount(), 2) << "cancelled";
  dialog.RemoveClick();
  ASSERT_EQ(boxes_.Shown().size(), 2);
  EXPECT_EQ(boxes_.Shown()[1].text, "Remove the network Far site?");
  // The blank line that was put before [Far site] goes with the section, so the file ends as if it
  // had never been added.
  EXPECT_EQ(Contents(), "; my networks\n[Lab 2]  ; upstairs\nnetwork = 198.19.8.0/23\n");
}

TEST_F(NetworksDialogTest, ASettingThatWillNotDoIsNamedAndNothingIsSaved) {
  Write("[Lab]\nnetwork = 198.19.8.0/24\n");
  TFormNetzwerke dialog([] { return QStringLiteral("DE"); });
  dialog.ReadNetworks();
  struct Case {
    std::map<QString, QString> fields;
    int status;
    // `box` is the whole text of the error box, and `focus` the object name of the field that
    // should have the focus after the refusal.
    const char* box;
    const char* focus;
  };
  const std::vector<Case> cases = {
      {{{"EditName", "Far"}, {"EditNetwork", "203.0.113.9/24"}}, 0,
       "network: '203.0.113.9/24' ist die Adresse eines Computers; das Netzwerk heißt 203.0.113.0/24.", "EditNetwork"},
      {{{"EditName", "Far"}, {"EditNetwork", "203.0.113.0/24"}, {"EditRelay", "-oProxyCommand=x"}}, 0,
       "relay: '-oProxyCommand=x' taugt nicht als ssh-Ziel: beginnt mit -", "EditRelay"},
      {{{"EditName", "Far"}, {"EditNetwork", "203.0.113.0/24"}}, 1, "status: status = relay braucht ein relay.",
       "ComboStatus"},
      {{{"EditName", "Lab"}, {"EditNetwork", "203.0.113.0/24"}}, 0, "den Abschnitt [Lab] gibt es schon.", "EditName"},
      {{{"EditName", "Far"}, {"EditNetwork", "198.19.8.0/24"}}, 0, "network: 198.19.8.0/24 hat schon der Abschnitt [Lab].",
       "EditNetwork"},
      {{{"EditName", "[x]"}, {"EditNetwork", "203.0.113.0/24"}}, 0, "kein gültiger Abschnitt [Name].", "EditName"},
      {{{"EditName", "Far"}, {"EditNetwork", "203.0.113.0/24"}, {"EditProbe", "tcp:0"}}, 0,
       "probe: 'tcp:0' ist keine Prüfung (icmp oder tcp:PORT mit PORT von 1 bis 65535)", "EditProbe"},
  };
  for (const Case& c : cases) {
    // The size check below must count this round's box alone.
    boxes_.ClearShown();
    QString focused;
    dialog.SetEditDialogAnswer([&](TFormNetzwerk& edit) {
      edit.show();
      const bool accepted = Fill(edit, c.fields, c.status);
      // Asked inside the callback, while the edit dialog is still there. focusWidget() gives the
      // dialog's own focus child, whether or not the window is active.
      if (QWidget* focus = edit.focusWidget()) focused = focus->objectName();
      return accepted;
    });
    dialog.AddClick();
    ASSERT_EQ(boxes_.Shown().size(), 1) << c.box;
    EXPECT_EQ(boxes_.Shown()[0].kind, MessageBoxKind::Error);
    EXPECT_EQ(boxes_.Shown()[0].text.toStdString(), c.box);
    EXPECT_EQ(focused.toStdString(), c.focus) << c.box;
    // Compared in every round, so a case that did save something is caught at once and not covered
    // up by the next one.
    EXPECT_EQ(Contents(), "[Lab]\nnetwork = 198.19.8.0/24\n");
  }
}

TEST_F(NetworksDialogTest, AFileChangedMeanwhileStaysAsItIsAndIsShownAgain) {
  Write("[Lab]\nnetwork = 198.19.8.0/24\n");
  TFormNetzwerke dialog([] { return QStringLiteral("EN"); });
  dialog.ReadNetworks();
  // Changes the file behind the dialog's back: its list still holds [Lab] alone.
  Write("[Lab]\nnetwork = 198.19.8.0/24\n[Other]\nnetwork = 192.0.2.0/24\n");
  dialog.SetEditDialogAnswer(
      [](TFormNetzwerk& edit) { return Fill(edit, {{"EditName", "Far"}, {"EditNetwork", "203.0.113.0/24"}}); });
  // Fill guards only the OK of the edit dialog; this outer guard turns what AddClick itself throws
  // into a box. The fields are valid, so the one box expected is about the file.
  RunGuarded(&dialog, [&] { dialog.AddClick(); });
  ASSERT_EQ(boxes_.Shown().size(), 1);
  EXPECT_EQ(boxes_.Shown()[0].text,
            "The file " + path_ + " was changed meanwhile; it stays as it is. Open the networks again.");
  EXPECT_EQ(Contents(), "[Lab]\nnetwork = 198.19.8.0/24\n[Other]\nnetwork = 192.0.2.0/24\n");
  // The two rows are Lab and Other; Far was not added.
  EXPECT_EQ(dialog.findChild<QTreeWidget*>("ListViewNetworks")->topLevelItemCount(), 2) << "read again";
}

TEST_F(NetworksDialogTest, TheMainWindowNamesADamagedFileAndOpensNothing) {
  // The space in "lab gw" is the damage. It stands in the third line, and the message has to name
  // file, line and key.
  Write("[Lab]\nnetwork = 198.19.8.0/24\nrelay = lab gw\n");
  TForm1 form;
  auto* item = form.findChild<QAction*>("Netzwerke1");
  ASSERT_NE(item, nullptr);
  item->trigger();
  ASSERT_EQ(boxes_.Shown().size(), 1);
  EXPECT_EQ(boxes_.Shown()[0].kind, MessageBoxKind::Error);
  EXPECT_EQ(boxes_.Shown()[0].text, "Die Netzwerke können nicht gelesen werden: " + path_ +
                                        ", Zeile 3, relay: 'lab gw' taugt nicht als ssh-Ziel: enthält ein Leerzeichen.");
  // Either is fine: the dialog was never created, or it exists but stays hidden.
  auto* dialog = form.findChild<TFormNetzwerke*>("FormNetzwerke");
  EXPECT_TRUE(!dialog || !dialog->isVisible());

  // The wake button wakes nothing then either.
  ASSERT_TRUE(form.AddEntry("192.0.2.7", "x", "00-11-22-33-44-55"));
  // Column 2 holds the status. An entry marked as off and selected is what the wake button needs
  // here.
  form.List().SetSubItem(0, 2, "NA (Aus)");
  form.List().selectionModel()->select(form.List().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  boxes_.ClearShown();
  auto* button = form.findChild<QPushButton*>("ButtonWOL");
  // click() does nothing on a disabled button, so without this check a missing box would not show
  // why.
  ASSERT_TRUE(button->isEnabled());
  button->click();
  ASSERT_EQ(boxes_.Shown().size(), 1);
  EXPECT_TRUE(boxes_.Shown()[0].text.startsWith("Die Netzwerke können nicht gelesen werden: "));
  EXPECT_EQ(form.Remote().Running(), 0);
}

TEST_F(NetworksDialogTest, TheConnectionTestOfANetworkWithoutRelaySaysSo) {
  Write("[Lab]\nnetwork = 198.19.8.0/24\n");
  TFormNetzwerke dialog([] { return QStringLiteral("PL"); });
  dialog.ReadNetworks();
  // No row is picked by hand; the answer is about the file's only network. It appears in the
  // dialog's label, not in a box, and no test is started.
  dialog.TestConnectionClick();
  EXPECT_EQ(dialog.findChild<QLabel*>("LabelTestResult")->text(), "Ta sieć nie ma przekaźnika.");
  EXPECT_EQ(dialog.Tests().Running(), 0);
}

TEST_F(NetworksDialogTest, ShuttingDownAsksForTheComputersThatAreOnOnly) {
  TForm1 form;
  // The rows follow this order, from 0 for pc-on to 3 for pc-on-too. pc-new gets no status below
  // and stands for a computer whose state is not known.
  for (const char* host : {"pc-on", "pc-off", "pc-new", "pc-on-too"}) ASSERT_TRUE(form.AddEntry(host, "x", "00-11-22-33-44-55"));
  form.List().SetSubItem(0, 2, "3 ms (An)");
  form.List().SetSubItem(1, 2, "NA (Aus)");
  form.List().SetSubItem(3, 2, "12 ms (An)");
  auto* item = form.findChild<QAction*>("Ausschalten1");
  auto* popupItem = form.findChild<QAction*>("Ausschalten2");
  ASSERT_NE(item, nullptr);
  ASSERT_NE(popupItem, nullptr);

  // The first case needs an empty selection, whatever adding the entries left behind.
  form.List().ClearSelection();
  item->trigger();
  ASSERT_EQ(boxes_.Shown().size(), 1);
  EXPECT_EQ(boxes_.Shown()[0].text, "Kein Eintrag ausgewählt.");

  // Replaces the selection: the rows are added one by one, so the old ones must be cleared first.
  auto select = [&form](std::initializer_list<int> rows) {
    form.List().ClearSelection();
    for (int row : rows)
      form.List().selectionModel()->select(form.List().index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  // pc-off and pc-new: a computer without a status counts as not being on, just like one that is
  // off. No question is asked then.
  select({1, 2});
  boxes_.ClearShown();
  popupItem->trigger();
  ASSERT_EQ(boxes_.Shown().size(), 1);
  EXPECT_EQ(boxes_.Shown()[0].text, "Keiner der ausgewählten Computer ist an.");

  select({0, 1, 3});
  boxes_.ClearShown();
  // Needed because an empty queue answers OK, and the test would go on to shut computers down.
  boxes_.QueueAnswer(MessageBoxAnswer::Cancel);
  item->trigger();
  ASSERT_EQ(boxes_.Shown().size(), 1);
  EXPECT_EQ(boxes_.Shown()[0].kind, MessageBoxKind::OkCancel);
  EXPECT_EQ(boxes_.Shown()[0].caption, "Computer ausschalten");
  // pc-off was selected too but is left out, so the question names exactly the computers it is
  // about.
  EXPECT_EQ(boxes_.Shown()[0].text, "Wollen Sie diese Computer wirklich ausschalten?\n\npc-on\npc-on-too");
  EXPECT_EQ(form.Remote().Running(), 0) << "cancelled: nothing runs";
}

TEST_F(NetworksDialogTest, TheItemsAndDialogsSpeakEachLanguageToScreenReadersToo) {
  TForm1 form;
  auto text = [&form](const char* name) { return form.findChild<QAction*>(name)->text(); };
  // First index the item, second the language, in the same order as `codes` below.
  const std::vector<std::array<const char*, 3>> expected = {{"Computer ausschalten", "Shut down computer", "Wyłącz komputer"},
                                                            {"Netzwerke...", "Networks...", "Sieci..."}};
  const char* codes[] = {"DE", "EN", "PL"};
  for (int language = 0; language < 3; ++language) {
    form.SetLanguage(codes[language]);
    EXPECT_EQ(text("Ausschalten1"), QString::fromUtf8(expected[0][language]));
    // The item in the list's menu is an action of its own, so its text has to be changed along
    // with the one in the main menu.
    EXPECT_EQ(text("Ausschalten2"), QString::fromUtf8(expected[0][language]));
    EXPECT_EQ(text("Netzwerke1"), QString::fromUtf8(expected[1][language]));
  }
  // In the Programm menu before its separator, and in the list's menu.
  auto* menu = form.findChild<QMenu*>("Programm1");
  QStringList names;
  for (QAction* action : menu->actions()) names << action->objectName();
  // Joining the names lets one comparison prove both the order and that nothing stands between
  // them.
  EXPECT_TRUE(names.join(' ').contains("Zeitplan1 Ausschalten1 Netzwerke1 N1")) << names.join(' ').toStdString();
  EXPECT_TRUE(form.findChild<QMenu*>("PopupMenuLV")->actions().contains(form.findChild<QAction*>("Ausschalten2")));

  Write("[Lab]\nnetwork = 198.19.8.0/24\nrelay = lab2-gw\n");
  // Has its own language callback, so it speaks English although the form was last set to Polish.
  TFormNetzwerke dialog([] { return QStringLiteral("EN"); });
  dialog.ReadNetworks();
  dialog.show();
  QList<std::pair<QAccessible::Role, QString>> nodes;
  Collect(QAccessible::queryAccessibleInterface(&dialog), nodes);
  for (const char* button : {"Add...", "Edit...", "Remove", "Test connection", "Close"})
    EXPECT_TRUE(Reads(nodes, QAccessible::Button, button)) << button;
  EXPECT_TRUE(Reads(nodes, QAccessible::ColumnHeader, "Relay"));
  EXPECT_TRUE(Reads(nodes, QAccessible::TreeItem, "lab2-gw"));
  // Object names stay the same in each language, unlike the texts above; findChild depends on
  // them.
  for (const char* name : {"ListViewNetworks", "ButtonNetworkAdd", "ButtonNetworkEdit", "ButtonNetworkRemove",
                           "ButtonTestConnection", "ButtonClose", "LabelTestResult"})
    EXPECT_NE(dialog.findChild<QWidget*>(name), nullptr) << name;

  // Built directly from the network just read, without the list dialog in between, and in a third
  // language.
  TFormNetzwerk edit(dialog.Networks().networks.front(), {}, "PL");
  edit.show();
  // Collect only appends, so names left from the first dialog could satisfy the checks on this
  // one.
  nodes.clear();
  Collect(QAccessible::queryAccessibleInterface(&edit), nodes);
  for (const char* field : {"Nazwa", "Sieć", "Przekaźnik", "Testy", "Wyłączanie poleceniem", "Wybudzanie poleceniem"})
    EXPECT_TRUE(Reads(nodes, QAccessible::EditableText, QString::fromUtf8(field))) << field;
  // The status box reads its choice; its label names it.
  EXPECT_TRUE(Reads(nodes, QAccessible::ComboBox, QString::fromUtf8("bezpośrednio")));
  EXPECT_TRUE(Reads(nodes, QAccessible::StaticText, "Status"));
  EXPECT_TRUE(Reads(nodes, QAccessible::Button, "Anuluj"));
}

}  // namespace
