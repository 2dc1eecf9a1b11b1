// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing "MAC.ini" through the public functions, on real files:
// a table of byte fixtures with the lists they read as, a table of lists with
// the bytes they are written as, and round trips.
#include "list/file/list_file.h"
#include "list/file/list_file_writer.h"
#include "list_file_test_support.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace list_file_test;
constexpr auto kUnset = CheckedMark::Unset;
constexpr auto kChecked = CheckedMark::Checked;
constexpr auto kUnchecked = CheckedMark::Unchecked;

QByteArray Repeated(char byte, int count) { return QByteArray(count, byte); }

// A newer-format text: 2-byte length, then the bytes.
QByteArray Text(const QByteArray& bytes) {
  const auto length = static_cast<quint16>(bytes.size());
  return QByteArray(1, static_cast<char>(length & 0xFF)) + QByteArray(1, static_cast<char>(length >> 8)) + bytes;
}

struct ReadCase {
  const char* name;
  QByteArray bytes;
  QList<ComputerEntry> entries;
  bool checkboxesAfter;
  bool checkboxesBefore = false;  // the older format must leave it alone
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

const ReadCase kReadCases[] = {
    {"WorkedExample", kWorkedExample, {WorkedExampleEntry(kUnset)}, false},
    {"WorkedExampleOlderFormat", kWorkedExampleOlder, {WorkedExampleEntry(kChecked)}, false},
    {"OlderFormatKeepsShownCheckboxes", kWorkedExampleOlder, {WorkedExampleEntry(kChecked)}, true, true},
    {"EmptyList", kMarker + Hex("00"), {}, false, true},
    {"EmptyListShowingCheckboxes", kMarker + Hex("80"), {}, true},
    {"EmptyFileIsOlderFormat", {}, {}, true, true},
    {"MarkerWithoutListFlagsHidesCheckboxes", kMarker, {}, false, true},
    {"ShorterThanMarkerIsOlderFormat", "TPC" + Hex("01"), {Entry("PC", {}, kChecked)}, false},
    {"LowerCaseMarkerIsOlderFormat", "listview01" + Hex("01"), {Entry("istview01", {}, kUnchecked)}, false},
    {"ZeroByteInMarkerIsOlderFormat", "LISTVIEW0" + Hex("00") + "A" + Hex("01"),
     {Entry("ISTVIEW0", {"A"}, kUnchecked)}, false},
    {"TextCountsOneZeroAndNegative",
     kMarker + Hex("00") + Hex("01 00 01") + Text("AB") + Hex("00 00") + Hex("FF FF") + Hex("00 80") +
         Hex("01 00 00") + Text("Z"),
     {Entry("AB"), Entry(""), Entry(""), Entry(""), Entry("Z")}, false},
    {"ZeroByteEndsTextButNotItsLength", kMarker + Hex("00 02 00 00") + Text(Hex("41 42 00 43 44")) + Text("E"),
     {Entry("AB", {"E"})}, false},
    {"EmptyTexts", kMarker + Hex("00 03 00 00") + Text("") + Text("") + Text("x"), {Entry("", {"", "x"})}, false},
    {"HiddenCheckboxesLeaveMarksUnset",
     kMarker + Hex("00") + Hex("01 00 00") + Text("a") + Hex("01 00 01") + Text("b") + Hex("01 00 81") + Text("c"),
     {Entry("a"), Entry("b"), Entry("c")}, false, true},
    {"OnlyBit7OfListFlagsCounts", kMarker + Hex("7F") + Hex("01 00 01") + Text("a"), {Entry("a")}, false},
    {"ShownCheckboxesTakeBit0OfEntryFlags",
     kMarker + Hex("FF") + Hex("01 00 81") + Text("a") + Hex("01 00 80") + Text("b") + Hex("01 00 01") + Text("c") +
         Hex("01 00 FE") + Text("d"),
     {Entry("a", {}, kChecked), Entry("b", {}, kUnchecked), Entry("c", {}, kChecked), Entry("d", {}, kUnchecked)},
     true},
    {"OlderFormatCheckLetters", Hex("54 61 01 46 62 01 74 63 01 58 64 01"),
     {Entry("a", {}, kChecked), Entry("b", {}, kUnchecked), Entry("c", {}, kUnchecked), Entry("d", {}, kUnchecked)},
     false},
    {"OlderFormatSeparatorThenTerminator", "TPC" + Hex("00 01") + "Fx" + Hex("01"),
     {Entry("PC", {""}, kChecked), Entry("x", {}, kUnchecked)}, false},
    {"OlderFormatTailWithoutTerminator", Hex("54 50 43 2D 31"), {}, false},
    {"OlderFormatTailAfterLastEntry", "Ta" + Hex("00") + "b" + Hex("01") + "Tc" + Hex("00") + "d",
     {Entry("a", {"b"}, kChecked), Entry("c", {}, kChecked)}, false},
    {"OlderFormatTailAfterLastSubItem", "Ta" + Hex("00") + "b" + Hex("00") + "c",
     {Entry("a", {"b"}, kChecked)}, false},
    {"OlderFormatEmptyFirstText", Hex("01") + "Tx" + Hex("01 00") + "y" + Hex("01"),
     {Entry("", {}, kUnchecked), Entry("x", {}, kChecked), Entry("", {"y"}, kUnchecked)}, false},
    {"CutAfterSomeTexts", kWorkedExample.left(28), {Entry("PC-1", {kBuero2, "", ""})}, false},
    {"CutInsideText", kWorkedExample.left(35), {Entry("PC-1", {kBuero2, "00-11", ""})}, false},
    {"CutInsideLengthField", kMarker + Hex("00 02 00 01 41"), {Entry("", {""})}, false},
    {"CutBeforeEntryFlags", kMarker + Hex("80 01 00"), {Entry("", {}, kUnchecked)}, true},
    {"CutInsideTextCount", kWorkedExample + Hex("03"), {WorkedExampleEntry(kUnset), Entry("", {"", ""})}, false},
    {"LongestKeptText", kMarker + Hex("00 01 00 00") + Text(Repeated('x', 2049)), {Entry(Repeated('x', 2049))},
     false},
    {"LongerTextKeepsItsStartAndTheEntriesAfterIt",
     kMarker + Hex("00 02 00 00") + Text(Repeated('x', 2049) + "yz") + Text("s") + Hex("01 00 00") + Text("next"),
     {Entry(Repeated('x', 2049), {"s"}), Entry("next")}, false},
    {"NegativeLengthIsLongText",
     kMarker + Hex("00 01 00 00") + Text(Repeated('n', 32768)) + Hex("01 00 00") + Text("next") + Hex("01 00 00") +
         Text(Repeated('m', 65535)) + Hex("01 00 00") + Text("last"),
     {Entry(Repeated('n', 2049)), Entry("next"), Entry(Repeated('m', 2049)), Entry("last")}, false},
    {"ZeroByteInLongText", kMarker + Hex("00 01 00 00") + Text("ab" + Repeated('\0', 3000) + "cd") + Hex("01 00 00"),
     {Entry("ab"), Entry("")}, false},
};

class ReadListFileCases : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadListFileCases, ReplacesTheListWithTheFilesEntries) {
  const ReadCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath("MAC.ini");
  ASSERT_TRUE(WriteAll(path, c.bytes));
  ComputerList list;
  Fill(list, {Entry("stale", {"x"}, kChecked), Entry("stale 2")}, c.checkboxesBefore);

  ReadListFile(list, path);

  EXPECT_EQ(list.Entries(), c.entries);
  EXPECT_EQ(list.Checkboxes(), c.checkboxesAfter);
}

INSTANTIATE_TEST_SUITE_P(ListFile, ReadListFileCases, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct WriteCase {
  const char* name;
  QList<ComputerEntry> entries;
  bool checkboxes;
  QByteArray bytes;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

const WriteCase kWriteCases[] = {
    {"EmptyList", {}, false, Hex("4C 49 53 54 56 49 45 57 30 31 00")},
    {"EmptyListShowingCheckboxes", {}, true, kMarker + Hex("80")},
    {"WorkedExample", {WorkedExampleEntry(kUnset)}, false, kWorkedExample},
    {"HiddenCheckboxesWriteReportedMarks",
     {Entry("a", {}, kUnset), Entry("b", {}, kChecked), Entry("c", {}, kUnchecked)}, false,
     kMarker + Hex("00") + Hex("01 00 01") + Text("a") + Hex("01 00 01") + Text("b") + Hex("01 00 00") + Text("c")},
    {"ShownCheckboxesCopyBit7IntoEntryFlags",
     {Entry("a", {}, kUnset), Entry("b", {}, kChecked), Entry("c", {}, kUnchecked)}, true,
     kMarker + Hex("80") + Hex("01 00 80") + Text("a") + Hex("01 00 81") + Text("b") + Hex("01 00 80") + Text("c")},
    {"EmptyTextsAreBareLengths", {Entry("", {"", "", "", "x"})}, false,
     kMarker + Hex("00 05 00 01 00 00 00 00 00 00 00 00 01 00") + "x"},
    {"TextsBeyond65535BytesAreCut", {Entry(Repeated('c', 70000), {Repeated('s', 65535)})}, false,
     kMarker + Hex("00 02 00 01") + Text(Repeated('c', 65535)) + Text(Repeated('s', 65535))},
    {"TextsLongerThanTheReaderKeepsAreWrittenWhole", {Entry(Repeated('c', 3000))}, false,
     kMarker + Hex("00 01 00 01 B8 0B") + Repeated('c', 3000)},
};

class WriteListFileCases : public testing::TestWithParam<WriteCase> {};

// The writer takes the entries and the check-box setting alone, as
// kelvano-cli has them, and writes what a window with that list writes.
TEST_P(WriteListFileCases, WritesTheNewerFormat) {
  const WriteCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath("MAC.ini");
  ASSERT_TRUE(WriteAll(path, "previous contents, longer than some of the lists written here"));

  WriteListFile(c.entries, c.checkboxes, path);
  EXPECT_EQ(ReadAll(path).toHex(' '), c.bytes.toHex(' '));

  QBuffer device;
  device.open(QIODevice::WriteOnly);
  EXPECT_TRUE(WriteListTo(c.entries, c.checkboxes, device));
  EXPECT_EQ(device.data().toHex(' '), c.bytes.toHex(' '));

  ComputerList window;
  Fill(window, c.entries, c.checkboxes);
  for (int i = 0; i < window.Count(); ++i)
    EXPECT_EQ(ReportsChecked(c.entries[i], c.checkboxes), window.IsChecked(i)) << i;
}

INSTANTIATE_TEST_SUITE_P(ListFile, WriteListFileCases, testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ListFile, WorkedExampleReadsBackAndIsWrittenAgainByteForByte) {
  QTemporaryDir dir;
  const QString path = dir.filePath("MAC.ini");
  ComputerList made;
  ASSERT_TRUE(made.AddEntry("PC-1", kBuero2, "00-11-22-33-44-55"));
  WriteListFile(made.Entries(), made.Checkboxes(), path);
  ASSERT_EQ(ReadAll(path).size(), 50);

  ComputerList read;
  ReadListFile(read, path);
  EXPECT_EQ(read.Entries(), made.Entries());
  EXPECT_FALSE(read.Checkboxes());
  WriteListFile(read.Entries(), read.Checkboxes(), dir.filePath("again.ini"));
  EXPECT_EQ(ReadAll(dir.filePath("again.ini")), kWorkedExample);
}

TEST(ListFile, OlderFormatIsWrittenBackInTheNewerFormat) {
  QTemporaryDir dir;
  const QString path = dir.filePath("MAC.ini");
  ASSERT_TRUE(WriteAll(path, kWorkedExampleOlder));
  ComputerList list;
  ReadListFile(list, path);
  WriteListFile(list.Entries(), list.Checkboxes(), path);
  EXPECT_EQ(ReadAll(path), kWorkedExample);
}

// Deterministic variety: texts of every length class the format has (empty,
// short, exactly the longest kept), zero to five sub-items, both marks, so
// that fields fall across the reader's chunk boundaries.
QList<ComputerEntry> VariedEntries(int count, bool marks) {
  QList<ComputerEntry> entries;
  quint32 seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFF;
  };
  for (int i = 0; i < count; ++i) {
    ComputerEntry entry;
    entry.SetCaption(QByteArray::number(i) + Repeated(static_cast<char>(0x80 + next() % 0x7F), next() % 40));
    const int subItems = static_cast<int>(next() % 6);
    for (int k = 0; k < subItems; ++k) {
      const int length = next() % 10 == 0 ? 2049 : static_cast<int>(next() % 60);
      entry.AppendSubItem(Repeated(static_cast<char>(1 + next() % 255), length));
    }
    entry.SetMark(marks ? (next() % 2 ? kChecked : kUnchecked) : kUnset);
    entries.append(entry);
  }
  return entries;
}

TEST(ListFile, LargeListsSurviveARoundTrip) {
  QTemporaryDir dir;
  const QString path = dir.filePath("MAC.ini");
  for (const bool checkboxes : {false, true}) {
    SCOPED_TRACE(checkboxes ? "check boxes shown" : "check boxes hidden");
    ComputerList written;
    Fill(written, VariedEntries(3000, checkboxes), checkboxes);
    WriteListFile(written.Entries(), written.Checkboxes(), path);
    ASSERT_GT(ReadAll(path).size(), 3 * 64 * 1024);

    ComputerList read;
    ReadListFile(read, path);
    EXPECT_EQ(read.Checkboxes(), checkboxes);
    EXPECT_EQ(read.Entries(), written.Entries());
  }
}

TEST(ListFile, OlderFormatTextsSpanTheReadersChunks) {
  const QByteArray huge = Repeated('h', 200 * 1024);
  QByteArray bytes;
  QList<ComputerEntry> expected;
  for (int i = 0; i < 5; ++i) {
    const QByteArray caption = QByteArray::number(i) + huge.left(i * 70000);
    bytes += "T" + caption + Hex("00") + huge.left(65536 - i) + Hex("00") + "x" + Hex("01");
    expected.append(Entry(caption, {huge.left(65536 - i), "x"}, kChecked));
  }
  QTemporaryDir dir;
  const QString path = dir.filePath("MAC.ini");
  ASSERT_TRUE(WriteAll(path, bytes));
  ComputerList list;
  ReadListFile(list, path);
  EXPECT_EQ(list.Entries(), expected);
}

}  // namespace
