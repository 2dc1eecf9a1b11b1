#include "list_file_update.h"

#include "computer_list.h"
#include "errors.h"
#include "list_file.h"
#include "list_file_format.h"
#include "list_file_reader.h"
#include "list_file_writer.h"
#include "runtime_errors.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <string>

ListFileInUseError::ListFileInUseError(const QString& path, const QString& lockPath)
    : KelvanoError(path.toStdString() + " is open in a Kelvano window (" + lockPath.toStdString() +
                   " is held); close the window first. Nothing was written"),
      path_(path),
      lockPath_(lockPath) {}

ListFileForUpdate ReadListFileForUpdate(const QString& path, bool toWrite) {
  ListFileForUpdate list;
  if (toWrite) {
    list.lock = std::make_shared<ListFileLock>(path);
    if (list.lock->Take(kListLockWait) == ListFileLock::State::HeldElsewhere)
      throw ListFileInUseError(path, list.lock->Path());
  }
  if (!QFileInfo::exists(path)) return list;
  ListFileContents contents = ReadListFileContents(path);
  if (auto problem = ListReadProblem(path, contents)) throw *problem;
  list.existed = true;
  const qint64 fileSize = contents.bytesRead;
  list.entries = std::move(contents.entries);
  list.checkboxes = contents.checkboxes.value_or(false);
  list.olderFormat = !contents.checkboxes;
  if (list.olderFormat) return list;

  // The writer gives back every byte of a file the window wrote, but for
  // flag bits it does not keep; a shorter result means the reader stopped
  // early or cut a text, and writing would lose what it did not keep.
  ComputerList asRead;
  asRead.SetCheckboxes(list.checkboxes);
  asRead.ReplaceEntries(list.entries);
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  WriteListTo(asRead, out);
  if (out.data().size() != fileSize)
    throw KelvanoError(path.toStdString() + " cannot be written back whole (a damaged file, or a text longer than " +
                       std::to_string(kMaxReadTextLength) + " bytes): its " + std::to_string(fileSize) +
                       " bytes would become " + std::to_string(out.data().size()));
  return list;
}

void WriteListFileForUpdate(const ListFileForUpdate& list, const QString& path) {
  ComputerList out;
  out.SetCheckboxes(list.checkboxes);
  out.ReplaceEntries(list.entries);
  if (list.entries.size() > kMaxListFileEntries)
    throw KelvanoError(path.toStdString() + " would hold " + std::to_string(list.entries.size()) +
                       " entries, more than the " + std::to_string(kMaxListFileEntries) +
                       " a list file may have; nothing was written");
  qsizetype texts = 0;
  for (const ComputerEntry& entry : list.entries) texts += 1 + entry.SubItemCount();
  if (texts > kMaxListFileTexts)
    throw KelvanoError(path.toStdString() + " would hold " + std::to_string(texts) + " texts, more than the " +
                       std::to_string(kMaxListFileTexts) + " a list file may have; nothing was written");
  QBuffer sized;
  sized.open(QIODevice::WriteOnly);
  WriteListTo(out, sized);
  if (sized.size() > kMaxListFileBytes)
    throw KelvanoError(path.toStdString() + " would be " + std::to_string(sized.size()) + " bytes, more than the " +
                       std::to_string(kMaxListFileBytes / (1024 * 1024)) +
                       " MiB a list file may have; nothing was written");
  WriteListFile(out, path);
}
