// SPDX-License-Identifier: GPL-3.0-or-later
// Merging computers into the list by MAC address, and reading a list file
// for such an update.
#include "list/file/list_file_format.h"
#include "list/file/list_file_lock.h"
#include "list/texts/text_codec.h"
#include "list/update/list_file_update.h"
#include "list/update/list_merge.h"
#include "list_file_test_support.h"
#include "net/base/errors.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using list_file_test::Entry;
using list_file_test::Hex;
using list_file_test::kWorkedExample;
using list_file_test::kWorkedExampleOlder;

constexpr MacBytes kMacA{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
// Unlike kMacA this one has letters, so upper and lower case matter, and its last byte needs a
// leading zero in text: 0F, not F.
constexpr MacBytes kMacB{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x0F};

struct Merge {
  const char* what;
  QList<ComputerEntry> before;
  // Each element gives host, description and MAC. A description of std::nullopt means that none is
  // known: a matching entry keeps its own text, and a new entry gets an empty one.
  std::vector<IncomingComputer> incoming;
  QList<ComputerEntry> after;
  std::vector<MergeChange::Kind> changes;
  // Entries that matched by MAC but already had the same texts; they are counted here and leave no
  // element in changes.
  int unchanged;
  friend void PrintTo(const Merge& row, std::ostream* os) { *os << row.what; }
};

class MergeByMacTable : public testing::TestWithParam<Merge> {};

// MergeByMac edits the list it is handed, so it works on a copy and the row stays as it was.
TEST_P(MergeByMacTable, UpdatesByMacAppendsTheRestAndLeavesOthersAlone) {
  const Merge& row = GetParam();
  QList<ComputerEntry> entries = row.before;
  const MergeOutcome outcome = MergeByMac(entries, row.incoming);
  EXPECT_EQ(entries, row.after);
  std::vector<MergeChange::Kind> kinds;
  for (const auto& change : outcome.changes) kinds.push_back(change.kind);
  EXPECT_EQ(kinds, row.changes);
  EXPECT_EQ(outcome.unchanged, row.unchanged);
}

const auto kAdded = MergeChange::Kind::Added;
const auto kUpdated = MergeChange::Kind::Updated;

// The MAC decides the match, whatever its notation: 001122334455 with five dashes is as long as
// the dash form, 17 characters, and names kMacA. The changes count entries, not incoming
// computers, so one computer whose MAC stands in two entries yields two updates. Three bytes
// (00-11-22) or a G among the digits name no MAC; such entries stay, and the computer is appended
// as a new one.
INSTANTIATE_TEST_SUITE_P(
    Table, MergeByMacTable,
    testing::Values(
        Merge{"into an empty list: host, description, dash form, status blank",
              {},
              {{"pc-1", QByteArray("B\xFCro"), kMacA}, {"nas", std::nullopt, kMacB}},
              {Entry("pc-1", {"B\xFCro", "00-11-22-33-44-55", " "}), Entry("nas", {"", "AA-BB-CC-DD-EE-0F", " "})},
              {kAdded, kAdded},
              0},
        Merge{"the MAC text keeps its notation, the status and mark stay; other entries untouched",
              {Entry("old", {"Keller", "00:11:22:33:44:55", "NA (Aus)", "extra"}, CheckedMark::Unchecked),
               Entry("other", {"x", "AA-BB-CC-DD-EE-FF", " "})},
              {{"new", QByteArray("Flur"), kMacA}},
              {Entry("new", {"Flur", "00:11:22:33:44:55", "NA (Aus)", "extra"}, CheckedMark::Unchecked),
               Entry("other", {"x", "AA-BB-CC-DD-EE-FF", " "})},
              {kUpdated},
              0},
        Merge{"any notation the wake action reads matches: lower case, trailing dashes",
              {Entry("a", {"d", "001122334455-----", " "}), Entry("b", {"d", "aa-bb-cc-dd-ee-0f", " "})},
              {{"a2", QByteArray("d"), kMacA}, {"b2", QByteArray("d"), kMacB}},
              {Entry("a2", {"d", "001122334455-----", " "}), Entry("b2", {"d", "aa-bb-cc-dd-ee-0f", " "})},
              {kUpdated, kUpdated},
              0},
        Merge{"no description: the entry keeps its own",
              {Entry("a", {"Büro", "00-11-22-33-44-55", " "})},
              {{"renamed", std::nullopt, kMacA}},
              {Entry("renamed", {"Büro", "00-11-22-33-44-55", " "})},
              {kUpdated},
              0},
        Merge{"the same texts: unchanged, not an update",
              {Entry("a", {"d", "00-11-22-33-44-55", " "}), Entry("b", {"e", "AA-BB-CC-DD-EE-0F", " "})},
              {{"a", QByteArray("d"), kMacA}, {"b", std::nullopt, kMacB}},
              {Entry("a", {"d", "00-11-22-33-44-55", " "}), Entry("b", {"e", "AA-BB-CC-DD-EE-0F", " "})},
              {},
              2},
        Merge{"every entry with that MAC is updated",
              {Entry("a", {"d", "00-11-22-33-44-55", " "}), Entry("b", {"e", "00-11-22-33-44-55", " "})},
              {{"c", QByteArray("f"), kMacA}},
              {Entry("c", {"f", "00-11-22-33-44-55", " "}), Entry("c", {"f", "00-11-22-33-44-55", " "})},
              {kUpdated, kUpdated},
              0},
        Merge{"entries without a MAC or with a text that names none are never matched",
              {Entry("bare"), Entry("short", {"d", "00-11-22"}), Entry("bad", {"d", "00-11-22-33-44-5G"})},
              {{"pc", QByteArray("d"), kMacA}},
              {Entry("bare"), Entry("short", {"d", "00-11-22"}), Entry("bad", {"d", "00-11-22-33-44-5G"}),
               Entry("pc", {"d", "00-11-22-33-44-55", " "})},
              {kAdded},
              0}));

class ReadListFileForUpdateTest : public testing::Test {
protected:
  // Writes to one fixed name, so a second call in a test replaces the first contents. The check is
  // an EXPECT because ASSERT needs a void function. Leaving the function closes the file, which
  // flushes the bytes before the caller reads them.
  QString Write(const QByteArray& bytes) {
    const QString path = dir_.filePath("MAC.ini");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  QTemporaryDir dir_;
};

TEST_F(ReadListFileForUpdateTest, AFileTheWindowWroteComesBackByteForByte) {
  const QString path = Write(kWorkedExample);
  ListFileForUpdate list = ReadListFileForUpdate(path);
  EXPECT_TRUE(list.existed);
  EXPECT_FALSE(list.olderFormat);
  ASSERT_EQ(list.entries.size(), 1);
  // The list still holds the lock its read took, so no other writer can come between reading and
  // writing back.
  WriteListFileForUpdate(list, path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), kWorkedExample);
}

TEST_F(ReadListFileForUpdateTest, AMissingFileIsAnEmptyListAndTheOlderFormatIsRead) {
  ListFileForUpdate none = ReadListFileForUpdate(dir_.filePath("none.ini"));
  EXPECT_FALSE(none.existed);
  EXPECT_TRUE(none.entries.isEmpty());

  ListFileForUpdate older = ReadListFileForUpdate(Write(kWorkedExampleOlder));
  EXPECT_TRUE(older.olderFormat);
  ASSERT_EQ(older.entries.size(), 1);
  EXPECT_EQ(older.entries[0].Caption(), "PC-1");
}

// Both formats alike: a damaged file (the entries after the damage would be
// lost) and one that writing back would not keep whole (more of a text than
// the reader keeps) are refused before anything is written; a whole file of
// either format is taken.
TEST_F(ReadListFileForUpdateTest, RefusesAFileOfEitherFormatThatWouldNotComeBackWhole) {
  struct Case {
    const char* name;
    QByteArray bytes;
    std::string says;  // after the file's name
  };
  const std::string notWhole = " cannot be written back whole (a text longer than 2049 bytes, or bytes the window "
                               "would not keep): ";
  // The entry is counted from 1 and the byte from 0. kWorkedExample is 50 bytes long, so an entry
  // appended to it is number 2 and begins at byte 50; kWorkedExampleOlder is 33 bytes long, which
  // gives the 33 in its cases.
  const auto damaged = [](int entry, int at) {
    return " ist beschädigt: Sie endet mitten in Eintrag " + std::to_string(entry) + ", der bei Byte " +
           std::to_string(at) + " beginnt. Sie bleibt unverändert erhalten.";
  };
  // In the older format 54 opens this entry, 00 parts its texts and 01 ends it. That makes 14
  // bytes, so whatever follows both older entries begins at 33 + 14 = 47.
  const QByteArray olderPc2 = Hex("54") + "PC-2" + Hex("00") + "Keller" + Hex("00 01");
  // mid(11, 20) copies the first 20 of the 39 bytes of the first entry, so the second one breaks
  // off inside its texts. B8 0B is the length 3000, low byte first, and 11 + 5 + 3000 gives the
  // 3016 bytes in the message. In the last row each of the 40000 zero bytes parts off one more
  // empty text.
  const Case cases[] = {
      {"newer, cut inside the second entry", kWorkedExample + kWorkedExample.mid(11, 20), damaged(2, 50)},
      // The reader keeps 2049 bytes of it.
      {"newer, a text of 3000 bytes", kWorkedExample.left(11) + Hex("01 00 01 B8 0B") + QByteArray(3000, 'x'),
       notWhole + "its 3016 bytes would become"},
      {"older, cut inside the second entry's description", kWorkedExampleOlder + Hex("54") + "PC-2" + Hex("00") + "Kel",
       damaged(2, 33)},
      {"older, cut right after a separator", kWorkedExampleOlder + Hex("54") + "PC-2" + Hex("00"), damaged(2, 33)},
      {"older, bytes after the last entry", kWorkedExampleOlder + olderPc2 + "garbage", damaged(3, 47)},
      {"older, a text of 3000 bytes", Hex("54") + QByteArray(3000, 'x') + Hex("01"), notWhole + "entry 1 "},
      {"older, an entry of 40000 texts", kWorkedExampleOlder + Hex("54") + "many" + QByteArray(40000, '\0') + Hex("01"),
       notWhole + "entry 2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Write(c.bytes);
    try {
      ReadListFileForUpdate(path);
      ADD_FAILURE() << "accepted";
    } catch (const ListFileInUseError& error) {
      // Handlers are tried in order, so a lock error is sorted out here before the KelvanoError
      // handler could take it for the expected refusal.
      ADD_FAILURE() << error.what();
    } catch (const KelvanoError& error) {
      EXPECT_NE(std::string(error.what()).find(path.toStdString() + c.says), std::string::npos) << error.what();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), c.bytes);
  }

  // Whole files: the older format's unusual entries come back all the same.
  const QByteArray wholeOlder[] = {
      kWorkedExampleOlder + olderPc2,
      Hex("00") + "no letter, no caption" + Hex("01") + Hex("46") + "unchecked" + Hex("00 00 01"),
      QByteArray(),
      Hex("54") + QByteArray(2049, 'x') + Hex("01"),
  };
  for (const QByteArray& bytes : wholeOlder) {
    SCOPED_TRACE(bytes.left(40).toHex(' ').toStdString());
    const ListFileForUpdate list = ReadListFileForUpdate(Write(bytes));
    EXPECT_TRUE(list.olderFormat);
    // In the older format each entry ends with 01, and none of these texts contains that byte, so
    // counting it gives the number of entries: 2, 2, 0 and 1. An empty file is a whole list
    // without entries, and 2049 bytes is the longest text still taken.
    EXPECT_EQ(list.entries.size(), bytes.count('\x01'));
  }
}

// The writers of kelvano-cli never make a list no reader would take, and
// never take a list that was not read whole or that a window holds.
TEST_F(ReadListFileForUpdateTest, KeepsToTheLimitsAndTheLock) {
  const QString path = Write(kWorkedExample);
  {
    // This list has to go before the end of the test, because its lock would refuse the last read
    // for a reason other than the one tested.
    ListFileForUpdate list = ReadListFileForUpdate(path);
    // Held until the list goes: another writer is refused meanwhile.
    EXPECT_THROW(ReadListFileForUpdate(path), ListFileInUseError);
    EXPECT_NO_THROW(ReadListFileForUpdate(path, false));  // a look only
    list.entries.resize(kMaxListFileEntries + 1);
    EXPECT_THROW(WriteListFileForUpdate(list, path), KelvanoError);
    // Few entries, but more texts than a reader takes.
    list.entries.resize(kMaxListFileTexts / 32000 + 1);
    // A caption and 31999 sub-items make 32000 texts an entry. The division rounds down and one
    // entry is added, so the total passes kMaxListFileTexts whatever its value.
    for (ComputerEntry& entry : list.entries) entry = ComputerEntry("pc", QList<QByteArray>(31999));
    EXPECT_THROW(WriteListFileForUpdate(list, path), KelvanoError);
    list.entries.resize(1);
    // 300 texts of 65535 bytes, the most a two-byte length can state, make 19,660,500 bytes from a
    // single entry.
    list.entries[0] = ComputerEntry(list.entries[0].Caption(), QList<QByteArray>(300, QByteArray(65535, 'y')),
                                    list.entries[0].Mark());  // one entry of 19 MB
    EXPECT_THROW(WriteListFileForUpdate(list, path), KelvanoError);
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), kWorkedExample);

  // Each 01 ends an entry of the older format, so this file holds one entry more than the limit at
  // one byte apiece.
  Write(QByteArray(kMaxListFileEntries + 1, '\x01'));
  EXPECT_THROW(ReadListFileForUpdate(path), KelvanoError);
}

TEST(TextCodecExactly, RefusesWhatWouldBecomeAQuestionMarkAndNamesIt) {
  const TextCodec western("windows-1252");
  const TextCodec central("windows-1250");
  QString missing;
  // A question mark that stands in the text itself is encoded as such and is not taken for a
  // substitute.
  EXPECT_EQ(western.EncodeExactly(QString::fromUtf8("Büro?"), &missing), QByteArray("B\xFCro?"));
  EXPECT_EQ(missing, "");
  // A letter typed as base and combining mark is composed first.
  EXPECT_EQ(western.EncodeExactly(QString::fromUtf8("Bu\xCC\x88ro")), QByteArray("B\xFCro"));
  EXPECT_EQ(western.EncodeExactly(QString::fromUtf8("Łódź"), &missing), std::nullopt);
  EXPECT_EQ(missing, QString::fromUtf8("Ł"));
  // The d is written as \x64 because a plain d after \xF3 would be read as a further hex digit of
  // the escape.
  EXPECT_EQ(central.EncodeExactly(QString::fromUtf8("Łódź")), QByteArray("\xA3\xF3\x64\x9F"));
  EXPECT_EQ(western.EncodeExactly(QString::fromUtf8("pc 😀"), &missing), std::nullopt);
  EXPECT_EQ(missing, QString::fromUtf8("😀")) << "the whole character, not half of it";
  // Encode itself still substitutes.
  EXPECT_EQ(western.Encode(QString::fromUtf8("Łódź😀")), QByteArray("?\xF3\x64??"));
}

}  // namespace
