// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/file/list_file.h"

#include "list/file/in_place_save.h"
#include "list/file/list_file_format.h"
#include "list/model/computer_list.h"
#include "list/texts/language_table.h"
#include "list/texts/runtime_errors.h"
#include "net/base/descriptor.h"

#include <QBuffer>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

// Linux has no share modes, so the file is protected another way:
// - reading opens it read-only and takes it in one pass;
// - writing goes to a temporary file beside it that is renamed over it only
//   once everything was written (list_file_save.cpp). A reader meanwhile sees
//   the old file whole, never a half-written one; where the save must write
//   over the file itself, the reader takes the new list from the save's
//   record (in_place_save.h);
// - one writer at a time: a window, or kelvano-cli while it changes the list,
//   holds the list's lock file (list_file_lock.h).

ListFileContents ReadListFileContents(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  // Only a regular file is opened: opening a pipe would wait for a writer,
  // and a device (/dev/zero) never ends. It is looked at before opening and
  // once more after, in case it was swapped in between.
  struct stat info {};
  if (stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) throw FileOpenError(path);
  Descriptor fd(open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) throw FileOpenError(path);
  if (auto pending = PendingSaveBytes(name, info)) {
    QBuffer record(&*pending);
    record.open(QIODevice::ReadOnly);
    return ReadListFrom(record);
  }
  if (info.st_size > kMaxListFileBytes) {
    ListFileContents refused;
    refused.end = ListReadEnd::OverLimit;
    return refused;
  }
  fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  QFile file;
  if (!file.open(fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) throw FileOpenError(path);
  fd.Release();  // the file closes it now
  return ReadListFrom(file);
}

std::optional<KelvanoError> ListReadProblem(const QString& path, const ListFileContents& contents) {
  const int german = LanguagePosition(QString::fromLatin1(kLanguageGerman));
  // Each in one pass, so that a path holding "%2" stays as it is.
  switch (contents.end) {
    case ListReadEnd::Complete: return std::nullopt;
    case ListReadEnd::DeviceFailed: return FileReadError(path, contents.deviceError);
    case ListReadEnd::OverLimit:
      return KelvanoError(LanguageString(german, kTextMsgListTooLarge)
                              .arg(path, QString::number(kMaxListFileBytes / (1024 * 1024)),
                                   QString::number(kMaxListFileEntries), QString::number(kMaxListFileTexts))
                              .toStdString());
    case ListReadEnd::Damaged:
      return KelvanoError(LanguageString(german, kTextMsgListDamaged)
                              .arg(path, QString::number(contents.entries.size() + 1),
                                   QString::number(contents.damagedEntryAt))
                              .toStdString());
  }
  return std::nullopt;
}

std::optional<KelvanoError> ReadListFile(ComputerList& list, const QString& path) {
  ListFileContents contents = ReadListFileContents(path);
  // Said before the entries move into the list: a damage's message counts them.
  auto problem = ListReadProblem(path, contents);
  // Parsed in full before the list changes: one reset and one insertion,
  // however long the file.
  if (contents.checkboxes) list.SetCheckboxes(*contents.checkboxes);
  list.ReplaceEntries(std::move(contents.entries));
  return problem;
}
