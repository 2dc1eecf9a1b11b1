// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/file/held_list_file.h"

#include "list/file/in_place_save.h"
#include "list/file/list_file.h"
#include "list/model/computer_list.h"
#include "list/texts/language_table.h"

HeldListFile::HeldListFile(QString path) : path_(std::move(path)), lock_(path_) {}

bool HeldListFile::Open() {
  lockState_ = lock_.Take(kListLockWait);
  if (HeldElsewhere()) return false;
  // What a save that was stopped left: finished or removed before the list
  // is read, so the window shows the list the file will hold.
  FinishInterruptedSave(path_);
  if (lockState_ == ListFileLock::State::Held) RemoveAbandonedTemporaries(path_);
  return true;
}

QString HeldListFile::RefusalMessage(int language) const {
  const QString who = ListLockRefusalText(lockState_, lock_, language, path_);
  if (who.isEmpty()) return LanguageString(language, kTextMsgListOpenElsewhere).arg(path_);
  return who + ' ' + LanguageString(language, kTextMsgWindowCloses);
}

std::optional<KelvanoError> HeldListFile::Read(ComputerList& list) {
  // Set first: an error thrown while reading leaves the file unread.
  keepOriginal_ = true;
  auto problem = ReadListFile(list, path_);
  keepOriginal_ = problem.has_value();
  return problem;
}

std::optional<QString> HeldListFile::Save(const ComputerList& list) {
  if (HeldElsewhere()) return std::nullopt;
  if (keepOriginal_ && !backup_) backup_ = KeepListFileAside(path_);
  WriteListFile(list.Entries(), list.Checkboxes(), path_);
  keepOriginal_ = false;
  return std::exchange(backup_, std::nullopt);
}
