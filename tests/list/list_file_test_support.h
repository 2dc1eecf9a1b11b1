// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the list file's tests: byte fixtures written as hex, lists built
// from entries, and files in a temporary folder.

#include "list/model/computer_entry.h"
#include "list/model/computer_list.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <ostream>

// Readable failure messages: texts as hex (long ones shortened), the mark by
// name.
inline void PrintTo(const ComputerEntry& entry, std::ostream* os) {
  const auto text = [os](QByteArrayView bytes) {
    *os << "[" << bytes.first(std::min<qsizetype>(bytes.size(), 16)).toByteArray().toHex(' ').constData();
    if (bytes.size() > 16) *os << " ... (" << bytes.size() << " bytes)";
    *os << "]";
  };
  static const char* const kMarks[] = {"Unset", "Checked", "Unchecked"};
  text(entry.Caption());
  *os << " +";
  for (qsizetype k = 0; k < entry.SubItemCount(); ++k) text(entry.SubItem(k));
  *os << " " << kMarks[static_cast<int>(entry.Mark())];
}

namespace list_file_test {

// Hex digits with any spacing: "4C 49 53".
inline QByteArray Hex(const char* digits) { return QByteArray::fromHex(digits); }

inline const QByteArray kMarker = Hex("4C 49 53 54 56 49 45 57 30 31");  // "LISTVIEW01"

// The list of one entry made by AddEntry from PC-1, Büro 2 (windows-1252)
// and 00-11-22-33-44-55, with its status still the single blank.
inline const QByteArray kBuero2 = Hex("42 FC 72 6F 20 32");
inline const QByteArray kWorkedExample = kMarker + Hex(
    "00"
    "04 00 01"
    "04 00 50 43 2D 31"
    "06 00 42 FC 72 6F 20 32"
    "11 00 30 30 2D 31 31 2D 32 32 2D 33 33 2D 34 34 2D 35 35"
    "01 00 20");
inline const QByteArray kWorkedExampleOlder = Hex(
    "54 50 43 2D 31 00 42 FC 72 6F 20 32 00 30 30 2D 31 31 2D 32 32 2D 33 33 2D 34 34 2D 35 35 00 20 01");

inline ComputerEntry Entry(QByteArray caption, QList<QByteArray> subItems = {},
                           CheckedMark mark = CheckedMark::Unset) {
  return ComputerEntry(caption, subItems, mark);
}

inline ComputerEntry WorkedExampleEntry(CheckedMark mark) {
  return Entry("PC-1", {kBuero2, "00-11-22-33-44-55", " "}, mark);
}

inline void Fill(ComputerList& list, const QList<ComputerEntry>& entries, bool checkboxes) {
  list.SetCheckboxes(checkboxes);
  list.ReplaceEntries(entries);
}

inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot open>");
}

inline bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace list_file_test
