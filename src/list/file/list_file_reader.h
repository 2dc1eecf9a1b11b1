// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Parsing the list file from any readable device (a QFile, or a QBuffer in
// tests and the fuzzer). Never throws for the device's contents: a damaged
// file, a file cut short and a failing device all yield what could be read,
// and the contents say whether the device failed or the limits were passed.

#include "list/model/computer_entry.h"

#include <QList>
#include <QString>

#include <optional>

class QIODevice;

// How reading ended. Damaged contents end it too, but count as Complete:
// the list file's own rules say what such a file yields.
enum class ListReadEnd {
  Complete,      // the end of the data was reached
  DeviceFailed,  // the device reported an error; the entries are those read before
  OverLimit,     // more than kMaxListFileBytes, kMaxListFileEntries or
                 // kMaxListFileTexts; no entries
};

struct ListFileContents {
  QList<ComputerEntry> entries;
  // The check-box setting the newer format carries; none for the older one,
  // which leaves the list's setting as it was.
  std::optional<bool> checkboxes;
  ListReadEnd end = ListReadEnd::Complete;
  QString deviceError;  // the device's errorString() when it failed
  qint64 bytesRead = 0;  // taken from the device
  // The older format only: the data does not end with an entry's terminator,
  // so its last entry was cut off (the text the data ends in is dropped,
  // and an entry that had no whole text yet with it). The newer format has
  // no terminator to tell.
  bool endsInsideEntry = false;
};

// Reads from the device's current position to its end.
ListFileContents ReadListFrom(QIODevice& device);
