#pragma once
// One writer per list file: a lock file beside the list ("MAC.ini.lock",
// beside the file the list's links lead to) that a window holds from its
// start to its end, and kelvano-cli's writers while they read, change and
// write the list. Readers take no lock.
//
// The lock file names the process that holds it. A lock left by a process
// that is gone (a crash) is taken over; a lock of a live process is never
// taken however old it is. In a folder where no lock file can be made (no
// write access) there is no lock, and the list works as it did without one.

#include <QLockFile>
#include <QString>

#include <chrono>
#include <memory>

class ListFileLock {
public:
  enum class State {
    Held,           // this process holds the lock
    HeldElsewhere,  // another live process holds it
    NoLock,         // no lock could be made here; going on without one
  };

  explicit ListFileLock(const QString& listPath);
  ~ListFileLock();
  ListFileLock(const ListFileLock&) = delete;
  ListFileLock& operator=(const ListFileLock&) = delete;

  // Tries for up to `wait`, so that a kelvano-cli writer that holds the lock
  // for a moment is waited for.
  State Take(std::chrono::milliseconds wait);

  // The lock file's path.
  QString Path() const { return path_; }

private:
  QString path_;
  std::unique_ptr<QLockFile> lock_;
};

// How long a window and a kelvano-cli writer wait for the lock.
inline constexpr std::chrono::milliseconds kListLockWait{1000};
