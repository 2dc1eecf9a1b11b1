#pragma once
// Parsing the list file from any readable device (a QFile, or a QBuffer in
// tests and the fuzzer). Never throws for the device's contents: a damaged
// file, a file cut short and a failing device all yield what could be read.

#include "computer_entry.h"

#include <QList>

#include <optional>

class QIODevice;

struct ListFileContents {
  QList<ComputerEntry> entries;
  // The check-box setting the newer format carries; none for the older one,
  // which leaves the list's setting as it was.
  std::optional<bool> checkboxes;
};

// Reads from the device's current position to its end.
ListFileContents ReadListFrom(QIODevice& device);
