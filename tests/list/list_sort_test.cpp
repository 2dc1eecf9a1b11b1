// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/model/list_sort.h"

#include "list_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>

namespace {

// --- NumericPrefixLength ---------------------------------------------------------

TEST(NumericPrefixLength, MeasuresTheLeadingNumber) {
  // The number is digits with at most one separator, a point or a comma. A second separator ends
  // it: 1.2.3 gives 3. A separator that is the text's last character is left out, so "12." gives 2
  // and a lone point 0, while one followed by anything counts, so 1.x gives 2 and .x gives 1.
  // Blanks and signs are not skipped, hence the 0 for a text that starts with one.
  const struct {
    const char* text;
    int length;
  } cases[] = {
      {"12 ms (An)", 2}, {"1.5x", 3}, {"1.2.3", 3}, {"12.", 2}, {".5", 2}, {"PC-1", 0},
      {"00-11-22-33-44-55", 2}, {"NA (Aus)", 0},
      // beyond the table: what the rules give for the less common shapes
      {"", 0}, {"7", 1}, {"1,5", 3}, {"1.x", 2}, {"1.,5", 2}, {".", 0}, {",,", 1}, {".x", 1}, {" 12", 0}, {"-3", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(NumericPrefixLength(c.text), c.length) << '"' << c.text << '"';
}

// --- TextIsGreater ---------------------------------------------------------------------

struct GreaterCase {
  const char* a;
  const char* b;
  char separator;
  bool greater;
  friend void PrintTo(const GreaterCase& c, std::ostream* os) {
    *os << '"' << c.a << "\" > \"" << c.b << "\" with '" << (c.separator ? c.separator : '-') << "'";
  }
};

class TextIsGreaterTest : public testing::TestWithParam<GreaterCase> {};

// The comparison is strict, so two texts count as equal only when both orders give false; that is
// why some pairs stand in the tables twice with their sides swapped.
TEST_P(TextIsGreaterTest, Compares) {
  const GreaterCase& c = GetParam();
  EXPECT_EQ(TextIsGreater(c.a, c.b, c.separator), c.greater);
}

// A text whose bytes are all 32 or less is blank: blanks equal each other, the empty text
// included, and come before the rest. The whole text counts, so 01 followed by x is not blank and
// beats two spaces, although 01 is the smaller byte.
INSTANTIATE_TEST_SUITE_P(
    Blank, TextIsGreaterTest,
    testing::Values(GreaterCase{" ", "a", '.', false}, GreaterCase{"a", " ", '.', true},
                    GreaterCase{"", " ", '.', false}, GreaterCase{" ", "", '.', false},
                    GreaterCase{"\x1f\x20", "", '.', false},  // every byte up to 32 is blank
                    GreaterCase{"!", "  ", '.', true},        // 33 is not
                    GreaterCase{"1", "\t", '.', true},
                    GreaterCase{"\x01x", "  ", '.', true}));  // not blank, though its bytes sort lower

INSTANTIATE_TEST_SUITE_P(
    Numbers, TextIsGreaterTest,
    testing::Values(GreaterCase{"12 ms (An)", "3 ms (An)", ',', true},
                    GreaterCase{"3 ms (An)", "12 ms (An)", ',', false},
                    GreaterCase{"12", "12.0", '.', false}, GreaterCase{"12.0", "12", '.', false},
                    GreaterCase{"10,5", "9,75", ',', true},   // 10.5 > 9.75
                    GreaterCase{"10,5", "9,75", '.', false},  // no conversion: "1" < "9"
                    GreaterCase{"9.1.1.1", "10.0.0.5", '.', false}, GreaterCase{"10.0.0.5", "9.1.1.1", '.', true},
                    GreaterCase{"9.1.1.1", "10.0.0.5", ',', true}, GreaterCase{"10.0.0.5", "9.1.1.1", ',', false},
                    GreaterCase{".5", "0.25", '.', true}, GreaterCase{"1.x", "1.5", '.', false},
                    GreaterCase{"2", "10", 0, false}));  // no separator needed: whole numbers convert anywhere

// The two MAC pairs are settled by value: both prefixes are 00, so the texts are equal and the
// differing rest is ignored. FC against z would fail with signed bytes, as FC would then be
// negative.
INSTANTIATE_TEST_SUITE_P(
    Bytes, TextIsGreaterTest,
    testing::Values(GreaterCase{"PC-10", "PC-1", '.', true}, GreaterCase{"PC-1", "PC-10", '.', false},
                    GreaterCase{"PC-2", "PC-10", '.', true}, GreaterCase{"ab", "ab", '.', false},
                    GreaterCase{"\xfc", "z", '.', true},  // unsigned bytes: FC after 7A
                    GreaterCase{"12", "abc", '.', false},  // one prefix only: bytes
                    GreaterCase{"a ", "a", '.', true}, GreaterCase{"Fehler", "3 ms (An)", '.', true},
                    GreaterCase{"00-11-22-33-44-55", "00-AA-BB-CC-DD-EE", '.', false},
                    GreaterCase{"00-AA-BB-CC-DD-EE", "00-11-22-33-44-55", '.', false}));

TEST(TextIsGreater, UsesTheDefaultLocalesDecimalSeparator) {
  {
    // Without a third argument the separator comes from the default locale. Each scope sits in a
    // block of its own so that its destructor puts German back before the next one starts.
    LocaleScope english(QLocale::English);
    EXPECT_FALSE(TextIsGreater("9.1.1.1", "10.0.0.5"));
    EXPECT_TRUE(TextIsGreater("9,5", "10"));  // "9,5" does not convert: bytes, "9" > "1"
  }
  {
    LocaleScope german(QLocale::German);
    EXPECT_TRUE(TextIsGreater("9.1.1.1", "10.0.0.5"));
    EXPECT_FALSE(TextIsGreater("9,5", "10"));  // 9.5 < 10
  }
}

// --- Sorting the list -------------------------------------------------------------------

class ListSortTest : public ListFixture {
protected:
  // Entries named E0, E1, ... whose sub-item `k` is the given text.
  void FillColumn(int k, std::initializer_list<const char*> texts) {
    QList<ComputerEntry> entries;
    int i = 0;
    for (const char* text : texts) {
      QList<QByteArray> subItems{"d", "m", " "};
      // k counts from 0 among the three sub-items, so it belongs to column k + 1 of the list;
      // column 0 is the caption. It must be 0, 1 or 2, as operator[] does not grow the list.
      subItems[k] = text;
      entries.append(MakeEntry("E" + QByteArray::number(i++), subItems));
    }
    list.ReplaceEntries(entries);
    ProcessEvents();
    list.ClearSelection();
  }
};

TEST_F(ListSortTest, StatusColumnAlternatesAscendingAndDescending) {
  FillColumn(2, {" ", "NA (Aus)", "12 ms (An)", "3 ms (An)", "Fehler"});
  // The blank comes first, then 3 before 12 by value, then Fehler before NA by bytes. No two texts
  // are equal, which is why the descending order is the exact reverse.
  const QList<QByteArray> ascending{"E0", "E3", "E2", "E4", "E1"};
  QList<QByteArray> descending = ascending;
  std::reverse(descending.begin(), descending.end());

  list.SortByColumn(3);
  EXPECT_EQ(Captions(), ascending);
  EXPECT_EQ(list.LastSortedColumn(), 3);
  list.SortByColumn(3);
  EXPECT_EQ(Captions(), descending);
  // Sorting the same column again goes down and then forgets the column, which makes the third
  // call start upwards again.
  EXPECT_EQ(list.LastSortedColumn(), ComputerList::kNoColumn);
  list.SortByColumn(3);
  EXPECT_EQ(Captions(), ascending);
}

TEST_F(ListSortTest, AnotherColumnSortsAscendingFirst) {
  list.ReplaceEntries({MakeEntry("B", {"2"}), MakeEntry("A", {"1"}), MakeEntry("C", {"3"})});
  list.SortByColumn(0);
  list.SortByColumn(1);
  EXPECT_EQ(Captions(), (QList<QByteArray>{"A", "B", "C"}));
  EXPECT_EQ(list.LastSortedColumn(), 1);
  // Column 1 came in between, so this sorts upwards; had column 0 still been remembered, the
  // result would be C, B, A.
  list.SortByColumn(0);
  EXPECT_EQ(Captions(), (QList<QByteArray>{"A", "B", "C"}));
  EXPECT_EQ(list.LastSortedColumn(), 0);
}

TEST_F(ListSortTest, HostNamesWithoutNumericPrefixSortAsBytes) {
  list.ReplaceEntries({MakeEntry("PC-2", {}), MakeEntry("PC-10", {}), MakeEntry("PC-1", {})});
  list.SortByColumn(0);
  EXPECT_EQ(Captions(), (QList<QByteArray>{"PC-1", "PC-10", "PC-2"}));
}

TEST_F(ListSortTest, MacTextsWithTheSamePrefixAreEqualAndKeepTheirOrder) {
  const ComputerEntry a = MakeEntry("A", {"d", "00-AA-BB-CC-DD-EE"});
  const ComputerEntry b = MakeEntry("B", {"d", "00-11-22-33-44-55"});
  EXPECT_EQ(CompareEntries(a, b, 2, ','), 0);
  list.ReplaceEntries({a, b});
  list.SortByColumn(2);
  EXPECT_EQ(Captions(), (QList<QByteArray>{"A", "B"}));
  // Descending is no plain reversal of the list: equal entries keep their order both ways, so A
  // stays first.
  list.SortByColumn(2);
  EXPECT_EQ(Captions(), (QList<QByteArray>{"A", "B"}));
}

TEST_F(ListSortTest, AddressesSortByTheLocalesDecimalSeparator) {
  const QList<ComputerEntry> entries{MakeEntry("10.0.0.5", {}), MakeEntry("9.1.1.1", {})};
  {
    LocaleScope english(QLocale::English);
    list.ReplaceEntries(entries);
    list.SortByColumn(0);
    EXPECT_EQ(Captions(), (QList<QByteArray>{"9.1.1.1", "10.0.0.5"}));
  }
  {
    LocaleScope german(QLocale::German);
    list.ReplaceEntries({entries[1], entries[0]});
    // Neither entry has this sub-item, so they count as equal and stay in the order given.
    list.SortByColumn(1);  // forget column 0
    list.SortByColumn(0);
    EXPECT_EQ(Captions(), (QList<QByteArray>{"10.0.0.5", "9.1.1.1"}));
  }
}

TEST_F(ListSortTest, EntryWithoutTheSubItemSortsFirst) {
  list.ReplaceEntries({MakeEntry("HasMac", {"d", "00-11-22-33-44-55"}), MakeEntry("BlankMac", {"d", " "}),
                       MakeEntry("NoMac", {"d"}), MakeEntry("NoSubItems", {})});
  list.SortByColumn(2);
  // A missing sub-item ranks below a blank one. NoMac and NoSubItems are equal, so they keep their
  // order when the sort goes down as well.
  EXPECT_EQ(Captions(), (QList<QByteArray>{"NoMac", "NoSubItems", "BlankMac", "HasMac"}));
  list.SortByColumn(2);
  EXPECT_EQ(Captions(), (QList<QByteArray>{"HasMac", "BlankMac", "NoMac", "NoSubItems"}));
}

TEST_F(ListSortTest, SelectionAndFocusStayWithTheirEntries) {
  list.ReplaceEntries({MakeEntry("PC-3", {}), MakeEntry("PC-1", {}), MakeEntry("PC-2", {})});
  ProcessEvents();
  list.ClearSelection();
  Select({0, 2});  // PC-3 and PC-2
  SetCurrent(1);   // PC-1
  list.SortByColumn(0);
  EXPECT_EQ(Captions(), (QList<QByteArray>{"PC-1", "PC-2", "PC-3"}));
  EXPECT_EQ(SelectedCaptions(), (QList<QByteArray>{"PC-2", "PC-3"}));
  EXPECT_EQ(list.Entry(CurrentRow()).Caption(), "PC-1");
}

TEST_F(ListSortTest, PendingSelectionRequestFollowsItsEntry) {
  // No events run before the sort, so the request for C is still open while C moves from row 0 to
  // row 2; a request kept as a row number would select A.
  for (const char* host : {"C", "A", "B"}) list.AddEntry(host, "d", "m");  // request for C
  list.SortByColumn(0);
  ProcessEvents();
  EXPECT_EQ(Captions(), (QList<QByteArray>{"A", "B", "C"}));
  EXPECT_EQ(SelectedCaptions(), QList<QByteArray>{"C"});
  EXPECT_EQ(CurrentRow(), 2);
}

// Numbers and bytes mixed are not transitive ("10x" > "9y" by value, "9y" >
// "9,5" and "9,5" > "10x" by bytes); the sort must still end with the same
// entries, in some order.
TEST_F(ListSortTest, InconsistentComparisonsStillYieldAPermutation) {
  const char* pool[] = {"10x", "9y", "9,5", "1.", ".5", "abc", " ", "", "9", "10,0", "PC-1", "\xfc"};
  std::mt19937 random(7);
  QList<ComputerEntry> entries;
  // The number after # makes each caption unique, so an entry lost or doubled by the sort cannot
  // hide behind an equal one.
  for (int i = 0; i < 2000; ++i)
    entries.append(MakeEntry(pool[random() % std::size(pool)] + QByteArray("#") + QByteArray::number(i),
                             {pool[random() % std::size(pool)]}));
  list.ReplaceEntries(entries);
  for (int column : {0, 1, 1}) list.SortByColumn(column);

  auto sortedCaptions = [](QList<QByteArray> captions) {
    std::sort(captions.begin(), captions.end());
    return captions;
  };
  QList<QByteArray> before;
  for (const ComputerEntry& entry : entries) before.append(entry.Caption().toByteArray());
  EXPECT_EQ(sortedCaptions(Captions()), sortedCaptions(before));
}

}  // namespace
