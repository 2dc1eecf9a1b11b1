#include "list_file_lock.h"

#include "list_file_links.h"

#include <QFile>

namespace {

// Beside the file the links lead to, so that two links to one list share
// one lock; beside the link itself where it may not be followed.
QString LockPathFor(const QString& listPath) {
  const QByteArray path = QFile::encodeName(listPath);
  const auto target = FollowListFileLinks(path);
  return QFile::decodeName((target ? target->path : path) + ".lock");
}

}  // namespace

ListFileLock::ListFileLock(const QString& listPath)
    : path_(LockPathFor(listPath)), lock_(std::make_unique<QLockFile>(path_)) {
  // QLockFile's default takes over any lock older than 30 seconds, also one
  // of a window that is still open; 0 takes over only locks of processes
  // that are gone.
  lock_->setStaleLockTime(std::chrono::milliseconds::zero());
}

ListFileLock::~ListFileLock() = default;

ListFileLock::State ListFileLock::Take(std::chrono::milliseconds wait) {
  if (lock_->isLocked() || lock_->tryLock(wait)) return State::Held;
  return lock_->error() == QLockFile::LockFailedError ? State::HeldElsewhere : State::NoLock;
}
