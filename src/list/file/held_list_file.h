// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list file as the main window holds it from its start to its close:
// locked against other windows (ListFileLock), read once, and written back
// at close so that nothing is lost that was not read whole.
//
// A file that could not be read whole (a read error of the file system, a
// file over the size limits, a file that could not be opened) is kept at the
// first save under a backup name (KeepListFileAside: "MAC.ini.bak", or the
// first free "MAC.ini.N.bak") before the list replaces it; when it cannot
// be kept, the save fails with the create error and the file stays.

#include "list/file/list_file_lock.h"
#include "net/base/errors.h"

#include <QString>

#include <optional>

class ComputerList;

class HeldListFile {
public:
  explicit HeldListFile(QString path);

  // Takes the lock. False when another window (or, beyond the wait, a
  // kelvano-cli writer) holds it, or its lock file cannot be used: the file
  // is then neither read nor written here. Otherwise a save of this list
  // that was stopped is finished first (FinishInterruptedSave), and what
  // stopped saves left beside the file is removed.
  bool Open();
  bool HeldElsewhere() const { return ListFileLock::Refuses(lockState_); }

  // After Open() failed: what the window says before it ends, in the
  // language at `language` (who holds the list and how to go on).
  QString RefusalMessage(int language) const;

  // Reads the file into the list (ReadListFile). Returns the message for a
  // file that was not read whole (the list holds what was read); throws
  // FileOpenError. In both cases the file is kept at the save.
  std::optional<KelvanoError> Read(ComputerList& list);

  // Writes the list (WriteListFile). When the file was not read whole, it is
  // first kept aside; the name it is kept under is returned once, by the
  // save that replaced it. Throws FileCreateError; the file is then as it
  // was (and a backup name once made is reused by the next save).
  std::optional<QString> Save(const ComputerList& list);

  const QString& Path() const { return path_; }

private:
  QString path_;
  ListFileLock lock_;
  ListFileLock::State lockState_ = ListFileLock::State::NoLock;
  bool keepOriginal_ = false;
  std::optional<QString> backup_;
};
