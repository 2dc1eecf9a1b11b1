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

#include <string>

ListFileForUpdate ReadListFileForUpdate(const QString& path) {
  ListFileForUpdate list;
  QFile file(path);
  if (!file.exists()) return list;
  if (!file.open(QIODevice::ReadOnly))
    throw FileOpenError(path);
  const QByteArray bytes = file.readAll();
  file.close();
  list.existed = true;

  QBuffer in;
  in.setData(bytes);
  in.open(QIODevice::ReadOnly);
  ListFileContents contents = ReadListFrom(in);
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
  if (out.data().size() != bytes.size())
    throw KelvanoError(path.toStdString() + " cannot be written back whole (a damaged file, or a text longer than " +
                       std::to_string(kMaxReadTextLength) + " bytes): its " + std::to_string(bytes.size()) +
                       " bytes would become " + std::to_string(out.data().size()));
  return list;
}

void WriteListFileForUpdate(const ListFileForUpdate& list, const QString& path) {
  ComputerList out;
  out.SetCheckboxes(list.checkboxes);
  out.ReplaceEntries(list.entries);
  WriteListFile(out, path);
}
