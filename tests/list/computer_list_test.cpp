// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/model/computer_list.h"
#include "list_fixture.h"
#include "net/base/errors.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using ComputerListTest = ListFixture;

// --- AddEntry --------------------------------------------------------------------

struct AddCase {
  const char* host;
  const char* description;
  const char* mac;
  // The return value expected of AddEntry, which also decides whether the list must have grown.
  bool added;
  friend void PrintTo(const AddCase& c, std::ostream* os) {
    *os << '"' << c.host << "\" \"" << c.description << "\" \"" << c.mac << '"';
  }
};

class AddEntryTest : public ListFixture, public testing::WithParamInterface<AddCase> {};

TEST_P(AddEntryTest, AddsOnlyWhenNoTextIsEmpty) {
  const AddCase& c = GetParam();
  // An entry is already there when the case runs, so an accepted one must land at position 1 and a
  // refused one must leave the count at 1.
  ASSERT_TRUE(list.AddEntry("OLD", "Old", "00-00-00-00-00-00"));
  EXPECT_EQ(list.AddEntry(c.host, c.description, c.mac), c.added);
  if (!c.added) {
    EXPECT_EQ(list.Count(), 1);
    return;
  }
  // Fatal, because the lines below read position 1.
  ASSERT_EQ(list.Count(), 2);
  const ComputerEntry& entry = list.Entry(1);
  EXPECT_EQ(entry.Caption(), c.host);
  // Only two sub-items are passed in. AddEntry itself supplies the third, a single blank rather
  // than an empty text.
  EXPECT_EQ(entry.SubItems(), (QList<QByteArray>{c.description, c.mac, " "}));
  EXPECT_EQ(entry.Mark(), CheckedMark::Unset);
}

// A single blank counts as text, so three blanks are accepted. Each refused case has exactly one
// empty argument, which shows that any one of the three is enough to refuse the entry.
INSTANTIATE_TEST_SUITE_P(Texts, AddEntryTest,
                         testing::Values(AddCase{"PC-1", "Office", "00-11-22-33-44-55", true},
                                         AddCase{"PC-1", " ", "00-11-22-33-44-55", true},
                                         AddCase{" ", " ", " ", true},
                                         AddCase{"", "Office", "00-11-22-33-44-55", false},
                                         AddCase{"PC-1", "", "00-11-22-33-44-55", false},
                                         AddCase{"PC-1", "Office", "", false}));

// --- Deferred selection ------------------------------------------------------------

TEST_F(ComputerListTest, FirstOfThreeAppendedIsSelectedAndFocusedOncePendingEventsRun) {
  // All three are appended before any event runs. Only A goes into an empty list, so only A gives
  // rise to a request, and B and C neither add one nor move it.
  for (const char* host : {"A", "B", "C"}) list.AddEntry(host, "d", "m");
  EXPECT_EQ(list.SelectedCount(), 0) << "the selection is deferred";
  ProcessEvents();
  EXPECT_EQ(list.SelectedPositions(), QList<int>{0});
  EXPECT_EQ(CurrentRow(), 0);
}

TEST_F(ComputerListTest, AppendingToANonEmptyListSelectsNothing) {
  // The final count of 0 also relies on Fill leaving no request of its own pending.
  Fill(1);
  list.AddEntry("B", "d", "m");
  ProcessEvents();
  EXPECT_EQ(list.SelectedCount(), 0);
}

TEST_F(ComputerListTest, ReplacedEntriesThenClearedSelectionStillSelectFirstEntry) {
  // The entries carry two, one and no missing sub-items of the usual three, so the request must
  // not depend on complete entries. ClearSelection then runs while the request is still pending
  // and must not cancel it.
  list.ReplaceEntries({MakeEntry("A", {"d"}), MakeEntry("B", {}), MakeEntry("C", {"d", "m", "s"})});
  list.ClearSelection();
  ProcessEvents();
  EXPECT_EQ(list.SelectedPositions(), QList<int>{0});
  EXPECT_EQ(CurrentRow(), 0);
}

TEST_F(ComputerListTest, RequestSelectsInAdditionToEntriesSelectedMeanwhile) {
  for (const char* host : {"A", "B", "C"}) list.AddEntry(host, "d", "m");
  // Selected before the request is carried out. The request must add entry 0 to this selection
  // instead of replacing it, yet it does take the focus.
  Select({2});
  ProcessEvents();
  EXPECT_EQ(list.SelectedPositions(), (QList<int>{0, 2}));
  EXPECT_EQ(CurrentRow(), 0);
}

TEST_F(ComputerListTest, RequestForADeletedEntryIsDropped) {
  for (const char* host : {"A", "B", "C"}) list.AddEntry(host, "d", "m");  // request for A
  Select({0, 2});
  // The request belongs to the entry, not to its position: if it merely remembered position 0, it
  // would now select B. Deleting two entries selects nothing by itself, so the count of 0 below
  // can only mean that the request was dropped.
  list.DeleteSelectedEntries();  // A and C go; B is now at position 0
  ProcessEvents();
  EXPECT_EQ(Captions(), QList<QByteArray>{"B"});
  EXPECT_EQ(list.SelectedCount(), 0);
  EXPECT_EQ(CurrentRow(), -1);
}

TEST_F(ComputerListTest, FocusEnteringAnUnselectedListSelectsFirstEntryLater) {
  Fill(3);
  list.FocusEntered();
  EXPECT_EQ(list.SelectedCount(), 0);
  ProcessEvents();
  EXPECT_EQ(list.SelectedPositions(), QList<int>{0});
  EXPECT_EQ(CurrentRow(), 0);
}

TEST_F(ComputerListTest, FocusEnteringASelectionOrAnEmptyListQueuesNothing) {
  // The list is still empty here, so there is no first entry to ask for.
  list.FocusEntered();
  ProcessEvents();
  EXPECT_EQ(list.SelectedCount(), 0);

  Fill(3);
  Select({2});
  SetCurrent(2);
  list.FocusEntered();
  list.ClearSelection();  // a request, had one been queued, would now select entry 0
  ProcessEvents();
  EXPECT_EQ(list.SelectedCount(), 0);
  EXPECT_EQ(CurrentRow(), 2);
}

// --- Deleting the selection -----------------------------------------------------

struct DeleteCase {
  const char* name;
  int count;
  std::vector<int> selected;
  int current;  // -1: no focus
  QList<QByteArray> remaining;
  // What the deletion itself must leave selected. No events are processed before the check, so
  // this selection is immediate, unlike the deferred one.
  QList<QByteArray> selectedAfter;
  QByteArray currentAfter;  // empty: no focus
  friend void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }
};

class DeleteSelectedTest : public ListFixture, public testing::WithParamInterface<DeleteCase> {};

// Deleting exactly one entry selects the one before it, or the new first entry if position 0 was
// deleted. Deleting several, or none, leaves nothing selected. The focus stays with its entry even
// when that entry moves up. In MiddleOfFive, PC-2 at position 2 goes, PC-1 at position 1 becomes
// selected, and the focused PC-4 moves from position 4 to 3.
TEST_P(DeleteSelectedTest, DeletesAndSelectsAsTheRulesSay) {
  const DeleteCase& c = GetParam();
  Fill(c.count);
  // Selected one at a time, since Select adds to what is already selected.
  for (int p : c.selected) Select({p});
  if (c.current >= 0) SetCurrent(c.current);

  list.DeleteSelectedEntries();

  EXPECT_EQ(Captions(), c.remaining);
  EXPECT_EQ(SelectedCaptions(), c.selectedAfter);
  const int current = CurrentRow();
  // Without a focus the row is -1, which must not reach Entry. The null view used instead compares
  // equal to the empty currentAfter.
  EXPECT_EQ(current >= 0 ? list.Entry(current).Caption() : QByteArrayView(), c.currentAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteSelectedTest,
    testing::Values(
        DeleteCase{"MiddleOfFive", 5, {2}, 4, {"PC-0", "PC-1", "PC-3", "PC-4"}, {"PC-1"}, "PC-4"},
        DeleteCase{"FirstOfFive", 5, {0}, 3, {"PC-1", "PC-2", "PC-3", "PC-4"}, {"PC-1"}, "PC-3"},
        DeleteCase{"LastOfFive", 5, {4}, 0, {"PC-0", "PC-1", "PC-2", "PC-3"}, {"PC-3"}, "PC-0"},
        DeleteCase{"OnlyEntry", 1, {0}, 0, {}, {}, ""},
        DeleteCase{"TwoApart", 5, {1, 3}, 0, {"PC-0", "PC-2", "PC-4"}, {}, "PC-0"},
        DeleteCase{"RunAndSingle", 6, {0, 1, 2, 5}, 4, {"PC-3", "PC-4"}, {}, "PC-4"},
        DeleteCase{"All", 3, {0, 1, 2}, -1, {}, {}, ""},
        DeleteCase{"NothingSelected", 3, {}, 1, {"PC-0", "PC-1", "PC-2"}, {}, "PC-1"}),
    [](const testing::TestParamInfo<DeleteCase>& info) { return info.param.name; });

TEST_F(ComputerListTest, FirstSelectedIsTheLowestSelectedPosition) {
  Fill(5);
  EXPECT_EQ(list.FirstSelected(), -1);
  // The higher position is selected first, so an answer based on the order of selecting would give
  // 4.
  Select({4});
  Select({2});
  EXPECT_EQ(list.FirstSelected(), 2);
  EXPECT_EQ(list.SelectedCount(), 2);
  EXPECT_TRUE(list.IsSelected(4));
  EXPECT_FALSE(list.IsSelected(3));
  EXPECT_FALSE(list.IsSelected(5)) << "a position past the end is not selected";
}

TEST_F(ComputerListTest, ClearSelectionKeepsTheFocus) {
  Fill(3);
  Select({0, 1});
  SetCurrent(1);
  list.ClearSelection();
  EXPECT_EQ(list.SelectedCount(), 0);
  EXPECT_EQ(CurrentRow(), 1);
}

// --- Texts and the index error ------------------------------------------------------

TEST_F(ComputerListTest, MissingSubItemOrPositionFailsWithTheNumberAskedFor) {
  // With a single sub-item, k = 0 is the only valid index and k = 1 is already one too many.
  list.ReplaceEntries({MakeEntry("PC-1", {"only a description"})});
  // The message names the number that is out of range: k in the first three cases, but the
  // position in the last, where k = 0 would give "(0)".
  const struct {
    int position, k;
    const char* message;
  } cases[] = {{0, 1, "Der Index der Liste überschreitet das Maximum (1)"},
               {0, 2, "Der Index der Liste überschreitet das Maximum (2)"},
               {0, -1, "Der Index der Liste überschreitet das Maximum (-1)"},
               {1, 0, "Der Index der Liste überschreitet das Maximum (1)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << "/" << c.k);
    try {
      list.SubItem(c.position, c.k);
      ADD_FAILURE() << "reading did not fail";
    } catch (const KelvanoError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    try {
      list.SetSubItem(c.position, c.k, "x");
      ADD_FAILURE() << "writing did not fail";
    } catch (const KelvanoError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // The failed writes must neither have changed the entry nor padded it with new sub-items.
  EXPECT_EQ(list.Entry(0), MakeEntry("PC-1", {"only a description"}));
}

TEST_F(ComputerListTest, CellsShowTheirSubItemsMissingOnesEmptyExtraOnesKept) {
  // Entries hold single-byte text, in which \xfc is ü, and the cells show it decoded. Column 0 is
  // the caption and column n shows sub-item n - 1, so column 3 of the second row shows "c".
  list.ReplaceEntries({MakeEntry("PC-1", {"B\xfcro"}), MakeEntry("PC-2", {"a", "b", "c", "extra", "more"})});
  auto cell = [&](int row, int column) { return list.data(list.index(row, column)).toString(); };
  EXPECT_EQ(cell(0, 0), "PC-1");
  EXPECT_EQ(cell(0, 1), QString::fromUtf8("Büro"));
  EXPECT_EQ(cell(0, 2), "");
  EXPECT_EQ(cell(0, 3), "");
  EXPECT_EQ(cell(1, 3), "c");
  EXPECT_EQ(list.Entry(1).SubItemCount(), 5);
}

TEST_F(ComputerListTest, SetSubItemReplacesTheTextAndShowsIt) {
  Fill(2);
  list.SetSubItem(1, 2, "12 ms (An)");
  EXPECT_EQ(list.SubItem(1, 2), "12 ms (An)");
  EXPECT_EQ(list.data(list.index(1, 3)).toString(), "12 ms (An)");
}

// --- Checked marks -------------------------------------------------------------------

struct MarkCase {
  CheckedMark mark;
  bool checkboxes;
  bool reported;
  QVariant shown;  // CheckStateRole of column 0; invalid while no boxes are shown
  friend void PrintTo(const MarkCase& c, std::ostream* os) {
    *os << "mark " << static_cast<int>(c.mark) << (c.checkboxes ? ", boxes shown" : ", boxes hidden");
  }
};

class CheckedMarkTest : public ListFixture, public testing::WithParamInterface<MarkCase> {};

TEST_P(CheckedMarkTest, ReportsAndShowsTheMark) {
  const MarkCase& c = GetParam();
  list.ReplaceEntries({MakeEntry("PC", {}, c.mark)});
  list.SetCheckboxes(c.checkboxes);
  EXPECT_EQ(list.IsChecked(0), c.reported);
  EXPECT_EQ(list.data(list.index(0, 0), Qt::CheckStateRole), c.shown);
  EXPECT_EQ(bool(list.flags(list.index(0, 0)) & Qt::ItemIsUserCheckable), c.checkboxes);
}

// An unset mark depends on the boxes: it reports checked while they are hidden and unchecked while
// they are shown. A mark that was set reports its own value either way.
INSTANTIATE_TEST_SUITE_P(
    Marks, CheckedMarkTest,
    testing::Values(MarkCase{CheckedMark::Unset, false, true, {}},
                    MarkCase{CheckedMark::Checked, false, true, {}},
                    MarkCase{CheckedMark::Unchecked, false, false, {}},
                    MarkCase{CheckedMark::Unset, true, false, QVariant(Qt::Unchecked)},
                    MarkCase{CheckedMark::Checked, true, true, QVariant(Qt::Checked)},
                    MarkCase{CheckedMark::Unchecked, true, false, QVariant(Qt::Unchecked)}));

TEST_F(ComputerListTest, CheckBoxTogglesTheMarkOnlyWhileShown) {
  list.ReplaceEntries({MakeEntry("PC", {})});
  // Unchecked is used because a write that slipped through would turn the mark from Unset to
  // Unchecked and be noticed below.
  EXPECT_FALSE(list.setData(list.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(list.Entry(0).Mark(), CheckedMark::Unset);

  list.SetCheckboxes(true);
  EXPECT_TRUE(list.setData(list.index(0, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(list.Entry(0).Mark(), CheckedMark::Checked);
  EXPECT_TRUE(list.setData(list.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(list.Entry(0).Mark(), CheckedMark::Unchecked);
  list.SetCheckboxes(false);
  // An unset mark would report true again with the boxes hidden, so false proves that Unchecked
  // outlived hiding them.
  EXPECT_FALSE(list.IsChecked(0)) << "a set mark reports its value";
}

// --- Change reports -----------------------------------------------------------------

TEST_F(ComputerListTest, ChangedFollowsSelectionFocusAndTexts) {
  Fill(3);
  // Attached after Fill so that its reports are not counted. The counts below are cumulative.
  QSignalSpy changed(&list, &ComputerList::Changed);
  Select({1});
  EXPECT_EQ(changed.count(), 1) << "selection";
  SetCurrent(2);
  EXPECT_EQ(changed.count(), 2) << "focus";
  list.SetSubItem(0, 2, "NA (Aus)");
  EXPECT_EQ(changed.count(), 3) << "text";
  list.ClearSelection();
  EXPECT_EQ(changed.count(), 4) << "ClearSelection";
  // Queues a request only because the selection was just cleared. Carrying it out selects entry 0
  // and moves the focus there from 2, which together must give one report.
  list.FocusEntered();
  ProcessEvents();
  EXPECT_EQ(changed.count(), 5) << "deferred selection, reported once";
}

TEST_F(ComputerListTest, ChangedComesOnceAfterAnOperationWithTheListConsistent) {
  Fill(5);
  Select({1, 3});
  SetCurrent(3);
  std::vector<std::pair<int, int>> seen;  // count and first selected, as a listener reads them
  QObject::connect(&list, &ComputerList::Changed, &list, [&] {
    seen.emplace_back(list.Count(), list.FirstSelected());
    // Reads through the reported position while the signal is being delivered. A stale position
    // past the end would throw here.
    if (list.FirstSelected() >= 0) list.SubItem(list.FirstSelected(), 2);
  });
  list.DeleteSelectedEntries();
  // Five entries less positions 1 and 3 leave three, with nothing selected after a multiple
  // deletion.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{3, -1}}));

  seen.clear();
  Select({2});
  // Select reports a change too, and only the deletion's report is wanted.
  seen.clear();
  list.DeleteSelectedEntries();
  // Position 2 of three goes, so two remain and position 1 is already selected when the report
  // arrives.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 1}}));

  seen.clear();
  list.ReplaceEntries({MakeEntry("A", {"d", "m", " "})});
  // The first entry's selection is still pending at this point, hence -1.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, -1}}));
}

TEST_F(ComputerListTest, ReplacingWithManyEntriesInsertsThemAtOnce) {
  QList<ComputerEntry> entries;
  for (int i = 0; i < 100000; ++i) entries.append(MakeEntry("PC-" + QByteArray::number(i), {"d", "m", " "}));
  QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
  list.ReplaceEntries(entries);
  // One signal must cover the whole range. Inserting row by row would send 100000 of them and make
  // views update each time.
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(list.Count(), 100000);
  EXPECT_EQ(list.Entry(99999).Caption(), "PC-99999");
}

}  // namespace
