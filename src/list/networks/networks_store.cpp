// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/networks/networks_store.h"

#include "list/file/file_replace.h"
#include "list/file/in_place_save.h"
#include "list/file/list_file_lock.h"
#include "list/texts/language_table.h"
#include "net/base/descriptor.h"
#include "net/base/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

NetworksProblem FileProblem(NetworksProblem::Kind kind, const QString& value = {}) {
  NetworksProblem problem;
  problem.kind = kind;
  problem.value = value;
  return problem;
}

bool WriteAll(int fd, const QByteArray& bytes) {
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t put = write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += put;
  }
  return true;
}

}  // namespace

QString NetworksFilePath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/kelvano/") + QString::fromLatin1(kNetworksFileName);
}

NetworksRead ReadNetworksFile(const QString& path) {
  NetworksRead read;
  // Without blocking: a pipe or a device named like the file is refused,
  // never waited on.
  Descriptor fd(open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.IsOpen()) {
    const int openError = errno;
    // A file that is not there, or that this user cannot even see (a run
    // as another user that kept HOME, whose folders are closed to it), is no
    // file; one that is there and cannot be read is a problem.
    struct stat seen {};
    if (openError == ENOENT || openError == ENOTDIR ||
        (openError == EACCES && stat(QFile::encodeName(path).constData(), &seen) != 0))
      return read;
    errno = openError;
    read.exists = true;
    read.problem = FileProblem(NetworksProblem::Kind::CannotOpen, QString::fromLocal8Bit(std::strerror(errno)));
    return read;
  }
  read.exists = true;
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    read.problem = FileProblem(NetworksProblem::Kind::NotRegularFile);
    return read;
  }
  if (info.st_size > kMaxNetworksFileBytes) {
    read.problem = FileProblem(NetworksProblem::Kind::TooLarge);
    return read;
  }
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      read.problem = FileProblem(NetworksProblem::Kind::CannotOpen, QString::fromLocal8Bit(std::strerror(errno)));
      return read;
    }
    if (got == 0) break;
    read.bytes.append(buffer, got);
    // A file that grows while it is read is held to the same limit.
    if (read.bytes.size() > kMaxNetworksFileBytes) {
      read.problem = FileProblem(NetworksProblem::Kind::TooLarge);
      read.bytes.clear();
      return read;
    }
  }
  NetworksParse parse = ParseNetworks(read.bytes);
  read.problem = parse.problem;
  if (!read.problem) read.file = std::move(parse.file);
  return read;
}

NetworksSaved SaveNetworksFile(const NetworksFile& file, const QString& path, const NetworksRead& asRead) {
  // The settings folder is the user's own: made for nobody else to read.
  const QString folder = QFileInfo(path).absolutePath();
  if (!QFileInfo::exists(folder)) {
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  ListFileLock lock(path);
  if (ListFileLock::Refuses(lock.Take(kListLockWait))) return NetworksSaved::Locked;
  // A save over the file itself that was stopped is finished first, as for
  // the list file.
  FinishInterruptedSave(path);
  const NetworksRead now = ReadNetworksFile(path);
  if (now.exists != asRead.exists || now.bytes != asRead.bytes) return NetworksSaved::ChangedMeanwhile;
  const QByteArray text = NetworksText(file);
  try {
    ReplaceFile(path, [&](int fd) { return WriteAll(fd, text); }, [&] { return text; });
  } catch (const KelvanoError&) {
    return NetworksSaved::NotWritten;
  }
  return NetworksSaved::Saved;
}

QString NetworksSavedText(NetworksSaved saved, const QString& path, int language) {
  switch (saved) {
    case NetworksSaved::Saved: return {};
    case NetworksSaved::Locked: return LanguageString(language, kTextNetworksLocked).arg(path);
    case NetworksSaved::ChangedMeanwhile: return LanguageString(language, kTextNetworksChanged).arg(path);
    case NetworksSaved::NotWritten: break;
  }
  return LanguageString(language, kTextNetworksNotWritten).arg(path);
}
