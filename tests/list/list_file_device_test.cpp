// SPDX-License-Identifier: GPL-3.0-or-later
// The list file's reader and writer on a device that fails after a number of
// bytes: the writer reports the first refused write, the reader keeps what it
// had read before the failure.
#include "list/file/list_file_format.h"
#include "list/file/list_file_reader.h"
#include "list/file/list_file_writer.h"
#include "list_file_test_support.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

namespace {

using namespace list_file_test;

// Serves `data` to readers and takes writes, but only `budget` bytes in all;
// after that every read and write fails. A write that crosses the budget is
// taken in part, as a file system does when it runs full.
class FailingDevice : public QIODevice {
public:
  FailingDevice(QByteArray data, qint64 budget) : data_(std::move(data)), budget_(budget) {
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
  }
  const QByteArray& Written() const { return written_; }
  using QIODevice::setErrorString;
  bool isSequential() const override { return true; }  // it cannot seek back

protected:
  qint64 readData(char* out, qint64 maxSize) override {
    const qint64 count = std::min({maxSize, budget_, data_.size() - position_});
    if (count <= 0) return position_ == data_.size() && budget_ > 0 ? 0 : -1;
    std::memcpy(out, data_.constData() + position_, count);
    position_ += count;
    budget_ -= count;
    return count;
  }
  qint64 writeData(const char* bytes, qint64 size) override {
    const qint64 count = std::min(size, budget_);
    if (count <= 0) return -1;
    written_.append(bytes, count);
    budget_ -= count;
    return count;
  }

private:
  QByteArray data_;
  QByteArray written_;
  qint64 budget_;
  qint64 position_ = 0;
};

// Hands out at most `piece` bytes per read, so that the reader's chunks end
// at every position of the data in turn.
class TrickleDevice : public QIODevice {
public:
  TrickleDevice(QByteArray data, qint64 piece, bool sequential = false)
      : data_(std::move(data)), piece_(piece), sequential_(sequential) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return sequential_; }

protected:
  // A device that is not sequential reads from pos(), which QIODevice moves
  // on reads and seeks alike: the reader may look ahead and come back. A
  // sequential one has no position but what it has handed out.
  qint64 readData(char* out, qint64 maxSize) override {
    const qint64 at = sequential_ ? handedOut_ : pos();
    const qint64 count = std::min({maxSize, piece_, data_.size() - at});
    std::memcpy(out, data_.constData() + at, count);
    handedOut_ = at + count;
    return count;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QByteArray data_;
  qint64 piece_;
  bool sequential_;
  qint64 handedOut_ = 0;
};

// Each older-format entry is built from pieces (its check letter, its
// caption, its sub-items, an empty text), and each newer-format text is
// read across pieces: however the data arrives, the entries are those of a
// single read, and so is the place of an entry the data ends inside.
TEST(ListFileDevice, ReaderGivesTheSameEntriesWhateverPiecesTheDataComesIn) {
  const QByteArray older = "TPC-1" + Hex("00") + kBuero2 + Hex("00 00 01") + "F" + Hex("01") + Hex("01") + "t" +
                           Hex("00") + "a" + Hex("01");
  const QList<ComputerEntry> olderEntries{Entry("PC-1", {kBuero2, "", ""}, CheckedMark::Checked),
                                          Entry("", {}, CheckedMark::Unchecked),
                                          Entry("", {}, CheckedMark::Unchecked),
                                          Entry("", {"a"}, CheckedMark::Unchecked)};
  const QByteArray newer = kWorkedExample + Hex("00 00") + Hex("02 00 00 03 00 41 00 42 00 00") + Hex("02 00 01 01 00 43 00 00");
  const QList<ComputerEntry> newerEntries{WorkedExampleEntry(CheckedMark::Unset), Entry(""), Entry("A", {""}),
                                          Entry("C", {""})};
  struct Data {
    QByteArray bytes;
    QList<ComputerEntry> entries;
    qint64 damagedAt;
  };
  const Data cases[] = {
      {older, olderEntries, -1},
      {newer, newerEntries, -1},
      // Cut inside the last entry's sub-item: it is not made up.
      {older + "Tcut" + Hex("00") + "of", olderEntries, older.size()},
      {newer + Hex("02 00 01 01 00 44 05 00") + "cut", newerEntries, newer.size()},
  };
  // A pipe cannot be looked ahead in; a file can.
  for (const bool sequential : {false, true}) {
    for (const qint64 piece : {1, 2, 3, 5, 64 * 1024}) {
      for (const Data& data : cases) {
        SCOPED_TRACE(testing::Message() << "piece " << piece << (sequential ? ", sequential" : "") << ", "
                                        << data.bytes.left(10).toHex(' ').constData() << " (" << data.bytes.size()
                                        << " bytes)");
        TrickleDevice device(data.bytes, piece, sequential);
        const ListFileContents contents = ReadListFrom(device);
        EXPECT_EQ(contents.entries, data.entries);
        EXPECT_EQ(contents.end, data.damagedAt < 0 ? ListReadEnd::Complete : ListReadEnd::Damaged);
        EXPECT_EQ(contents.damagedEntryAt, data.damagedAt);
        EXPECT_EQ(contents.checkboxes, data.bytes.startsWith(kMarker) ? std::optional(false) : std::nullopt);
      }
    }
  }
}

TEST(ListFileDevice, WriterReportsTheFirstRefusedWrite) {
  ComputerList list;
  for (int i = 0; i < 4000; ++i) list.AddEntry("PC-" + QByteArray::number(i), kBuero2, "00-11-22-33-44-55");
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(WriteListTo(list.Entries(), list.Checkboxes(), buffer));
  const qint64 size = buffer.data().size();
  ASSERT_GT(size, 2 * 64 * 1024);  // several pieces

  for (const qint64 budget : {qint64(0), qint64(10), qint64(11), qint64(64 * 1024), size / 2, size - 1}) {
    SCOPED_TRACE(budget);
    FailingDevice device({}, budget);
    EXPECT_FALSE(WriteListTo(list.Entries(), list.Checkboxes(), device));
    EXPECT_EQ(device.Written(), buffer.data().left(budget));
  }
  FailingDevice enough({}, size);
  EXPECT_TRUE(WriteListTo(list.Entries(), list.Checkboxes(), enough));
  EXPECT_EQ(enough.Written(), buffer.data());
}

struct FailureCase {
  qint64 budget;
  QList<ComputerEntry> entries;
  std::optional<bool> checkboxes;
};

TEST(ListFileDevice, ReaderKeepsWhatItReadBeforeTheDeviceFailed) {
  // Offsets: marker 0, list flags 10, first entry 11..19, second 20..28.
  const QByteArray newer = kMarker + Hex("80") + Hex("02 00 81 01 00 61 01 00 62") + Hex("02 00 80 01 00 63 01 00 64");
  const ComputerEntry first = Entry("a", {"b"}, CheckedMark::Checked);
  const FailureCase newerCases[] = {
      {0, {}, std::nullopt},
      {5, {}, std::nullopt},    // inside the marker: not the newer format
      {10, {}, std::nullopt},   // the list flags
      {11, {}, true},           // the first count: no entry yet
      {12, {}, true},           // inside the first count
      {20, {first}, true},      // the second count
      {22, {first, Entry("")}, true},  // the second entry's flags: it is already in the list
      {26, {first, Entry("c", {}, CheckedMark::Unchecked)}, true},  // its second text
      {29, {first, Entry("c", {"d"}, CheckedMark::Unchecked)}, true},
  };
  for (const FailureCase& c : newerCases) {
    SCOPED_TRACE(c.budget);
    FailingDevice device(newer, c.budget);
    const ListFileContents contents = ReadListFrom(device);
    EXPECT_EQ(contents.entries, c.entries);
    EXPECT_EQ(contents.checkboxes, c.checkboxes);
  }

  // The end of the data, unlike a failure, is damage when it cuts an entry:
  // the entries before it are read, and none is made up.
  QBuffer cut;
  cut.setData(newer.left(22));
  cut.open(QIODevice::ReadOnly);
  const ListFileContents cutContents = ReadListFrom(cut);
  EXPECT_EQ(cutContents.entries, QList{first});
  EXPECT_EQ(cutContents.end, ListReadEnd::Damaged);
  EXPECT_EQ(cutContents.damagedEntryAt, 20);

  // In the older format a failure ends the data like the end of the file.
  FailingDevice older("Ta" + Hex("00") + "b" + Hex("01") + "Tc" + Hex("00") + "dd" + Hex("01"), 9);
  const ListFileContents contents = ReadListFrom(older);
  EXPECT_EQ(contents.entries, (QList{first, Entry("c", {}, CheckedMark::Checked)}));
  EXPECT_EQ(contents.checkboxes, std::nullopt);
}

// The device's failure is reported with its own text, beside the entries
// read before it; the end of the data is no failure.
TEST(ListFileDevice, ReaderTellsAFailureFromTheEnd) {
  const QByteArray newer = kMarker + Hex("00") + Hex("02 00 01 01 00 61 01 00 62") + Hex("02 00 01 01 00 63 01 00 64");
  FailingDevice failing(newer, 20);
  failing.setErrorString("Input/output error");
  const ListFileContents failed = ReadListFrom(failing);
  EXPECT_EQ(failed.end, ListReadEnd::DeviceFailed);
  EXPECT_EQ(failed.deviceError, "Input/output error");
  EXPECT_EQ(failed.entries, QList{Entry("a", {"b"})});
  EXPECT_EQ(failed.bytesRead, 20);

  QBuffer whole;
  whole.setData(newer);
  whole.open(QIODevice::ReadOnly);
  const ListFileContents complete = ReadListFrom(whole);
  EXPECT_EQ(complete.end, ListReadEnd::Complete);
  EXPECT_EQ(complete.entries.size(), 2);
  EXPECT_EQ(complete.bytesRead, newer.size());
}

struct LimitCase {
  const char* name;
  QByteArray bytes;
  ListReadEnd end;
  qsizetype entries;
};

// Entries and texts are counted as they are read: the limit itself is read,
// one more refuses the whole file, in either format and however small the
// entries or texts. A file of more bytes than the limit is refused whatever
// it holds.
TEST(ListFileDevice, ReaderRefusesWhatPassesTheLimits) {
  const QByteArray emptyNewer = Hex("00 00");  // an entry with text count 0
  const LimitCase cases[] = {
      {"older, at the limit", QByteArray(kMaxListFileEntries, '\x01'), ListReadEnd::Complete, kMaxListFileEntries},
      {"older, one more", QByteArray(kMaxListFileEntries + 1, '\x01'), ListReadEnd::OverLimit, 0},
      {"older, ten million", QByteArray(10'000'000, '\x01'), ListReadEnd::OverLimit, 0},
      {"newer, at the limit", kMarker + Hex("80") + emptyNewer.repeated(kMaxListFileEntries), ListReadEnd::Complete,
       kMaxListFileEntries},
      {"newer, one more", kMarker + Hex("80") + emptyNewer.repeated(kMaxListFileEntries + 1), ListReadEnd::OverLimit,
       0},
      {"texts at the limit", "T" + QByteArray(kMaxListFileTexts - 1, '\0') + Hex("01"), ListReadEnd::Complete, 1},
      {"one text more", "T" + QByteArray(kMaxListFileTexts, '\0') + Hex("01"), ListReadEnd::OverLimit, 0},
      // 31 entries of 32767 empty texts each
      {"texts in the newer format", kMarker + Hex("00") + (Hex("FF 7F 00") + Hex("00 00").repeated(32767)).repeated(31),
       ListReadEnd::OverLimit, 0},
      {"bytes at the limit", "T" + QByteArray(kMaxListFileBytes - 2, 'a') + Hex("01"), ListReadEnd::Complete, 1},
      {"one byte more", QByteArray(kMaxListFileBytes + 1, 'a'), ListReadEnd::OverLimit, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A file, which the reader counts ahead in; and a device that cannot
    // seek back, as a pipe (one that never fails), counted as it is read.
    QBuffer seekable;
    seekable.setData(c.bytes);
    seekable.open(QIODevice::ReadOnly);
    FailingDevice sequential(c.bytes, c.bytes.size() + 1);
    for (QIODevice* device : {static_cast<QIODevice*>(&seekable), static_cast<QIODevice*>(&sequential)}) {
      SCOPED_TRACE(device->isSequential() ? "sequential" : "seekable");
      const ListFileContents contents = ReadListFrom(*device);
      EXPECT_EQ(contents.end, c.end);
      EXPECT_EQ(contents.entries.size(), c.entries);
      if (c.end == ListReadEnd::OverLimit) {
        EXPECT_EQ(contents.checkboxes, std::nullopt);  // a refused file changes nothing
        EXPECT_LT(contents.bytesRead, 2 * kMaxListFileBytes);
      }
    }
  }
}

// An entry of 32767 empty texts, the most the writer gives one, takes one
// block: the count and the 32767 ends, 2 bytes each, and no text bytes. The
// same count with nothing after it is damage, not an entry of texts made up.
TEST(ListFileDevice, EmptyTextsCostNoBuffersAndMissingOnesAreDamage) {
  QBuffer whole;
  whole.setData(kMarker + Hex("80 FF 7F 01") + Hex("00 00").repeated(32767));
  whole.open(QIODevice::ReadOnly);
  const ListFileContents contents = ReadListFrom(whole);
  EXPECT_EQ(contents.end, ListReadEnd::Complete);
  ASSERT_EQ(contents.entries.size(), 1);
  const ComputerEntry& entry = contents.entries.first();
  EXPECT_EQ(entry.Mark(), CheckedMark::Checked);
  EXPECT_TRUE(entry.Caption().isEmpty());
  ASSERT_EQ(entry.SubItemCount(), 32766);
  for (qsizetype k = 0; k < entry.SubItemCount(); ++k) ASSERT_TRUE(entry.SubItem(k).isEmpty()) << k;
  EXPECT_EQ(entry.HeapBytes(), 2 * (1 + 32767));

  QBuffer missing;
  missing.setData(kMarker + Hex("80 FF 7F"));
  missing.open(QIODevice::ReadOnly);
  const ListFileContents damaged = ReadListFrom(missing);
  EXPECT_EQ(damaged.end, ListReadEnd::Damaged);
  EXPECT_EQ(damaged.damagedEntryAt, 11);
  EXPECT_TRUE(damaged.entries.isEmpty());
}

}  // namespace
