#include "list_file.h"

#include "computer_list.h"
#include "list_file_writer.h"
#include "runtime_errors.h"

#include <QFile>
#include <QSaveFile>

// Linux has no share modes, so the file is protected another way:
// - reading opens it read-only and takes it in one pass;
// - writing goes to a temporary file beside it that is renamed over it only
//   once everything was written (QSaveFile). A reader meanwhile sees the old
//   file whole, never a half-written one, and a failed write (a full disk)
//   leaves the previous file exactly as it was. A symbolic link keeps
//   pointing where it did: its target is the file that gets replaced, and
//   the replacement keeps the old file's permissions.

ListFileContents ReadListFileContents(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw FileOpenError(path);
  return ReadListFrom(file);
}

void ReadListFile(ComputerList& list, const QString& path) {
  ListFileContents contents = ReadListFileContents(path);
  // Parsed in full before the list changes: one reset and one insertion,
  // however long the file.
  if (contents.checkboxes) list.SetCheckboxes(*contents.checkboxes);
  list.ReplaceEntries(std::move(contents.entries));
}

void WriteListFile(const ComputerList& list, const QString& path) {
  // QSaveFile refuses an existing file that its user may not write, although
  // the rename would need only the folder's write permission.
  QSaveFile file(path);
  // In a folder where no temporary file can be made, a file the user may
  // write is written in place, without the safety of the rename, rather than
  // refused: refusing would keep the program from ever closing there.
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly)) throw FileCreateError(path);
  // Without commit() the temporary file is removed and the old one stays.
  if (!WriteListTo(list, file) || !file.commit()) throw FileCreateError(path);
}
