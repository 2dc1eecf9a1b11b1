// SPDX-License-Identifier: GPL-3.0-or-later
// An entry keeps its texts in one block whose count and offsets are 2 or 4
// bytes wide; every text must come back byte for byte on both sides of each
// width boundary, after every kind of change, and through copies and moves.
#include "list/model/computer_entry.h"
#include "list_file_test_support.h"

#include <QByteArray>
#include <QList>

#include <cctype>
#include <utility>

#include <gtest/gtest.h>

namespace {

// What an entry should hold, kept the plain way.
struct Texts {
  QByteArray caption;
  QList<QByteArray> subItems;
};

void ExpectHolds(const ComputerEntry& entry, const Texts& texts) {
  ASSERT_EQ(entry.Caption(), texts.caption);
  ASSERT_EQ(entry.SubItemCount(), texts.subItems.size());
  for (qsizetype k = 0; k < texts.subItems.size(); ++k) ASSERT_EQ(entry.SubItem(k), texts.subItems.at(k)) << k;
  EXPECT_EQ(entry.SubItems(), texts.subItems);
}

QByteArray Bytes(qsizetype size, char first) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>(first + i % 7);
  return bytes;
}

struct Shape {
  const char* name;
  Texts texts;
};

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

// The narrow form holds up to 65535 texts and 65535 bytes of text.
QList<Shape> Shapes() {
  return {
      {"empty", {}},
      {"caption only", {"PC-1", {}}},
      {"empty caption, empty sub-item", {"", {""}}},
      {"zero bytes inside", {QByteArray("a\0b", 3), {QByteArray("\0", 1), "", QByteArray("x\0\0", 3)}}},
      {"typical", {"PC-1", {"B\xFCro 2", "00-11-22-33-44-55", " "}}},
      {"65535 bytes of text", {Bytes(65531, 'a'), {"bcd", "e"}}},
      {"65536 bytes of text", {Bytes(65532, 'a'), {"bcd", "e"}}},
      {"one text of 70000 bytes", {"", {Bytes(70000, 'k')}}},
      {"32767 texts", {"c", QList<QByteArray>(32766, "s")}},
      {"65535 texts", {"", QList<QByteArray>(65534, "")}},
      {"65536 texts", {"", QList<QByteArray>(65535, "")}},
      {"65536 texts with bytes", {"x", QList<QByteArray>(65535, "yz")}},
  };
}

class EntryShapes : public testing::TestWithParam<Shape> {};

TEST_P(EntryShapes, HoldTheirTextsThroughEveryChange) {
  Texts texts = GetParam().texts;
  ComputerEntry entry(texts.caption, texts.subItems, CheckedMark::Checked);
  ExpectHolds(entry, texts);
  EXPECT_EQ(entry.Mark(), CheckedMark::Checked);

  // Copies are equal and independent; a move leaves the texts with the target.
  ComputerEntry copy = entry;
  EXPECT_EQ(copy, entry);
  copy.SetCaption("other");
  ExpectHolds(entry, texts);
  EXPECT_NE(copy, entry);
  ComputerEntry moved = std::move(copy);
  EXPECT_EQ(moved.Caption(), "other");
  copy = entry;  // a moved-from entry can be assigned again
  EXPECT_EQ(copy, entry);

  // Appending, replacing and growing a text past the narrow limits.
  entry.AppendSubItem("appended");
  texts.subItems.append("appended");
  ExpectHolds(entry, texts);
  entry.SetSubItem(0, Bytes(65600, 'p'));
  texts.subItems[0] = Bytes(65600, 'p');
  ExpectHolds(entry, texts);
  entry.SetSubItem(0, "");
  texts.subItems[0] = "";
  ExpectHolds(entry, texts);
  entry.SetCaption(QByteArray("h\0st", 4));
  texts.caption = QByteArray("h\0st", 4);
  ExpectHolds(entry, texts);

  // A text of the entry itself as the new text.
  entry.SetCaption(entry.SubItem(entry.SubItemCount() - 1));
  texts.caption = texts.subItems.last();
  ExpectHolds(entry, texts);
  entry.AppendSubItem(entry.Caption());
  texts.subItems.append(texts.caption);
  ExpectHolds(entry, texts);
  EXPECT_EQ(entry.Mark(), CheckedMark::Checked);
}

INSTANTIATE_TEST_SUITE_P(ComputerEntry, EntryShapes, testing::ValuesIn(Shapes()),
                         [](const testing::TestParamInfo<Shape>& info) {
                           QByteArray name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name.toStdString();
                         });

// Equality is by texts and mark; an empty sub-item is not the same as none.
TEST(ComputerEntry, EqualityComparesTextsAndMark) {
  const ComputerEntry typical("PC-1", {"a", "b"});
  EXPECT_EQ(typical, ComputerEntry("PC-1", QList<QByteArray>{"a", "b"}));
  EXPECT_NE(typical, ComputerEntry("PC-1", {"a", "b"}, CheckedMark::Unchecked));
  EXPECT_NE(typical, ComputerEntry("PC-1", {"a", "b", ""}));
  EXPECT_NE(typical, ComputerEntry("PC-1", {"ab"}));
  EXPECT_NE(typical, ComputerEntry("PC-1", {"a", QByteArray("b\0", 2)}));
  EXPECT_EQ(ComputerEntry(), ComputerEntry(""));
  EXPECT_NE(ComputerEntry(), ComputerEntry("", {""}));
}

// The block is the only allocation: its size is the count, one end per
// text and the bytes, and an entry of nothing has none.
TEST(ComputerEntry, OneBlockOfCountOffsetsAndBytes) {
  EXPECT_EQ(ComputerEntry().HeapBytes(), 0);
  EXPECT_EQ(ComputerEntry("", {}, CheckedMark::Checked).HeapBytes(), 0);
  EXPECT_EQ(ComputerEntry("PC-1", {"B\xFCro 2", "00-11-22-33-44-55", " "}).HeapBytes(), 2 * 5 + 4 + 6 + 17 + 1);
  EXPECT_EQ(ComputerEntry("", {Bytes(65535, 'a')}).HeapBytes(), 2 * 3 + 65535);
  EXPECT_EQ(ComputerEntry("", {Bytes(65536, 'a')}).HeapBytes(), 4 * 3 + 65536);
  ComputerEntry shrinking("", {Bytes(65536, 'a')});
  shrinking.SetSubItem(0, "a");
  EXPECT_EQ(shrinking.HeapBytes(), 2 * 3 + 1);
  shrinking.SetSubItem(0, "");
  EXPECT_EQ(shrinking.HeapBytes(), 2 * 3) << "a sub-item, even an empty one, keeps the block";
}

// The builder ends texts from pieces, ends empty texts, drops bytes that
// were never ended, and starts empty after each entry.
TEST(ComputerEntryBuilder, BuildsEntriesFromPieces) {
  ComputerEntryBuilder builder;
  EXPECT_EQ(builder.Take(CheckedMark::Unchecked), ComputerEntry("", {}, CheckedMark::Unchecked));

  builder.AppendBytes("PC");
  builder.AppendBytes(QByteArray("-\0", 2));
  builder.EndText();
  builder.AppendText("");
  builder.AppendText("00-11");
  builder.AppendBytes("cut off");
  EXPECT_EQ(builder.TextCount(), 3);
  EXPECT_EQ(builder.Take(CheckedMark::Checked),
            ComputerEntry(QByteArray("PC-\0", 4), {"", "00-11"}, CheckedMark::Checked));

  EXPECT_EQ(builder.TextCount(), 0);
  builder.AppendText("host");
  for (int i = 0; i < 3; ++i) builder.EndText();
  EXPECT_EQ(builder.Take(CheckedMark::Unset), ComputerEntry("host", {"", "", ""}));
  for (int i = 0; i < 3; ++i) builder.EndText();
  EXPECT_EQ(builder.Take(CheckedMark::Unset), ComputerEntry("", {"", ""}));
}

}  // namespace
