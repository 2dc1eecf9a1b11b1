// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file whole (ReplaceFile), writing the list file with it
// (WriteListFile), and keeping a file that may not be written over
// (KeepListFileAside). Plain POSIX calls on the folder rather
// than QSaveFile, which follows every link it finds and, where it cannot
// make its temporary file, falls back to emptying the old file in place.
#include "list/file/list_file.h"

#include "list/file/file_replace.h"
#include "list/file/in_place_save.h"
#include "list/file/list_file_links.h"
#include "list/file/list_file_writer.h"
#include "list/model/computer_entry.h"
#include "list/texts/runtime_errors.h"
#include "net/base/descriptor.h"

#include <QBuffer>
#include <QBuffer>
#include <QFile>
#include <QIODevice>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The list from the descriptor's current offset on.
bool WriteListToDescriptor(const QList<ComputerEntry>& entries, bool checkboxes, int fd) {
  QFile file;
  if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) return false;
  return WriteListTo(entries, checkboxes, file);
}

// A complete copy under a new name (O_EXCL: never over an existing one).
bool CopyToNewFile(const QByteArray& from, const QByteArray& to, const struct stat& info) {
  Descriptor in(open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!in.IsOpen()) return false;
  Descriptor out(open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!out.IsOpen()) return false;
  bool ok = fchmod(out.Get(), info.st_mode & 0777) == 0;
  char buffer[64 * 1024];
  while (ok) {
    const ssize_t got = read(in.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < got;) {
      const ssize_t put = write(out.Get(), buffer + done, got - done);
      if (put < 0 && errno == EINTR) continue;
      ok = put > 0;
      done += put;
    }
  }
  ok = ok && fsync(out.Get()) == 0;
  ok = out.Close() && ok;
  if (!ok) {
    unlink(to.constData());
    errno = EIO;
  }
  return ok;
}

// Gives the new file the old one's permissions, then its group, then its
// owner, each as far as the user may. The order matters: only the file's
// owner may change its mode (root too, unless it holds CAP_FOWNER), so the
// mode goes first while the file is still the user's; and a user who may not
// give the file away may still give it a group of their own, so group and
// owner are asked for apart. A group member saving a list in a shared folder
// thus keeps its group, and with it the owner's access. Only the mode must
// be kept: without it the new file could be open to more people than the old.
bool KeepOwnership(int fd, const struct stat& old) {
  if (fchmod(fd, old.st_mode & 0777) != 0) return false;
  [[maybe_unused]] const int group = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  [[maybe_unused]] const int owner = fchown(fd, old.st_uid, static_cast<gid_t>(-1));
  return true;
}

// The name a kept file gets: "<file>.bak", then "<file>.1.bak" and on.
constexpr int kBackupNames = 1000;
QByteArray BackupName(const QByteArray& file, int number) {
  return number == 0 ? file + ".bak" : file + '.' + QByteArray::number(number) + ".bak";
}

}  // namespace

void ReplaceFile(const QString& path, const FileContentsWriter& write, const WholeContents& wholeBytes,
                 mode_t newFileMode) {
  const auto target = FollowListFileLinks(QFile::encodeName(path));
  if (!target) throw FileCreateError(path);
  if (target->exists && !S_ISREG(target->info.st_mode)) throw FileCreateError(path);
  // A file its user may not write is refused, although replacing it would
  // need only the folder's write permission.
  if (target->exists && faccessat(AT_FDCWD, target->path.constData(), W_OK, AT_EACCESS) != 0)
    throw FileCreateError(path);
  // O_PATH: the folder needs no read permission, only what making and
  // renaming a file in it needs.
  const Descriptor folder(open(FolderOfPath(target->path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsOpen()) throw FileCreateError(path);
  const QByteArray name = NameInPath(target->path);

  QByteArray temporaryName;
  Descriptor temporary(
      MakeTemporaryFile(folder.Get(), name, O_WRONLY, target->exists ? 0600 : newFileMode, temporaryName));
  if (!temporary.IsOpen()) {
    // Only a folder that refuses new files for want of permission lets an
    // existing file be written in place; a full disk or quota never does.
    const bool noPermission = errno == EACCES || errno == EPERM;
    if (noPermission && target->exists && SaveInPlace(folder.Get(), target->path, target->info, wholeBytes()))
      return;
    throw FileCreateError(path);
  }
  const bool ok = (!target->exists || KeepOwnership(temporary.Get(), target->info)) && write(temporary.Get()) &&
                  fsync(temporary.Get()) == 0;
  const bool closed = temporary.Close();
  // renameat replaces whatever has the name by then, a link included, and
  // never writes through it.
  if (!ok || !closed || renameat(folder.Get(), temporaryName.constData(), folder.Get(), name.constData()) != 0) {
    unlinkat(folder.Get(), temporaryName.constData(), 0);
    throw FileCreateError(path);
  }
}

void WriteListFile(const QList<ComputerEntry>& entries, bool checkboxes, const QString& path) {
  ReplaceFile(
      path, [&](int fd) { return WriteListToDescriptor(entries, checkboxes, fd); },
      [&] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        WriteListTo(entries, checkboxes, buffer);
        return bytes;
      });
}

std::optional<QString> KeepListFileAside(const QString& path) {
  const auto target = FollowListFileLinks(QFile::encodeName(path));
  if (!target || (target->exists && !S_ISREG(target->info.st_mode))) throw FileCreateError(path);
  if (!target->exists) return std::nullopt;
  for (int number = 0; number < kBackupNames; ++number) {
    const QByteArray backup = BackupName(target->path, number);
    // A second name for the same file: atomic, never over an existing name,
    // and every byte stays, also those that could not be read.
    if (linkat(AT_FDCWD, target->path.constData(), AT_FDCWD, backup.constData(), 0) == 0)
      return QFile::decodeName(backup);
    if (errno == EEXIST) continue;
    // No hard link possible here (a file system without them, or another
    // user's file where protected_hardlinks is on): a copy.
    if (CopyToNewFile(target->path, backup, target->info)) return QFile::decodeName(backup);
    if (errno != EEXIST) break;
  }
  throw FileCreateError(path);
}
