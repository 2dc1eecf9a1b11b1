// SPDX-License-Identifier: GPL-3.0-or-later
// The search dialog with a search the test scripts: the rows it lists, the
// status line for every outcome, ticking by keyboard, adding, cancelling,
// its languages, and what a screen reader finds in it.
#include "list/model/computer_list.h"
#include "net/base/errors.h"
#include "window/MessageBoxes.h"
#include "window/Unit4.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the scripted search reports.
struct Script {
  // An empty list here means there is no network to search, and Run() then reports nothing after
  // the plan.
  QStringList searched{"192.0.2.0/24 (veth0)"};
  QStringList tooLarge;
  QList<FoundComputer> computers;
  // Runs parallel to computers: the name at index i belongs to the computer at index i. An empty
  // string stands for a computer without a name, which is then added under its address.
  QStringList names;
  int unanswered = 0;
  const char* error = nullptr;  // thrown after the steps
  bool waitForStop = false;     // the search runs until it is told to stop
  int tableFull = 0;            // addresses the kernel kept no entry for
  int notAsked = 0;             // addresses whose datagram was refused
  const char* notAskedReason = "";
};

// The result of ParseMacAddress is dereferenced unchecked, so mac must be a text that parses. The
// last member stays empty; names come separately through Script::names.
FoundComputer Found(IPv4Bytes address, const char* mac) { return {address, *ParseMacAddress(mac), {}}; }

// Runs until `done` or a bounded while; processes events meanwhile.
bool WaitUntil(const std::function<bool()>& done) {
  // At most 500 rounds of 10 ms, about five seconds plus the time the events take. The events must
  // be processed here because the dialog lives on this thread, while the search reports from its
  // worker.
  for (int i = 0; i < 500 && !done(); ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(10ms);
  }
  // Asks once more, so a condition that came true during the last round still counts.
  return done();
}

// The fixture gives the dialog a list, a language and a search of its own. A test fills script and
// language first, then shows the dialog, which runs Run() on a worker, and at last reads the
// model, the status line and the list.
class SearchDialogTest : public testing::Test {
protected:
  SearchDialogTest()
      : form(list, [this] { return language; },
             [this](const SearchSteps& report, const std::function<bool()>& stopRequested) {
               Run(report, stopRequested);
             }) {}

  // Runs before any member is destroyed, so a dialog left open by a failed assertion is closed
  // while the script, the flags and the list still exist.
  ~SearchDialogTest() override { form.reject(); }

  // Plays the script on the worker in a fixed order: the plan, the computers, the missed
  // addresses, the names, then the error. An error therefore arrives after all the other reports
  // have been made.
  void Run(const SearchSteps& report, const std::function<bool()>& stopRequested) {
    const Script s = script;  // copied on the worker: the test may change it for the next showing
    report.planned(s.searched, s.tooLarge);
    if (s.searched.isEmpty()) return;
    if (s.waitForStop) {
      running = true;
      // Polls every 10 ms for at most 1000 rounds, about ten seconds, so a stop request that never
      // comes cannot hang the test program.
      for (int i = 0; i < 1000 && !stopRequested(); ++i) std::this_thread::sleep_for(10ms);
      // The loop also ends when its time is up. Asking again records whether there really was a
      // stop request.
      stopped = stopRequested();
      return;
    }
    report.found(s.computers);
    // Reported only when at least one of the counts is above zero, so most scripts also cover a
    // search that never calls missed().
    if (s.tableFull > 0 || s.notAsked > 0) report.missed(s.tableFull, s.notAsked, s.notAskedReason);
    report.named(s.names, s.unanswered);
    if (s.error) throw KelvanoError(s.error);
  }

  // Finds a widget by its object name and type anywhere below the form. ADD_FAILURE notes a
  // missing one without ending the test, and the caller then gets null.
  template <typename Widget>
  Widget* Part(const char* name) {
    auto* widget = form.findChild<Widget*>(QString::fromLatin1(name));
    if (!widget) ADD_FAILURE() << "no " << name;
    return widget;
  }
  QPushButton* AddButton() { return Part<QPushButton>("ButtonAdd"); }
  QPushButton* CancelButton() { return Part<QPushButton>("ButtonCancel"); }
  QTreeView* View() { return Part<QTreeView>("ListViewFound"); }
  QString Status() { return Part<QLabel>("LabelStatus")->text(); }

  // Shows the dialog (as exec() would, without its loop) and waits for the
  // search to end.
  void ShowAndSearch() {
    form.show();
    // WaitUntil asks the condition before it processes any event, so this relies on Searching()
    // being true as soon as show() returns. A failed ASSERT leaves only this helper, not the test
    // that called it.
    ASSERT_TRUE(WaitUntil([this] { return !form.Searching(); }));
  }

  // Ticks a row as a keyboard user does: to the row, then Space.
  void TickByKeyboard(int row) {
    // Space acts on the current row, so the row has to be made current first. On a row already
    // ticked the same call would untick it.
    View()->setCurrentIndex(form.Found().index(row, 0));
    QTest::keyClick(View(), Qt::Key_Space);
  }

  MessageBoxRecorder boxes;
  ComputerList list;
  QString language = QStringLiteral("DE");
  Script script;
  // Written by the worker in Run() and read by the test's thread, hence atomic, like stopped
  // below.
  std::atomic<bool> running{false};
  std::atomic<bool> stopped{false};
  // Must stay the last member. It is built after everything its callbacks use and destroyed before
  // it; moved up, it would outlive the script and the flags they refer to.
  TFormSuchen form;
};

// The screen-reader tree below `node`: role, name and state of each.
struct Node {
  QAccessible::Role role;
  QString name;
  QAccessible::State state;
};
// Appends the node itself, then its children, so a parent always stands before what it contains.
// Null children are skipped, and the depth limit ends the walk in a tree that nests very deeply or
// leads back to itself.
void Collect(QAccessibleInterface* node, QList<Node>& into, int depth = 0) {
  if (!node || depth > 12) return;
  into.append({node->role(), node->text(QAccessible::Name), node->state()});
  for (int i = 0; i < node->childCount(); ++i) Collect(node->child(i), into, depth + 1);
}
// Returns the first match in tree order, or null. The pointer refers into nodes, so the list must
// not change or go away while it is used.
const Node* Named(const QList<Node>& nodes, const QString& name) {
  for (const Node& node : nodes)
    if (node.name == name) return &node;
  return nullptr;
}

}  // namespace

TEST_F(SearchDialogTest, ListsWhatItFoundAndAddsTheTickedComputersOnce) {
  // The MAC is written with colons here and with hyphens in the search result below. The row must
  // still count as present, so the comparison has to ignore the separator. The names differ in
  // nothing that matters: the entry is nas, the computer found is nas.example.
  list.Append(ComputerEntry("nas", {"Keller", "02:00:00:00:00:07", "NA (Aus)"}));
  script.computers = {Found({192, 0, 2, 5}, "02-00-00-00-00-05"), Found({192, 0, 2, 7}, "02-00-00-00-00-07"),
                      Found({192, 0, 2, 9}, "02-00-00-00-00-09")};
  script.names = {"drucker.example", "nas.example", ""};
  ShowAndSearch();

  EXPECT_EQ(form.objectName(), "FormSuchen");
  EXPECT_EQ(form.windowTitle(), "Computer im Netz suchen");
  ASSERT_EQ(form.Found().rowCount(), 3);
  EXPECT_EQ(form.Found().index(0, 0).data().toString(), "drucker.example");
  EXPECT_EQ(form.Found().index(1, 3).data().toString(), "bereits vorhanden");
  EXPECT_EQ(form.Found().index(2, 3).data().toString(), "neu");
  // Three rows were found and the one ending in 07 is in the list already, which leaves two new
  // ones.
  EXPECT_EQ(Status(), "Gefundene Computer: 3, davon neu: 2.");
  EXPECT_FALSE(AddButton()->isEnabled()) << "nothing ticked";

  // The present one cannot be ticked; the others can.
  TickByKeyboard(1);
  EXPECT_FALSE(form.Found().IsChecked(1));
  EXPECT_FALSE(AddButton()->isEnabled());
  TickByKeyboard(0);
  TickByKeyboard(2);
  EXPECT_TRUE(form.Found().IsChecked(0));
  EXPECT_TRUE(AddButton()->isEnabled());

  QTest::mouseClick(AddButton(), Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Entry(1), ComputerEntry("drucker.example", {"drucker.example", "02-00-00-00-00-05", " "}));
  // This computer had no name, so its address serves as both the entry's name and its first
  // column. The list held one entry before, so rows 0 and 2 arrive at indexes 1 and 2, in row
  // order.
  EXPECT_EQ(list.Entry(2), ComputerEntry("192.0.2.9", {"192.0.2.9", "02-00-00-00-00-09", " "}));
  EXPECT_TRUE(boxes.Shown().isEmpty());

  // The next showing searches again: all three are present now.
  ShowAndSearch();
  // The script is unchanged, so only the two entries just added can turn the rows from new into
  // present.
  for (int row = 0; row < 3; ++row) EXPECT_TRUE(form.Found().IsPresent(row)) << row;
  EXPECT_EQ(Status(), "Gefundene Computer: 3, davon neu: 0.");
  EXPECT_FALSE(AddButton()->isEnabled());
}

// Space ticks and unticks the current row whichever of its cells is
// current; a present computer stays unticked. Ctrl+A ticks every new one.
TEST_F(SearchDialogTest, SpaceTicksTheCurrentRowInEveryColumnAndCtrlATicksEveryNewOne) {
  list.Append(ComputerEntry("nas", {"Keller", "02:00:00:00:00:07", "NA (Aus)"}));
  script.computers = {Found({192, 0, 2, 5}, "02-00-00-00-00-05"), Found({192, 0, 2, 7}, "02-00-00-00-00-07"),
                      Found({192, 0, 2, 9}, "02-00-00-00-00-09")};
  script.names = {"drucker.example", "nas.example", ""};
  ShowAndSearch();

  for (const int column : {FoundComputers::kColumnName, FoundComputers::kColumnAddress, FoundComputers::kColumnMac,
                           FoundComputers::kColumnList}) {
    SCOPED_TRACE(column);
    View()->setCurrentIndex(form.Found().index(0, column));
    QTest::keyClick(View(), Qt::Key_Space);
    EXPECT_TRUE(form.Found().IsChecked(0));
    // The key must not move the current row, otherwise the second Space would tick another
    // computer instead of unticking this one.
    EXPECT_EQ(View()->currentIndex().row(), 0);
    QTest::keyClick(View(), Qt::Key_Space);
    EXPECT_FALSE(form.Found().IsChecked(0));

    View()->setCurrentIndex(form.Found().index(1, column));
    QTest::keyClick(View(), Qt::Key_Space);
    EXPECT_FALSE(form.Found().IsChecked(1)) << "a present computer";
  }

  // The present row is made current on purpose: Ctrl+A must reach rows 0 and 2 from there and
  // still leave row 1 alone.
  View()->setCurrentIndex(form.Found().index(1, FoundComputers::kColumnMac));
  QTest::keyClick(View(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(form.Found().IsChecked(0));
  EXPECT_FALSE(form.Found().IsChecked(1));
  EXPECT_TRUE(form.Found().IsChecked(2));
  EXPECT_EQ(AddButton()->text(), "Hinzufügen (2)");
  QTest::keyClick(View(), Qt::Key_Return);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // One entry from the start plus the two ticked ones. Return, pressed in the view, adds them just
  // as a click on the button does.
  EXPECT_EQ(list.Count(), 3);
}

// The add button says how many computers it will add: each MAC address
// once (a computer found at two addresses is one entry), in every language.
// With none ticked it keeps its plain caption and is disabled.
TEST_F(SearchDialogTest, TheAddButtonSaysHowManyItWillAdd) {
  struct Case {
    const char* code;
    // Row numbers in the order of script.computers below.
    std::vector<int> ticked;
    const char* caption;
    bool enabled;
  };
  const Case cases[] = {
      {"DE", {}, "Hinzufügen", false},      {"DE", {0}, "Hinzufügen (1)", true},
      {"DE", {0, 1}, "Hinzufügen (1)", true}, {"DE", {0, 1, 2}, "Hinzufügen (2)", true},
      {"EN", {0, 2}, "Add (2)", true},        {"PL", {0, 2}, "Dodaj (2)", true},
      {"PL", {}, "Dodaj", false},
  };
  // Rows 0 and 1 share one MAC at two addresses. Ticking {0, 1} therefore gives a count of 1, {0,
  // 1, 2} gives 2, and so does {0, 2}.
  script.computers = {Found({192, 0, 2, 5}, "02-00-00-00-00-05"), Found({192, 0, 2, 6}, "02-00-00-00-00-05"),
                      Found({192, 0, 2, 9}, "02-00-00-00-00-09")};
  script.names = {"", "", ""};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.caption);
    language = c.code;
    ShowAndSearch();
    // Ticks do not survive from one showing to the next: the last case ticks nothing right after
    // one that ticked two rows, and expects the plain caption.
    for (const int row : c.ticked) TickByKeyboard(row);
    EXPECT_EQ(AddButton()->text(), QString::fromUtf8(c.caption));
    EXPECT_EQ(AddButton()->isEnabled(), c.enabled);
    // show() does nothing on a window that is already visible, so the dialog has to be closed for
    // the next pass to start a new search.
    form.reject();
  }
}

TEST_F(SearchDialogTest, TheStatusLineSaysWhatTheSearchFoundOrCouldNotDo) {
  struct Case {
    const char* what;
    const char* language;
    // The cases fill this by position, in the order the fields are declared in Script. A field
    // added in the middle would shift every value after it; those left out at the end keep their
    // defaults.
    Script script;
    QString status;
  };
  // The list is empty throughout this test, so this computer always counts as new.
  const QList<FoundComputer> one{Found({192, 0, 2, 5}, "02-00-00-00-00-05")};
  // The expected texts also fix the order of the lines: the count first, then unanswered names, a
  // full table, addresses not asked, and last the networks too large. The reason "%1 %2" must come
  // out unchanged, which fails if it is inserted into the message and a later QString::arg() takes
  // its markers for places to fill.
  const Case cases[] = {
      {"no IPv4 network", "DE", {{}, {}, {}, {}, 0, nullptr, false}, "Kein IPv4-Netz zum Durchsuchen."},
      {"only networks too large", "EN", {{}, {"198.18.0.0/16 (eth1)"}, {}, {}, 0, nullptr, false},
       "No IPv4 network to search.\nNot searched, larger than /22: 198.18.0.0/16 (eth1)."},
      {"nothing found", "DE", {{"192.0.2.0/24 (veth0)"}, {}, {}, {}, 0, nullptr, false}, "Keine Computer gefunden."},
      {"nothing found, in Polish", "PL", {{"192.0.2.0/24 (veth0)"}, {}, {}, {}, 0, nullptr, false},
       "Nie znaleziono komputerów."},
      {"a name server that does not answer", "DE",
       {{"192.0.2.0/24 (veth0)"}, {"198.18.0.0/16 (eth1)"}, one, {""}, 1, nullptr, false},
       "Gefundene Computer: 1, davon neu: 1.\nFür 1 Adressen kam innerhalb von 2 s kein Name; antwortet der "
       "Namensserver?\nNicht durchsucht, da größer als /22: 198.18.0.0/16 (eth1)."},
      {"a full neighbour table", "DE",
       {{"192.0.2.0/22 (veth0)"}, {}, one, {""}, 0, nullptr, false, 200, 0, ""},
       "Gefundene Computer: 1, davon neu: 1.\n200 Adressen bekamen nicht rechtzeitig eine Antwort: Die "
       "Nachbartabelle des Kernels war voll (net.ipv4.neigh.default.gc_thresh3)."},
      {"addresses that could not be asked, and a full table", "EN",
       {{"192.0.2.0/24 (veth0)"}, {}, {}, {}, 0, nullptr, false, 3, 127, "Permission denied"},
       "No computers found.\n3 addresses got no answer in time: the kernel's neighbour table was full "
       "(net.ipv4.neigh.default.gc_thresh3).\n127 addresses got no answer in time: they could not be asked "
       "(Permission denied)."},
      {"addresses that could not be asked, in Polish", "PL",
       {{"192.0.2.0/24 (veth0)"}, {}, one, {""}, 0, nullptr, false, 0, 5, "%1 %2"},
       "Znalezione komputery: 1, nowe: 1.\n5 adresów nie otrzymało odpowiedzi na czas: nie można było ich "
       "zapytać (%1 %2)."},
      {"an error", "EN", {{"192.0.2.0/24 (veth0)"}, {}, {}, {}, 0, "Cannot read the network tables of the kernel (dump: "
                                                                    "Operation not permitted)", false},
       "The search failed: Cannot read the network tables of the kernel (dump: Operation not permitted)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    language = c.language;
    script = c.script;
    ShowAndSearch();
    EXPECT_EQ(Status(), c.status);
    // Holds for the cases with a computer found too, because none of them ticks it.
    EXPECT_FALSE(AddButton()->isEnabled());
    EXPECT_TRUE(boxes.Shown().isEmpty()) << "said in the dialog, not in a box";
    form.reject();
  }
}

TEST_F(SearchDialogTest, ClosingWhileItSearchesStopsTheSearchAndAddsNothing) {
  script.waitForStop = true;
  for (const char* how : {"the cancel button", "Escape"}) {
    SCOPED_TRACE(how);
    // Reset before show(), since the new worker sets running as soon as it reaches the wait.
    running = stopped = false;
    form.show();
    ASSERT_TRUE(WaitUntil([this] { return running.load(); }));
    // Needs a wait of its own: running is set by the worker, while the status text changes only
    // when this thread has processed the plan it reported.
    ASSERT_TRUE(WaitUntil([this] { return Status() == "Suche in 192.0.2.0/24 (veth0) ..."; })) << Status().toStdString();
    EXPECT_TRUE(form.Searching());
    EXPECT_FALSE(AddButton()->isEnabled());
    if (std::string(how) == "Escape")
      QTest::keyClick(View(), Qt::Key_Escape);
    else
      QTest::mouseClick(CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // The dialog counts as idle at once, although the worker may still be asleep between two of
    // its polls.
    EXPECT_FALSE(form.Searching());
    // Waiting here also keeps the passes apart: a worker of the first pass that wrote its flag
    // late could be mistaken for the one of the second.
    EXPECT_TRUE(WaitUntil([this] { return stopped.load(); })) << "the worker was told to stop";
  }
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(SearchDialogTest, TextsFollowTheWindowsLanguage) {
  struct Case {
    const char* code;
    const char* caption;
    const char* add;
    const char* cancel;
    const char* address;
    const char* mac;
  };
  const Case cases[] = {
      {"DE", "Computer im Netz suchen", "Hinzufügen", "Abbrechen", "IP-Adresse", "MAC-Adresse"},
      {"EN", "Find computers on the network", "Add", "Cancel", "IP address", "MAC"},
      {"PL", "Wyszukaj komputery w sieci", "Dodaj", "Anuluj", "Adres IP", "Adres MAC"},
  };
  script.computers = {Found({192, 0, 2, 5}, "02-00-00-00-00-05")};
  script.names = {""};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    language = c.code;
    ShowAndSearch();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.caption));
    // Nothing is ticked in this test, so the caption carries no count.
    EXPECT_EQ(AddButton()->text(), QString::fromUtf8(c.add));
    EXPECT_EQ(CancelButton()->text(), QString::fromUtf8(c.cancel));
    EXPECT_EQ(form.Found().headerData(FoundComputers::kColumnAddress, Qt::Horizontal).toString(),
              QString::fromUtf8(c.address));
    EXPECT_EQ(form.Found().headerData(FoundComputers::kColumnMac, Qt::Horizontal).toString(), QString::fromUtf8(c.mac));
    form.reject();
  }
}

TEST_F(SearchDialogTest, EveryControlRowAndCheckBoxIsInTheScreenReaderTree) {
  list.Append(ComputerEntry("nas", {"Keller", "02-00-00-00-00-07", "NA (Aus)"}));
  script.computers = {Found({192, 0, 2, 5}, "02-00-00-00-00-05"), Found({192, 0, 2, 7}, "02-00-00-00-00-07")};
  script.names = {"drucker.example", "nas.example"};
  ShowAndSearch();
  // Gives the button the caption with (1) and the new row the checked state, both looked up below.
  TickByKeyboard(0);

  QList<Node> nodes;
  Collect(QAccessible::queryAccessibleInterface(&form), nodes);
  // The names cover the window title, the buttons, the status line, the four column headers and
  // cells of both rows, so a part that drops out of the tree is reported by its name.
  for (const char* name : {"Hinzufügen (1)", "Abbrechen", "Computer im Netz suchen", "Gefundene Computer: 2, davon neu: 1.",
                           "Name", "IP-Adresse", "MAC-Adresse", "Liste", "192.0.2.5", "02-00-00-00-00-07",
                           "bereits vorhanden", "neu", "nas.example"})
    EXPECT_NE(Named(nodes, QString::fromUtf8(name)), nullptr) << name;
  EXPECT_EQ(Named(nodes, "Hinzufügen (1)")->role, QAccessible::Button);
  // The new computer's check box, ticked; the present one has none.
  const Node* fresh = Named(nodes, "drucker.example");
  const Node* present = Named(nodes, "nas.example");
  // Both pointers are dereferenced below, so a missing row has to end the test here.
  ASSERT_NE(fresh, nullptr);
  ASSERT_NE(present, nullptr);
  EXPECT_TRUE(fresh->state.checkable);
  EXPECT_TRUE(fresh->state.checked);
  EXPECT_FALSE(present->state.checkable);
  EXPECT_FALSE(present->state.checked);
}
