// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Changing the list file from outside the window (kelvano-cli import and
// discover --add): the file's lock is taken (no window may have the list
// open), the file is read whole, checked to come back whole through the
// window's writer, changed, and written with WriteListFile, atomically.

#include "list/file/list_file_lock.h"
#include "list/model/computer_entry.h"
#include "list/texts/language_table.h"
#include "net/base/errors.h"

#include <QList>
#include <QString>

#include <array>
#include <memory>

struct ListFileForUpdate {
  QList<ComputerEntry> entries;
  bool checkboxes = false;
  bool existed = false;      // false: there was no file, the list starts empty
  bool olderFormat = false;  // read in the older format; written in the newer one
  // Held from reading to writing; released with the last copy.
  std::shared_ptr<ListFileLock> lock;
};

// The list's lock was not taken: a window has the list open (its lock is
// held by a live process), or the lock file names another host or cannot be
// used. The message says who holds it and how to go on.
class ListFileInUseError : public KelvanoError {
public:
  ListFileInUseError(const QString& path, ListFileLock::State state, const ListFileLock& lock);
  // For a message of its own (kelvano-cli's, in the user's language): the
  // list, its lock file, and who holds the lock in the words of the
  // language at `language` (ListLockRefusalText; empty for another window
  // of this user on this host).
  const QString& Path() const noexcept { return path_; }
  const QString& LockPath() const noexcept { return lockPath_; }
  const QString& Refusal(int language) const { return refusals_.at(language); }

private:
  QString path_;
  QString lockPath_;
  std::array<QString, kLanguageCount> refusals_;
};

// Takes the file's lock (unless only `toWrite` is false: a look that writes
// nothing) and reads the list file at `path`; a missing file
// gives an empty list. Throws ListFileInUseError when the lock is not taken
// (a window holds it, or its file cannot be used), KelvanoError "Datei
// <path> kann nicht geöffnet werden" for a file that exists but cannot be
// read (or is no regular file), the read error's, the size limit's or the
// damage's message (ListReadProblem) for a file that was not read whole, and
// a KelvanoError for a file of either format that writing back would not
// keep whole (a text longer than the reader keeps, a zero byte in a text,
// bytes the writer would write otherwise).
ListFileForUpdate ReadListFileForUpdate(const QString& path, bool toWrite = true);

// Writes the entries through WriteListFile (same errors). A list beyond
// kMaxListFileEntries or kMaxListFileBytes, which no reader would take, is
// refused with a KelvanoError before anything is written.
void WriteListFileForUpdate(const ListFileForUpdate& list, const QString& path);
