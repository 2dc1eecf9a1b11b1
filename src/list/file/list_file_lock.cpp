// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/file/list_file_lock.h"

#include "list/file/list_file_links.h"
#include "list/texts/language_table.h"

#include <QFile>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace {

// Beside the file the links lead to, so that two links to one list share
// one lock; beside the link itself where it may not be followed.
QString LockPathFor(const QString& listPath) {
  const QByteArray path = QFile::encodeName(listPath);
  const auto target = FollowListFileLinks(path);
  return QFile::decodeName((target ? target->path : path) + ".lock");
}

// What a holder writes into its lock file, and the most that is read of one.
constexpr char kLockProgramName[] = "kelvano";
constexpr qsizetype kMaxLockTextRead = 1024;
// A name or number from a lock file is shown, so at most this much of it.
constexpr qsizetype kMaxLockFieldShown = 64;
// Attempts in a row that find the lock file changing under them before the
// wait counts as a wait for a holder.
constexpr int kImmediateAttempts = 100;
constexpr std::chrono::milliseconds kRetryPause{50};

QByteArray ThisHost() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return QByteArray(name);
}

QByteArray HolderText() {
  return QByteArray::number(getpid()) + '\n' + kLockProgramName + '\n' + ThisHost() + '\n';
}

// Writes this process into its own lock file. A lock whose text could not
// be written is still held (its flock is what counts); others then read no
// process and no host.
void WriteHolderText(int fd) {
  const QByteArray text = HolderText();
  [[maybe_unused]] const ssize_t written = pwrite(fd, text.constData(), text.size(), 0);
}

QString UserName(uid_t uid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
    return QString::fromLocal8Bit(found->pw_name);
  return QString::number(uid);
}

// A field of a lock file as it may be shown: printable ASCII only, since
// whoever made the file chose its bytes.
QString Shown(QByteArrayView field) {
  QString shown;
  for (const char c : field.first(std::min(field.size(), kMaxLockFieldShown)))
    shown.append(c >= 0x20 && c < 0x7F ? QChar(c) : QChar('?'));
  return shown;
}

// True while the path names the file open at `fd` (nobody has replaced or
// removed it since).
bool PathNames(const QByteArray& path, int fd) {
  struct stat open {}, named {};
  return fstat(fd, &open) == 0 && lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino && open.st_nlink > 0;
}

}  // namespace

ListFileLock::ListFileLock(const QString& listPath)
    : path_(LockPathFor(listPath)), nativePath_(QFile::encodeName(path_)) {}

ListFileLock::~ListFileLock() { Release(); }

ListFileLock::State ListFileLock::Take(std::chrono::milliseconds wait) {
  if (fd_) return State::Held;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (int attempts = 1;; ++attempts) {
    const Attempt attempt = TryOnce();
    switch (attempt) {
      case Attempt::Held: return State::Held;
      case Attempt::Unusable: return State::Unusable;
      case Attempt::NoLock: return State::NoLock;
      case Attempt::Again:
        // The lock file changed between two looks (another process took or
        // gave it up meanwhile): look again at once.
        if (attempts < kImmediateAttempts) continue;
        break;
      case Attempt::HeldElsewhere: break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return State::HeldElsewhere;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kRetryPause, deadline - now));
    attempts = 0;
  }
}

ListFileLock::Attempt ListFileLock::TryOnce() {
  holder_ = Holder{};
  return Create();
}

// A new lock file. Between its making and its flock another process may find
// it empty and unlocked and replace it, as it would a left-over one: then
// this process does not hold it and looks again.
ListFileLock::Attempt ListFileLock::Create() {
  Descriptor fd(open(nativePath_.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC |
                                                 O_NOCTTY, 0644));
  if (!fd) return errno == EEXIST ? LookAtExisting() : Attempt::NoLock;
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return Attempt::Again;
  // (A file system without flock keeps the file alone as the lock.)
  if (!PathNames(nativePath_, fd.Get())) return Attempt::Again;
  WriteHolderText(fd.Get());
  fd_ = std::move(fd);
  return Attempt::Held;
}

ListFileLock::Attempt ListFileLock::LookAtExisting() {
  struct stat named {};
  if (lstat(nativePath_.constData(), &named) != 0) return errno == ENOENT ? Attempt::Again : Attempt::NoLock;
  holder_.user = UserName(named.st_uid);
  holder_.otherUser = named.st_uid != geteuid();
  // Never opened: a pipe would block a reader, a device may do anything.
  if (!S_ISREG(named.st_mode)) {
    holder_.regularFile = false;
    return Attempt::Unusable;
  }
  Descriptor fd(open(nativePath_.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    if (errno == ENOENT || errno == ELOOP) return Attempt::Again;  // removed or swapped meanwhile
    holder_.readable = false;
    return Attempt::Unusable;
  }
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0 || info.st_dev != named.st_dev || info.st_ino != named.st_ino)
    return Attempt::Again;

  char text[kMaxLockTextRead];
  const ssize_t got = pread(fd.Get(), text, sizeof text, 0);
  const QList<QByteArray> lines = QByteArray(text, std::max<ssize_t>(got, 0)).split('\n');
  if (!lines.isEmpty()) holder_.pid = lines[0].toLongLong();
  if (lines.size() > 2) holder_.host = Shown(lines[2]);
  holder_.otherHost = !holder_.host.isEmpty() && holder_.host != Shown(ThisHost());

  const int locked = flock(fd.Get(), LOCK_EX | LOCK_NB);
  const bool live = locked != 0 && errno == EWOULDBLOCK;
  // Without flock (a file system that has none) a left-over lock is one
  // whose process is gone.
  const bool leftOver =
      locked == 0 || (!live && holder_.pid > 0 && kill(static_cast<pid_t>(holder_.pid), 0) != 0 && errno == ESRCH);
  if (live || !leftOver || holder_.otherHost) return Attempt::HeldElsewhere;
  return Replace(std::move(fd));
}

// Takes over a left-over lock, whose file is open (and flocked) at
// `existing`: a new lock file, already flocked and named, is renamed over
// it. Whoever else found it left over waits for that flock and then finds
// the new file; a new file is never made by emptying the old one.
ListFileLock::Attempt ListFileLock::Replace(Descriptor existing) {
  if (!PathNames(nativePath_, existing.Get())) return Attempt::Again;
  const QByteArray name = NameInPath(nativePath_);
  const Descriptor folder(open(FolderOfPath(nativePath_).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  QByteArray temporary;
  Descriptor fd(folder ? MakeTemporaryFile(folder.Get(), name, O_RDWR | O_NOCTTY, 0644, temporary) : -1);
  // No file can be made here: a folder without write access, where the
  // list works without a lock.
  if (!fd) return Attempt::NoLock;
  flock(fd.Get(), LOCK_EX | LOCK_NB);  // a new file nobody else knows yet
  WriteHolderText(fd.Get());
  const bool replaced = renameat(folder.Get(), temporary.constData(), folder.Get(), name.constData()) == 0;
  existing.Reset();
  if (!replaced) {
    // Another user's file in a sticky folder, which only they may remove.
    unlinkat(folder.Get(), temporary.constData(), 0);
    return Attempt::Unusable;
  }
  fd_ = std::move(fd);
  return Attempt::Held;
}

void ListFileLock::Release() {
  if (!fd_) return;
  // Nobody replaces a lock while its flock is held, so the name is still
  // this lock's; the check keeps a lock of a file system without flock from
  // removing another's.
  if (PathNames(nativePath_, fd_.Get())) unlink(nativePath_.constData());
  fd_.Reset();
}

QString ListLockRefusalText(ListFileLock::State state, const ListFileLock& lock, int language,
                            const QString& listName) {
  const ListFileLock::Holder& holder = lock.HolderSeen();
  const QString process = holder.pid > 0 ? QString::number(holder.pid) : QStringLiteral("?");
  // One pass each, so that a name holding "%2" stays as it is.
  if (state == ListFileLock::State::Unusable) {
    if (!holder.regularFile || !holder.readable)
      return LanguageString(language, kTextMsgLockFileUnusable).arg(lock.Path(), listName, holder.user);
    return LanguageString(language, kTextMsgLockFileLeftOver).arg(lock.Path(), listName, holder.user, process);
  }
  if (state != ListFileLock::State::HeldElsewhere) return {};
  if (holder.otherHost)
    return LanguageString(language, kTextMsgListOpenOnHost).arg(listName, holder.host, holder.user, process, lock.Path());
  if (holder.otherUser)
    return LanguageString(language, kTextMsgListOpenForUser).arg(listName, holder.user, process, lock.Path());
  return {};
}
