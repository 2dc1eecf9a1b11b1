// SPDX-License-Identifier: GPL-3.0-or-later
// The list view hands the user's list gestures to the list: the focus
// arriving, header clicks and Ctrl+C.
#include "list/model/computer_list.h"
#include "window/ComputerListView.h"
#include "window/MessageBoxes.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The constructor gives these to the list, and kHeaderLine has to spell the same four in the same
// order, because a copy starts with them. If the list gained a column, its caption here would be
// an empty string.
const std::array<QString, ComputerList::kColumnCount> kGermanCaptions = {"Computer", "Beschreibung", "MAC-Adresse",
                                                                         "Ping"};
// A tab follows each caption, the last one too, whereas an entry's row ends with its status and no
// tab.
const QString kHeaderLine = "Computer\tBeschreibung\tMAC-Adresse\tPing\t\r\n";
// Put into the clipboard before a gesture, so that a test can tell "nothing was copied" from a
// copy of any kind; an empty list copies a header line as well.
const QString kClipboardUntouched = "untouched";

// The view is built on the list, so the list is declared before it and destroyed after it.
class ListViewTest : public testing::Test {
protected:
  ListViewTest() : view(list) {
    list.SetColumnCaptions(kGermanCaptions);
    view.resize(425, 209);
    view.show();
    QApplication::clipboard()->setText(kClipboardUntouched);
  }

  // Appends entries and lets the deferred selection of the first one run,
  // then clears the selection: a list as the main window has it after start.
  void Fill(std::initializer_list<const char*> hosts) {
    for (const char* host : hosts) list.AddEntry(host, QByteArray("Desc ") + host, "00-11-22-33-44-55");
    // The events have to run before the selection is cleared: the other way round, the pending
    // selection of the first entry would land in the middle of the test.
    QApplication::processEvents();
    list.ClearSelection();
  }

  // Adds the row to what is selected, so two calls select two entries. The current index stays
  // where it was.
  void Select(int position) {
    list.selectionModel()->select(list.index(position, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  QList<QByteArray> Hosts() const {
    QList<QByteArray> hosts;
    for (const ComputerEntry& entry : list.Entries()) hosts.append(entry.Caption().toByteArray());
    return hosts;
  }

  // Clicks five pixels inside the section, as a press on the border between two sections can start
  // a resize instead. With the widths 100, 120 and 130 before it, column 3 starts at 350 and is
  // clicked at 355, inside the view's 425.
  void ClickHeader(int column) {
    QHeaderView* header = view.header();
    const QPoint inside(header->sectionViewportPosition(column) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, inside);
  }

  QString Clipboard() const { return QApplication::clipboard()->text(); }

  MessageBoxRecorder boxes;
  ComputerList list;
  ComputerListView view;
};

TEST_F(ListViewTest, ShowsTheListWithItsOwnSelectionAsAReport) {
  EXPECT_EQ(view.model(), &list);
  // Both share one selection model, so what a test selects through the list is what the view shows
  // and copies.
  EXPECT_EQ(view.selectionModel(), list.selectionModel());
  EXPECT_FALSE(view.rootIsDecorated());
  EXPECT_TRUE(view.uniformRowHeights());
  EXPECT_EQ(view.selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(view.selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(view.editTriggers(), QAbstractItemView::NoEditTriggers);
  // Qt's own sorting stays off, and with it the sort indicator, so the header has to be made
  // clickable separately for its clicks to sort.
  EXPECT_FALSE(view.isSortingEnabled());
  EXPECT_FALSE(view.header()->isSortIndicatorShown());
  EXPECT_TRUE(view.header()->sectionsClickable());
  EXPECT_EQ(view.header()->model()->headerData(1, Qt::Horizontal).toString(), "Beschreibung");
}

TEST_F(ListViewTest, KeepsItsColumnWidthsWhenTheListIsReplaced) {
  const int widths[] = {100, 120, 130, 70};
  for (int column = 0; column < 4; ++column) EXPECT_EQ(view.columnWidth(column), widths[column]);

  // A width set by hand does not survive: column 0 goes from 33 back to 100, which shows that the
  // replacement sets the widths again and does not just leave them alone.
  view.setColumnWidth(0, 33);
  list.ReplaceEntries({ComputerEntry{"PC-1", {"a", "b", "c"}, CheckedMark::Unset}});
  for (int column = 0; column < 4; ++column) EXPECT_EQ(view.columnWidth(column), widths[column]) << column;
}

// The list selects its first entry when the focus arrives by keyboard
// navigation or window activation, not when a click or a closing menu brings
// it (a click selects by itself).
TEST_F(ListViewTest, FocusArrivingByNavigationSelectsTheFirstEntry) {
  struct Case {
    Qt::FocusReason reason;
    bool selects;
  };
  for (const Case& c : {Case{Qt::TabFocusReason, true}, Case{Qt::BacktabFocusReason, true},
                        Case{Qt::ActiveWindowFocusReason, true}, Case{Qt::ShortcutFocusReason, true},
                        Case{Qt::OtherFocusReason, true}, Case{Qt::MouseFocusReason, false},
                        Case{Qt::PopupFocusReason, false}, Case{Qt::MenuBarFocusReason, false}}) {
    SCOPED_TRACE(c.reason);
    // A fresh list for each reason, so that the selection made by one case cannot decide the next.
    list.Clear();
    Fill({"PC-1", "PC-2", "PC-3"});
    ASSERT_EQ(list.SelectedCount(), 0);

    // Sent straight to the view, so the reason is exactly the one in the table, whatever the
    // platform would report for a real change of focus.
    QFocusEvent focusIn(QEvent::FocusIn, c.reason);
    QApplication::sendEvent(&view, &focusIn);
    EXPECT_EQ(list.SelectedCount(), 0) << "the selection waits for pending events";
    QApplication::processEvents();

    EXPECT_EQ(list.IsSelected(0), c.selects);
    EXPECT_EQ(list.SelectedCount(), c.selects ? 1 : 0);
    if (c.selects) {
      EXPECT_EQ(view.currentIndex().row(), 0);
    }
  }
}

TEST_F(ListViewTest, TabbingIntoTheListSelectsTheFirstEntry) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* edit = new QLineEdit;
  layout->addWidget(edit);
  // The layout makes the view a child of the local window, although it is a member of the fixture;
  // the end of the test takes it out again.
  layout->addWidget(&view);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Filled after the activation and left without a selection, so that the selection found below
  // comes from the Tab key.
  Fill({"PC-1", "PC-2"});
  edit->setFocus();

  QTest::keyClick(edit, Qt::Key_Tab);
  ASSERT_TRUE(view.hasFocus());
  QApplication::processEvents();
  EXPECT_TRUE(list.IsSelected(0));
  EXPECT_EQ(list.SelectedCount(), 1);
  // A widget deletes its children when it is destroyed, and the view was not made with new. It has
  // to leave the window before the window goes out of scope.
  layout->removeWidget(&view);
  view.setParent(nullptr);
}

TEST_F(ListViewTest, FocusOnAListWithASelectionChangesNothing) {
  Fill({"PC-1", "PC-2", "PC-3"});
  Select(2);
  // Tab is a reason that selects the first entry when nothing is selected, so here it is the
  // selection on entry 2 alone that holds it back.
  QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(&view, &focusIn);
  QApplication::processEvents();
  EXPECT_EQ(list.SelectedCount(), 1);
  EXPECT_TRUE(list.IsSelected(2));
}

TEST_F(ListViewTest, CtrlCCopiesTheListWhateverShiftAndAltDo) {
  // The list holds the ü as the single byte FC; the clipboard has to give it back as the Unicode
  // letter.
  list.AddEntry("PC-1", "B\xfcro 2", "00-11-22-33-44-55");
  QApplication::processEvents();
  list.ClearSelection();
  const QString expected = kHeaderLine + QString::fromUtf8("PC-1\tBüro 2\t00-11-22-33-44-55\t \r\n");

  for (Qt::KeyboardModifiers modifiers :
       {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier,
        Qt::ControlModifier | Qt::AltModifier, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier}) {
    SCOPED_TRACE(modifiers.toInt());
    // Reset for each combination, or the text left by the one before would pass for a new copy.
    QApplication::clipboard()->setText(kClipboardUntouched);
    QTest::keyClick(&view, Qt::Key_C, modifiers);
    EXPECT_EQ(Clipboard(), expected);
  }
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(ListViewTest, TheCopyHappensWhenCIsReleasedWithCtrlHeld) {
  Fill({"PC-1"});
  QTest::keyPress(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), kClipboardUntouched) << "the press alone copies nothing, not even one cell";
  QTest::keyRelease(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), kHeaderLine + "PC-1\tDesc PC-1\t00-11-22-33-44-55\t \r\n");

  QApplication::clipboard()->setText(kClipboardUntouched);
  // The modifiers of the release decide: Ctrl was down for the press, but is gone when C comes up.
  QTest::keyPress(&view, Qt::Key_C, Qt::ControlModifier);
  QTest::keyRelease(&view, Qt::Key_C, Qt::NoModifier);
  EXPECT_EQ(Clipboard(), kClipboardUntouched) << "Ctrl let go before C";

  QTest::keyClick(&view, Qt::Key_C);
  QTest::keyClick(&view, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), kClipboardUntouched);
}

TEST_F(ListViewTest, CtrlCCopiesTheSelectedEntriesInListOrder) {
  Fill({"PC-1", "PC-2", "PC-3"});
  // Selected in the order 2, 0 but copied as PC-1, PC-3: the position in the list counts. PC-2 is
  // left out, while without a selection the whole list is copied.
  Select(2);
  Select(0);
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), kHeaderLine +
                             "PC-1\tDesc PC-1\t00-11-22-33-44-55\t \r\n"
                             "PC-3\tDesc PC-3\t00-11-22-33-44-55\t \r\n");
}

TEST_F(ListViewTest, CtrlCOnAnEmptyListCopiesTheHeaderLine) {
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), kHeaderLine);
}

TEST_F(ListViewTest, HeaderClicksSortAscendingThenDescendingAndTheSelectionFollows) {
  Fill({"PC-2", "PC-10", "PC-1"});
  Select(1);  // PC-10
  // NoUpdate moves the current entry and leaves the selection alone, so the two can be followed
  // separately: PC-10 is selected, PC-2 is current.
  list.selectionModel()->setCurrentIndex(list.index(0, 0), QItemSelectionModel::NoUpdate);  // PC-2

  // The captions sort as text, so PC-10 comes before PC-2. The selected PC-10 is in the middle
  // both ways; the current PC-2 goes from row 0 to 2 and back.
  ClickHeader(0);
  EXPECT_EQ(Hosts(), (QList<QByteArray>{"PC-1", "PC-10", "PC-2"}));
  EXPECT_TRUE(list.IsSelected(1));
  EXPECT_EQ(list.SelectedCount(), 1);
  EXPECT_EQ(view.currentIndex().row(), 2);

  ClickHeader(0);
  EXPECT_EQ(Hosts(), (QList<QByteArray>{"PC-2", "PC-10", "PC-1"}));
  EXPECT_TRUE(list.IsSelected(1));
  EXPECT_EQ(view.currentIndex().row(), 0);

  ClickHeader(0);
  EXPECT_EQ(Hosts(), (QList<QByteArray>{"PC-1", "PC-10", "PC-2"}));
  EXPECT_FALSE(view.header()->isSortIndicatorShown());
}

// A quick second click reaches the header as a double click, with or
// without a press before it depending on the platform; either way it is one
// more click.
TEST_F(ListViewTest, AQuickSecondClickOnAHeaderCountsOnce) {
  Fill({"PC-2", "PC-10", "PC-1"});
  QWidget* headerArea = view.header()->viewport();
  const QPoint inside(view.header()->sectionViewportPosition(0) + 5, view.header()->height() / 2);
  const auto send = [&](QEvent::Type type) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, inside, headerArea->mapToGlobal(inside), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(headerArea, &event);
  };

  ClickHeader(0);
  EXPECT_EQ(Hosts(), (QList<QByteArray>{"PC-1", "PC-10", "PC-2"}));
  // First a double click without a press, which turns ascending into descending, then one with a
  // press before it, which turns it back. Were the press counted as well, the second round would
  // end in descending order again.
  send(QEvent::MouseButtonDblClick);
  send(QEvent::MouseButtonRelease);
  EXPECT_EQ(Hosts(), (QList<QByteArray>{"PC-2", "PC-10", "PC-1"}));
  send(QEvent::MouseButtonPress);
  send(QEvent::MouseButtonDblClick);
  send(QEvent::MouseButtonRelease);
  EXPECT_EQ(Hosts(), (QList<QByteArray>{"PC-1", "PC-10", "PC-2"}));
}

TEST_F(ListViewTest, AClickOnAnotherHeaderSortsByThatColumn) {
  list.AddEntry("A", "x", "00-11-22-33-44-55");
  list.AddEntry("B", "x", "00-11-22-33-44-55");
  // Text 2 after the caption is column 3, the status. "3 ms (An)" sorts before "NA (Aus)", so B
  // comes first.
  list.SetSubItem(0, 2, "NA (Aus)");
  list.SetSubItem(1, 2, "3 ms (An)");
  ClickHeader(3);
  EXPECT_EQ(Hosts(), (QList<QByteArray>{"B", "A"}));
  // A new column starts ascending; carrying on with the other column's direction would have left B
  // before A.
  ClickHeader(0);
  EXPECT_EQ(Hosts(), (QList<QByteArray>{"A", "B"}));
}

}  // namespace
