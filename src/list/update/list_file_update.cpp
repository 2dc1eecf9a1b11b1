// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/update/list_file_update.h"

#include "list/file/in_place_save.h"
#include "list/file/list_file.h"
#include "list/file/list_file_format.h"
#include "list/file/list_file_reader.h"
#include "list/file/list_file_writer.h"
#include "list/texts/language_table.h"
#include "list/texts/runtime_errors.h"
#include "net/base/errors.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <string>

namespace {

std::string UseError(const QString& path, ListFileLock::State state, const ListFileLock& lock) {
  const QString who = ListLockRefusalText(state, lock, LanguagePosition(QString::fromLatin1(kLanguageEnglish)), path);
  if (!who.isEmpty()) return who.toStdString() + " Nothing was written";
  return path.toStdString() + " is open in a Kelvano window (" + lock.Path().toStdString() +
         " is held); close the window first. Nothing was written";
}

bool SameTexts(const ComputerEntry& a, const ComputerEntry& b) {
  if (a.Caption() != b.Caption() || a.SubItemCount() != b.SubItemCount()) return false;
  for (qsizetype k = 0; k < a.SubItemCount(); ++k)
    if (a.SubItem(k) != b.SubItem(k)) return false;
  return true;
}

// Writing back must not lose what the file holds. A damaged file has been
// refused already (ListReadProblem). The writer gives back every byte of a
// newer-format file the window wrote, but for flag bits it does not keep; a
// shorter or longer result means the reader cut a text (at a zero byte or
// past the bytes it keeps). An older-format file becomes a newer one, so
// its bytes cannot be compared: its entries must come back the same from
// the newer format (which keeps fewer bytes of a text, and fewer texts of an
// entry, than the older one can hold).
void CheckWrittenBackWhole(const QString& path, const ListFileForUpdate& list, const ListFileContents& contents) {
  const std::string notWhole = path.toStdString() + " cannot be written back whole (a text longer than " +
                               std::to_string(kMaxReadTextLength) + " bytes, or bytes the window would not keep): ";
  if (!list.olderFormat) {
    const qint64 size = WrittenListSize(list.entries, list.checkboxes);
    if (size != contents.bytesRead)
      throw KelvanoError(notWhole + "its " + std::to_string(contents.bytesRead) + " bytes would become " +
                         std::to_string(size));
    return;
  }
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  WriteListTo(list.entries, list.checkboxes, out);
  out.seek(0);
  const ListFileContents again = ReadListFrom(out);
  for (qsizetype i = 0; i < list.entries.size(); ++i)
    if (i >= again.entries.size() || !SameTexts(list.entries[i], again.entries[i]))
      throw KelvanoError(notWhole + "entry " + std::to_string(i + 1) + " would not be read back the same");
}

}  // namespace

ListFileInUseError::ListFileInUseError(const QString& path, ListFileLock::State state, const ListFileLock& lock)
    : KelvanoError(UseError(path, state, lock)), path_(path), lockPath_(lock.Path()) {
  for (int language = 0; language < kLanguageCount; ++language)
    refusals_[language] = ListLockRefusalText(state, lock, language, path);
}

ListFileForUpdate ReadListFileForUpdate(const QString& path, bool toWrite) {
  ListFileForUpdate list;
  if (toWrite) {
    list.lock = std::make_shared<ListFileLock>(path);
    const ListFileLock::State state = list.lock->Take(kListLockWait);
    if (ListFileLock::Refuses(state))
      throw ListFileInUseError(path, state, *list.lock);
    // A save that was stopped is finished (or its leftovers removed) before
    // the list is read for changing.
    FinishInterruptedSave(path);
    if (state == ListFileLock::State::Held) RemoveAbandonedTemporaries(path);
  }
  if (!QFileInfo::exists(path)) return list;
  ListFileContents contents = ReadListFileContents(path);
  if (auto problem = ListReadProblem(path, contents)) throw *problem;
  list.existed = true;
  list.entries = std::move(contents.entries);
  list.checkboxes = contents.checkboxes.value_or(false);
  list.olderFormat = !contents.checkboxes;
  CheckWrittenBackWhole(path, list, contents);
  return list;
}

void WriteListFileForUpdate(const ListFileForUpdate& list, const QString& path) {
  if (list.entries.size() > kMaxListFileEntries)
    throw KelvanoError(path.toStdString() + " would hold " + std::to_string(list.entries.size()) +
                       " entries, more than the " + std::to_string(kMaxListFileEntries) +
                       " a list file may have; nothing was written");
  qsizetype texts = 0;
  for (const ComputerEntry& entry : list.entries) texts += 1 + entry.SubItemCount();
  if (texts > kMaxListFileTexts)
    throw KelvanoError(path.toStdString() + " would hold " + std::to_string(texts) + " texts, more than the " +
                       std::to_string(kMaxListFileTexts) + " a list file may have; nothing was written");
  const qint64 size = WrittenListSize(list.entries, list.checkboxes);
  if (size > kMaxListFileBytes)
    throw KelvanoError(path.toStdString() + " would be " + std::to_string(size) + " bytes, more than the " +
                       std::to_string(kMaxListFileBytes / (1024 * 1024)) +
                       " MiB a list file may have; nothing was written");
  WriteListFile(list.entries, list.checkboxes, path);
}
