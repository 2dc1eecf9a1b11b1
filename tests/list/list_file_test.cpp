// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing "MAC.ini" through the public functions, on real files:
// a table of byte fixtures with the lists they read as, a table of lists with
// the bytes they are written as, and round trips.
#include "list/file/held_list_file.h"
#include "list/file/list_file.h"
#include "list/file/list_file_writer.h"
#include "list_file_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace list_file_test;
// Unset is what a newer-format read leaves on each entry while check boxes are hidden; the older
// format and a list with shown boxes give one of the other two.
constexpr auto kUnset = CheckedMark::Unset;
constexpr auto kChecked = CheckedMark::Checked;
constexpr auto kUnchecked = CheckedMark::Unchecked;

// QByteArray takes the size first and the fill byte second, the reverse of this helper's order.
QByteArray Repeated(char byte, int count) { return QByteArray(count, byte); }

// A newer-format text: 2-byte length, then the bytes.
QByteArray Text(const QByteArray& bytes) {
  // The cast wraps above 65535, so fixtures pass at most that many bytes. 32768 becomes 00 80 on
  // disk, which is negative as a signed 16-bit number; the long-text cases use that.
  const auto length = static_cast<quint16>(bytes.size());
  // Low byte first: 3000 is 0BB8 hex and is stored as B8 0B.
  return QByteArray(1, static_cast<char>(length & 0xFF)) + QByteArray(1, static_cast<char>(length >> 8)) + bytes;
}

// One file content and what reading it must leave in a list that already held other entries.
struct ReadCase {
  const char* name;
  QByteArray bytes;
  QList<ComputerEntry> entries;
  // Bit 7 of the newer format's list flags decides this, even when the file is damaged further on;
  // for the older format it equals checkboxesBefore.
  bool checkboxesAfter;
  bool checkboxesBefore = false;  // the older format must leave it alone
  // A damaged file: where the entry begins that the file ends inside; the
  // entries are those before it.
  qint64 damagedAt = -1;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case is shown as a dump of the struct's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// Marker and list flags fill bytes 0 to 10, so the first newer-format entry begins at 11. An entry
// is a 2-byte text count, a flags byte and the texts; a count of zero or below (FF FF, 00 80)
// stands alone, without flags or texts, and reads as one empty entry. In the older format the
// check letter is the first byte of the first text, not a field of its own: 00 79 01 has an empty
// first text, hence an unchecked entry with no caption and the sub-item "y". Only a capital T
// means checked.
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
    // Every older-format entry ends with 01: data after the last one is an
    // entry cut off.
    {"OlderFormatTailWithoutTerminator", Hex("54 50 43 2D 31"), {}, false, false, 0},
    {"OlderFormatTailAfterLastEntry", "Ta" + Hex("00") + "b" + Hex("01") + "Tc" + Hex("00") + "d",
     {Entry("a", {"b"}, kChecked)}, true, true, 5},
    {"OlderFormatTailAfterLastSubItem", "Ta" + Hex("00") + "b" + Hex("00") + "c", {}, false, false, 0},
    {"OlderFormatTextWithoutSeparators", "host,description,mac\n", {}, false, false, 0},
    {"OlderFormatEmptyFirstText", Hex("01") + "Tx" + Hex("01 00") + "y" + Hex("01"),
     {Entry("", {}, kUnchecked), Entry("x", {}, kChecked), Entry("", {"y"}, kUnchecked)}, false},
    // A newer-format file that ends inside an entry, wherever it ends there,
    // is damaged: the entries before it are read, none is made up.
    {"CutAfterSomeTexts", kWorkedExample.left(28), {}, false, false, 11},
    {"CutInsideText", kWorkedExample.left(35), {}, false, false, 11},
    {"CutInsideLengthField", kMarker + Hex("00 02 00 01 01 00 41 03"), {}, false, false, 11},
    {"CutBeforeEntryFlags", kMarker + Hex("80 01 00"), {}, true, false, 11},
    {"CutInsideTextCount", kWorkedExample + Hex("03"), {WorkedExampleEntry(kUnset)}, false, false, 50},
    {"CutAfterEntryFlags", kWorkedExample + kWorkedExample.mid(11, 3), {WorkedExampleEntry(kUnset)}, false, false,
     50},
    {"CountOfMoreTextsThanTheFileHolds", kWorkedExample + Hex("FF 7F 01") + Text("a") + Text("b"),
     {WorkedExampleEntry(kUnset)}, false, false, 50},
    {"LengthRunningPastTheEnd", kWorkedExample + Hex("01 00 01 05 00 41 42 43 44"), {WorkedExampleEntry(kUnset)},
     false, false, 50},
    {"LongLengthRunningPastTheEnd", kMarker + Hex("00 01 00 01") + Text(Repeated('x', 3000)).left(2500), {}, false,
     false, 11},
    {"LongestKeptText", kMarker + Hex("00 01 00 00") + Text(Repeated('x', 2049)), {Entry(Repeated('x', 2049))},
     false},
    {"LongerTextKeepsItsStartAndTheEntriesAfterIt",
     kMarker + Hex("00 02 00 00") + Text(Repeated('x', 2049) + "yz") + Text("s") + Hex("01 00 00") + Text("next"),
     {Entry(Repeated('x', 2049), {"s"}), Entry("next")}, false},
    {"NegativeLengthIsLongText",
     kMarker + Hex("00 01 00 00") + Text(Repeated('n', 32768)) + Hex("01 00 00") + Text("next") + Hex("01 00 00") +
         Text(Repeated('m', 65535)) + Hex("01 00 00") + Text("last"),
     {Entry(Repeated('n', 2049)), Entry("next"), Entry(Repeated('m', 2049)), Entry("last")}, false},
    {"ZeroByteInLongText",
     kMarker + Hex("00 01 00 00") + Text("ab" + Repeated('\0', 3000) + "cd") + Hex("01 00 00") + Text(""),
     {Entry("ab"), Entry("")}, false},
};

// Empty, but each table needs its own suite class, since INSTANTIATE_TEST_SUITE_P binds the
// parameters to the suite's name.
class ReadListFileCases : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadListFileCases, ReplacesTheListWithTheFilesEntries) {
  const ReadCase& c = GetParam();
  // Each case gets its own directory, which is deleted with its contents when this object goes out
  // of scope.
  QTemporaryDir dir;
  const QString path = dir.filePath("MAC.ini");
  ASSERT_TRUE(WriteAll(path, c.bytes));
  ComputerList list;
  // The old entries must be gone afterwards, so a read that appends, or that leaves the list alone
  // on an empty or damaged file, fails here.
  Fill(list, {Entry("stale", {"x"}, kChecked), Entry("stale 2")}, c.checkboxesBefore);

  // Damage comes back as an optional value with a message, and the entries before it are still in
  // the list.
  const auto problem = ReadListFile(list, path);

  EXPECT_EQ(list.Entries(), c.entries);
  EXPECT_EQ(list.Checkboxes(), c.checkboxesAfter);
  // The same file is read a second time through the lower-level function, because the list itself
  // does not tell where the damaged entry begins.
  const ListFileContents contents = ReadListFileContents(path);
  EXPECT_EQ(contents.damagedEntryAt, c.damagedAt);
  if (c.damagedAt < 0) {
    EXPECT_EQ(contents.end, ListReadEnd::Complete);
    // The streamed part is evaluated only if the expectation fails, that is, when there is a
    // problem to dereference.
    EXPECT_FALSE(problem.has_value()) << problem->what();
  } else {
    EXPECT_EQ(contents.end, ListReadEnd::Damaged);
    // ASSERT rather than EXPECT, because the next statement dereferences the value.
    ASSERT_TRUE(problem.has_value());
    // Entries are numbered from 1 and bytes from 0. In OlderFormatTailAfterLastEntry the first
    // entry takes bytes 0 to 4, so the message names entry 2 and byte 5.
    EXPECT_EQ(problem->what(), "Die Datei " + path.toStdString() + " ist beschädigt: Sie endet mitten in Eintrag " +
                                   std::to_string(c.entries.size() + 1) + ", der bei Byte " +
                                   std::to_string(c.damagedAt) + " beginnt. Sie bleibt unverändert erhalten.");
  }
}

// The case name becomes part of the test name, so it must be unique within the table and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(ListFile, ReadListFileCases, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A list with its check-box setting, and the exact file it must produce.
struct WriteCase {
  const char* name;
  QList<ComputerEntry> entries;
  bool checkboxes;
  QByteArray bytes;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// With boxes hidden an entry's flags byte is 01, or 00 if it is unchecked, and an unset mark
// counts as checked. With boxes shown bit 7 is added and an unset mark counts as unchecked, giving
// 80. Texts are cut at 65535 bytes, the most a 2-byte length can express, and not at the 2049 the
// reader keeps.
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
  // An empty list takes 11 bytes, so if the file were not truncated the tail of this text would
  // remain and the comparison would fail.
  ASSERT_TRUE(WriteAll(path, "previous contents, longer than some of the lists written here"));

  WriteListFile(c.entries, c.checkboxes, path);
  // Compared as spaced hex so that a failure prints readable bytes.
  EXPECT_EQ(ReadAll(path).toHex(' '), c.bytes.toHex(' '));

  // The same list written to a device in memory must give the same bytes as the file, and the call
  // reports success as a bool.
  QBuffer device;
  device.open(QIODevice::WriteOnly);
  EXPECT_TRUE(WriteListTo(c.entries, c.checkboxes, device));
  EXPECT_EQ(device.data().toHex(' '), c.bytes.toHex(' '));

  // The writer gets its marks without a ComputerList, so the free function and the list's own
  // IsChecked must agree for each entry. Unset marks are the delicate ones, as their answer
  // changes with the check-box setting.
  ComputerList window;
  Fill(window, c.entries, c.checkboxes);
  for (int i = 0; i < window.Count(); ++i)
    EXPECT_EQ(ReportsChecked(c.entries[i], c.checkboxes), window.IsChecked(i)) << i;
}

INSTANTIATE_TEST_SUITE_P(ListFile, WriteListFileCases, testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The manual page's worked example ---------------------------------------

// kelvano-list(5)'s example, a list of two entries, byte for byte as its hex
// dump shows it, and the same entries in the older format, the first checked.
const QByteArray kPageExample = Hex(
    "4c 49 53 54 56 49 45 57 30 31 00 04 00 01 04 00"
    "50 43 2d 31 06 00 42 fc 72 6f 20 32 11 00 30 30"
    "2d 31 31 2d 32 32 2d 33 33 2d 34 34 2d 35 35 0a"
    "00 31 32 20 6d 73 20 28 41 6e 29 04 00 01 03 00"
    "6e 61 73 06 00 4b 65 6c 6c 65 72 11 00 41 41 2d"
    "42 42 2d 43 43 2d 44 44 2d 45 45 2d 46 46 08 00"
    "4e 41 20 28 41 75 73 29");
// No marker, lengths or counts here: 00 separates texts and 01 ends an entry. The first entry
// takes bytes 0 to 41, and the 46 at byte 42 is the F that leaves the second one unchecked.
const QByteArray kPageExampleOlder = Hex(
    "54 50 43 2d 31 00 42 fc 72 6f 20 32 00 30 30 2d"
    "31 31 2d 32 32 2d 33 33 2d 34 34 2d 35 35 00 31"
    "32 20 6d 73 20 28 41 6e 29 01 46 6e 61 73 00 4b"
    "65 6c 6c 65 72 00 41 41 2d 42 42 2d 43 43 2d 44"
    "44 2d 45 45 2d 46 46 00 4e 41 20 28 41 75 73 29"
    "01");

// The mark is a parameter because the same entry reads as unset from the newer file, whose boxes
// are hidden, and as checked or unchecked from the older one.
ComputerEntry PagePc1(CheckedMark mark) { return Entry("PC-1", {kBuero2, "00-11-22-33-44-55", "12 ms (An)"}, mark); }
ComputerEntry PageNas(CheckedMark mark) { return Entry("nas", {"Keller", "AA-BB-CC-DD-EE-FF", "NA (Aus)"}, mark); }

// The page's list written as someone reading a layout without sizes might
// write it: every length in one byte, and the counts in two or in one.
QByteArray WithOneByteLengths(bool oneByteCounts, int entries = 2) {
  // Caption first, then the sub-items, in the order the file stores them.
  const QList<QList<QByteArray>> texts = {{"PC-1", kBuero2, "00-11-22-33-44-55", "12 ms (An)"},
                                          {"nas", "Keller", "AA-BB-CC-DD-EE-FF", "NA (Aus)"}};
  QByteArray bytes = kMarker + Hex("00");
  for (int i = 0; i < texts.size(); ++i) {
    // The one-byte fields are counted from the end of the list: with entries = 1 only the second
    // entry gets them, and the first stays well formed.
    const bool shortFields = i >= texts.size() - entries;
    bytes += shortFields && oneByteCounts ? Hex("04 01") : Hex("04 00 01");
    for (const QByteArray& text : texts[i])
      bytes += shortFields ? QByteArray(1, static_cast<char>(text.size())) + text : Text(text);
  }
  return bytes;
}

// There is no check-box field, since the page's lists are expected to leave the boxes hidden in
// each case.
struct PageCase {
  const char* name;
  QByteArray bytes;
  QList<ComputerEntry> entries;
  qint64 damagedAt = -1;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

// With one-byte counts as well, 04 01 04 50 43 reads as a count of 260, flags 04 and a length of
// 4350 hex, 17232 bytes, again past the end. The second entry begins at 59, after 11 header bytes,
// 3 for count and flags, and texts of 6, 8, 19 and 12 bytes with their lengths. The whole example
// has 104 bytes, so cutting at 100 drops the end of the last text.
const PageCase kPageCases[] = {
    {"AsThePageShowsIt", kPageExample, {PagePc1(kUnset), PageNas(kUnset)}},
    {"OlderFormatAsThePageShowsIt", kPageExampleOlder, {PagePc1(kChecked), PageNas(kUnchecked)}},
    // The first length reads as 5004 hex, 20484 bytes: more than the file
    // holds. Nothing of it is taken for an entry.
    {"OneByteLengths", WithOneByteLengths(false), {}, 11},
    {"OneByteLengthsAndCounts", WithOneByteLengths(true), {}, 11},
    {"OneByteLengthsInTheSecondEntry", WithOneByteLengths(false, 1), {PagePc1(kUnset)}, 59},
    {"CutInsideTheSecondEntry", kPageExample.left(100), {PagePc1(kUnset)}, 59},
};

class PageExampleCases : public testing::TestWithParam<PageCase> {};

// The window's hold on its file reads the page's list as the page says; a
// damaged one gives the entries before the damage and the damage's message,
// and the save keeps the file as it was under a backup name before it
// writes the list.
TEST_P(PageExampleCases, ReadsAsThePageSays) {
  const PageCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath("MAC.ini");
  ASSERT_TRUE(WriteAll(path, c.bytes));
  // One object goes through open, read and save, as the backup made by the save depends on the
  // damage found in this file.
  HeldListFile held(path);
  ASSERT_TRUE(held.Open());
  ComputerList list;
  const auto problem = held.Read(list);
  EXPECT_EQ(list.Entries(), c.entries);
  EXPECT_FALSE(list.Checkboxes());
  // Gives the path of the backup, or nothing if none was made.
  const auto backup = held.Save(list);

  // The expected bytes come from the table's entries and not from the list just read, so a misread
  // entry cannot cancel itself out.
  QBuffer written;
  written.open(QIODevice::WriteOnly);
  ASSERT_TRUE(WriteListTo(c.entries, false, written));
  EXPECT_EQ(ReadAll(path).toHex(' '), written.data().toHex(' '));
  if (c.damagedAt < 0) {
    EXPECT_FALSE(problem.has_value()) << problem->what();
    EXPECT_EQ(backup, std::nullopt);
    // What the program writes of the page's list is the page's bytes.
    if (c.bytes.startsWith(kMarker)) {
      // Holds for the newer format only; an older file is saved in the newer one and so changes.
      // The entries' 01 flags survive although their marks were read as unset, because an unset
      // mark is written as 01 while boxes are hidden.
      EXPECT_EQ(ReadAll(path).toHex(' '), c.bytes.toHex(' '));
    }
  } else {
    ASSERT_TRUE(problem.has_value());
    // Only the middle of the message is compared, without the path before it and the sentence
    // after it.
    EXPECT_NE(std::string(problem->what()).find("ist beschädigt: Sie endet mitten in Eintrag " +
                                                std::to_string(c.entries.size() + 1) + ", der bei Byte " +
                                                std::to_string(c.damagedAt) + " beginnt."),
              std::string::npos)
        << problem->what();
    EXPECT_EQ(backup, dir.filePath("MAC.ini.bak"));
    // The backup holds the damaged file whole, including the part that could not be read as an
    // entry.
    EXPECT_EQ(ReadAll(dir.filePath("MAC.ini.bak")), c.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(ListFile, PageExampleCases, testing::ValuesIn(kPageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The page shows the two files as `hexdump -C` shows them; those dumps are
// the bytes above, so the page and what the program reads cannot drift
// apart.
TEST(ListFile, ThePagesHexDumpsAreTheExampleFiles) {
  QFile page(KELVANO_LIST_MANUAL);
  ASSERT_TRUE(page.open(QIODevice::ReadOnly | QIODevice::Text)) << KELVANO_LIST_MANUAL;
  QList<QByteArray> dumps;
  // Captures the offset and the byte pairs up to the bar. One or two spaces may follow a pair
  // because hexdump -C leaves a wider gap after the eighth byte. Its closing line, an offset
  // alone, has no bar and does not match.
  const QRegularExpression line(R"(^([0-9a-f]{8})  ((?:[0-9a-f]{2} {1,2})+)\s*\|)");
  for (const QByteArray& text : page.readAll().split('\n')) {
    const auto match = line.match(QString::fromUtf8(text));
    if (!match.hasMatch()) continue;
    const qint64 offset = match.captured(1).toLongLong(nullptr, 16);
    // An offset of zero starts the next dump, which is how the two are told apart.
    if (offset == 0) dumps.append(QByteArray());
    // A row before any zero offset would make last() run on an empty list.
    ASSERT_FALSE(dumps.isEmpty()) << text.constData();
    // The offset must equal the bytes collected so far, 10 hex for the second row after 16 bytes,
    // so a missing or repeated row is noticed at its place.
    EXPECT_EQ(offset, dumps.last().size()) << text.constData();
    // fromHex skips characters that are not hex digits, here the spaces.
    dumps.last() += QByteArray::fromHex(match.captured(2).toLatin1());
  }
  ASSERT_EQ(dumps.size(), 2);
  EXPECT_EQ(dumps[0].toHex(' '), kPageExample.toHex(' '));
  EXPECT_EQ(dumps[1].toHex(' '), kPageExampleOlder.toHex(' '));
}

TEST(ListFile, WorkedExampleReadsBackAndIsWrittenAgainByteForByte) {
  QTemporaryDir dir;
  const QString path = dir.filePath("MAC.ini");
  ComputerList made;
  ASSERT_TRUE(made.AddEntry("PC-1", kBuero2, "00-11-22-33-44-55"));
  WriteListFile(made.Entries(), made.Checkboxes(), path);
  // The damage cases that append to kWorkedExample expect their broken entry at this offset, 50.
  ASSERT_EQ(ReadAll(path).size(), 50);

  ComputerList read;
  ReadListFile(read, path);
  EXPECT_EQ(read.Entries(), made.Entries());
  EXPECT_FALSE(read.Checkboxes());
  // Goes to a second file, so the bytes compared cannot be left over from the first write.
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
  // The older entry is checked and the newer example's is unset, yet the bytes agree, because both
  // marks are written as 01 while boxes are hidden. An unchecked entry would give 00.
  EXPECT_EQ(ReadAll(path), kWorkedExample);
}

// Deterministic variety: texts of every length class the format has (empty,
// short, exactly the longest kept), zero to five sub-items, both marks, so
// that fields fall across the reader's chunk boundaries.
QList<ComputerEntry> VariedEntries(int count, bool marks) {
  QList<ComputerEntry> entries;
  // A fixed seed with unsigned arithmetic, which wraps at 32 bits by definition.
  quint32 seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are
    // dropped; the result lies in 0 to 65535.
    return (seed >> 8) & 0xFFFF;
  };
  for (int i = 0; i < count; ++i) {
    ComputerEntry entry;
    // The leading number keeps captions distinct, so a lost or swapped entry shows. The filler is
    // 0 to 39 bytes with a value from 80 to FE hex.
    entry.SetCaption(QByteArray::number(i) + Repeated(static_cast<char>(0x80 + next() % 0x7F), next() % 40));
    const int subItems = static_cast<int>(next() % 6);
    for (int k = 0; k < subItems; ++k) {
      // About one text in ten has 2049 bytes, the most the reader keeps; a longer one would come
      // back shortened and break the round trip. The others have 0 to 59.
      const int length = next() % 10 == 0 ? 2049 : static_cast<int>(next() % 60);
      // Values run from 1 to 255. Zero is left out because the reader ends a text at a zero byte.
      entry.AppendSubItem(Repeated(static_cast<char>(1 + next() % 255), length));
    }
    // Marks have to match what a read can return: unset while boxes are hidden, checked or
    // unchecked while they are shown. An unset mark written with shown boxes would come back as
    // unchecked.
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
    // Guards the test itself: a file of 196608 bytes or less would cross too few chunk boundaries
    // to prove much.
    ASSERT_GT(ReadAll(path).size(), 3 * 64 * 1024);

    ComputerList read;
    ReadListFile(read, path);
    EXPECT_EQ(read.Checkboxes(), checkboxes);
    EXPECT_EQ(read.Entries(), written.Entries());
  }
}

TEST(ListFile, OlderFormatTextsSpanTheReadersChunks) {
  // The filler is neither 00 nor 01, so it cannot end a text or an entry by itself.
  const QByteArray huge = Repeated('h', 200 * 1024);
  QByteArray bytes;
  QList<ComputerEntry> expected;
  for (int i = 0; i < 5; ++i) {
    const QByteArray caption = QByteArray::number(i) + huge.left(i * 70000);
    // left() stops at the array's size, so the filler in the captions is 0, 70000, 140000 and then
    // twice 204800 bytes. Taking i off 65536 moves the separators to a different place in each
    // entry.
    bytes += "T" + caption + Hex("00") + huge.left(65536 - i) + Hex("00") + "x" + Hex("01");
    // The texts are expected whole: the newer format's limit of 2049 kept bytes does not apply to
    // the older one.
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
