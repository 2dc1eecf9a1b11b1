// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Parsing the list file from any readable device (a QFile, or a QBuffer in
// tests and the fuzzer). Never throws for the device's contents: a damaged
// file and a failing device yield what could be read before the damage or
// the failure, and the contents say how reading ended.

#include "list/model/computer_entry.h"

#include <QList>
#include <QString>

#include <optional>

class QIODevice;

// How reading ended.
enum class ListReadEnd {
  Complete,      // the end of the data was reached after a whole entry
  DeviceFailed,  // the device reported an error; the entries are those read before
  OverLimit,     // more than kMaxListFileBytes, kMaxListFileEntries or
                 // kMaxListFileTexts; no entries
  Damaged,       // the data ends inside an entry: a field cut off, a length or
                 // text count that promises more than is there, an older-format
                 // entry without its terminator. The entries are those before it
};

struct ListFileContents {
  QList<ComputerEntry> entries;
  // The check-box setting the newer format carries; none for the older one,
  // which leaves the list's setting as it was.
  std::optional<bool> checkboxes;
  ListReadEnd end = ListReadEnd::Complete;
  QString deviceError;  // the device's errorString() when it failed
  qint64 bytesRead = 0;  // taken from the device
  // Damaged: the offset, from the start of the data, of the entry the data
  // ends inside (entry number entries.size() + 1); -1 otherwise.
  qint64 damagedEntryAt = -1;
};

// Reads from the device's current position to its end.
ListFileContents ReadListFrom(QIODevice& device);
