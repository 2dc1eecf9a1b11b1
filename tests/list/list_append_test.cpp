// SPDX-License-Identifier: GPL-3.0-or-later
// Appending found computers by MAC: which are new whatever notation the list
// uses, and the file written back with every other entry byte for byte.
#include "list/file/list_file.h"
#include "list/update/list_append.h"
#include "list_file_test_support.h"
#include "net/base/errors.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace list_file_test;

struct MacTextCase {
  const char* text;
  std::optional<MacBytes> mac;
};

class EntryMacTexts : public testing::TestWithParam<MacTextCase> {};

TEST_P(EntryMacTexts, StandForTheMacTheWindowWouldWakeOrWriteItIn) {
  EXPECT_EQ(EntryMacBytes(GetParam().text), GetParam().mac) << GetParam().text;
}

const MacBytes kMac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

INSTANTIATE_TEST_SUITE_P(
    Table, EntryMacTexts,
    testing::Values(MacTextCase{"00-1A-2B-3C-4D-5E", kMac}, MacTextCase{"00-1a-2b-3c-4d-5e", kMac},
                    MacTextCase{"00:1a:2b:3c:4d:5e", kMac}, MacTextCase{"001A.2B3C.4D5E", kMac},
                    MacTextCase{"001a2b3c4d5e", kMac},
                    // The window wakes these with the first twelve digits left after the dashes.
                    MacTextCase{"00-1A-2B-3C-4D-5E-66", kMac}, MacTextCase{"001A2B3C4D5E tail", kMac},
                    MacTextCase{"00-1A-2B-3C-4D-5G", std::nullopt}, MacTextCase{"00-1A-2B", std::nullopt},
                    MacTextCase{"", std::nullopt}, MacTextCase{" ", std::nullopt}));

NewComputer Found(const char* host, const char* description, const char* mac) {
  return {host, description, *ParseMacAddress(mac)};
}

TEST(ComputersToAppend, OnlyMacsThatNoEntryAndNoEarlierComputerHas) {
  const QList<ComputerEntry> entries{
      Entry("pc-1", {"colons", "00:1a:2b:3c:4d:5e", " "}),
      Entry("pc-2", {"dots", "0200.0000.0002", " "}),
      Entry("pc-3", {"no MAC sub-item"}),
      Entry("pc-4", {"not a MAC", "00-11-22-33-44-XX", " "}),
  };
  const std::vector<NewComputer> found{
      Found("a", "", "00-1A-2B-3C-4D-5E"),  // pc-1's
      Found("b", "", "02-00-00-00-00-03"),
      Found("c", "", "02-00-00-00-00-02"),  // pc-2's
      Found("d", "", "02:00:00:00:00:03"),  // b's again
      Found("e", "", "00-11-22-33-44-55"),
  };
  EXPECT_EQ(ComputersToAppend(entries, found), (std::vector<std::size_t>{1, 4}));
  EXPECT_EQ(ComputersToAppend({}, found), (std::vector<std::size_t>{0, 1, 2, 4}));
}

class AppendToFile : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const char* name = "MAC.ini") const { return dir_.filePath(name); }

  static ino_t Inode(const QString& path) {
    struct stat status {};
    return stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
  }

  QTemporaryDir dir_;
};

TEST_F(AppendToFile, NewComputersGoAtTheEndAndEveryOtherByteStays) {
  // A list the window wrote: check boxes shown, marks of both kinds, an
  // entry with an extra sub-item and one with fewer, texts in windows-1252.
  ComputerList list;
  Fill(list,
       {Entry("PC-1", {kBuero2, "00-1a-2b-3c-4d-5e", "NA (Aus)"}, CheckedMark::Checked),
        Entry("srv", {"Keller", "AA:BB:CC:DD:EE:FF", " ", "extra"}, CheckedMark::Unchecked), Entry("old", {"x"})},
       true);
  WriteListFile(list.Entries(), list.Checkboxes(), Path());
  const QByteArray before = ReadAll(Path());

  const auto appended = AppendNewComputers(
      Path(), {Found("nas.example", "nas.example", "02-00-00-00-06-12"), Found("pc", "", "00:1A:2B:3C:4D:5E"),
               Found("198.18.6.13", "", "aa-bb-cc-dd-ee-01")});
  EXPECT_EQ(appended, (std::vector<std::size_t>{0, 2}));
  // Four texts each, unchecked in a list that shows check boxes (80); the
  // MAC in dash form; a computer without a name has an empty description.
  EXPECT_EQ(ReadAll(Path()), before + Hex("04 00 80"
                                          "0B 00 6E 61 73 2E 65 78 61 6D 70 6C 65"
                                          "0B 00 6E 61 73 2E 65 78 61 6D 70 6C 65"
                                          "11 00 30 32 2D 30 30 2D 30 30 2D 30 30 2D 30 36 2D 31 32"
                                          "01 00 20"
                                          "04 00 80"
                                          "0B 00 31 39 38 2E 31 38 2E 36 2E 31 33"
                                          "00 00"
                                          "11 00 41 41 2D 42 42 2D 43 43 2D 44 44 2D 45 45 2D 30 31"
                                          "01 00 20"));

  // Again: nothing is new, and the file is not even written.
  const QByteArray after = ReadAll(Path());
  const ino_t inode = Inode(Path());
  EXPECT_TRUE(AppendNewComputers(Path(), {Found("nas.example", "nas.example", "02:00:00:00:06:12")}).empty());
  EXPECT_EQ(ReadAll(Path()), after);
  EXPECT_EQ(Inode(Path()), inode);
}

TEST_F(AppendToFile, AMissingFileBecomesANewList) {
  EXPECT_EQ(AppendNewComputers(Path(), {Found("a", "a", "02-00-00-00-00-0A")}), std::vector<std::size_t>{0});
  ComputerList list;
  ReadListFile(list, Path());
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Entry(0), Entry("a", {"a", "02-00-00-00-00-0A", " "}));
}

TEST_F(AppendToFile, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
  const QString path = dir_.filePath("no-such-folder/MAC.ini");
  try {
    AppendNewComputers(path, {Found("a", "a", "02-00-00-00-00-0A")});
    FAIL() << "no error";
  } catch (const KelvanoError& error) {
    EXPECT_EQ(std::string(error.what()), "Datei " + path.toStdString() + " kann nicht erstellt werden");
  }
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
