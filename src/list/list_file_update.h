#pragma once
// Changing the list file from outside the window (kelvano-cli import): the
// file is read whole, checked to come back whole through the window's
// writer, changed, and written with WriteListFile, atomically.

#include "computer_entry.h"

#include <QList>
#include <QString>

struct ListFileForUpdate {
  QList<ComputerEntry> entries;
  bool checkboxes = false;
  bool existed = false;      // false: there was no file, the list starts empty
  bool olderFormat = false;  // read in the older format; written in the newer one
};

// Reads the list file at `path`; a missing file gives an empty list. Throws
// KelvanoError "Datei <path> kann nicht geöffnet werden" for a file that
// exists but cannot be read, and a KelvanoError naming the byte where
// reading stopped for a newer-format file that writing back would shorten
// (a damaged file, whose entries after the damage would be lost, or a text
// longer than the reader keeps).
ListFileForUpdate ReadListFileForUpdate(const QString& path);

// Writes the entries through WriteListFile (same errors).
void WriteListFileForUpdate(const ListFileForUpdate& list, const QString& path);
