// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One writer per list file: a lock file beside the list ("MAC.ini.lock",
// beside the file the list's links lead to) that a window holds from its
// start to its end, and kelvano-cli's writers while they read, change and
// write the list. Readers take no lock.
//
// The lock is the file together with an flock() on it, which its holder
// keeps for as long as it holds the lock; the file names the holder: its
// process id, "kelvano" and its host name, a line each. The kernel drops the
// flock when the holder ends, however it ends, so a lock file that nobody
// has locked is left over from a crash and is taken over, whatever process
// it names (process ids are reused). Only a lock that names another host is
// never taken over: a window there on a shared network folder may hold it
// where this host cannot see its flock.
//
// A lock file is only ever opened without blocking and without following a
// link, and looked at before it is read: a pipe, a device, a link or a file
// this user may not read named like the lock is refused at once, never
// waited on. It is not taken over either: nothing Kelvano made looks like
// that, it may belong to another user who alone may remove it, and its owner
// can be told which file to remove. A left-over lock that another user owns
// in a sticky folder such as /tmp cannot be replaced; it is refused the same
// way, naming its owner. In a folder where no lock file can be made (no write
// access) there is no lock, and the list works as it did without one.

#include "net/base/descriptor.h"

#include <QString>

#include <sys/types.h>

#include <chrono>

class ListFileLock {
public:
  enum class State {
    Held,           // this process holds the lock
    HeldElsewhere,  // a live process holds it, or a process on another host names it
    Unusable,       // the lock file cannot be used: no regular file, unreadable, or a
                    // left-over one that may not be replaced
    NoLock,         // no lock could be made here; going on without one
  };
  // Whether the list must not be opened for changes after `state`: someone
  // else holds its lock, or the lock file cannot be used.
  static bool Refuses(State state) { return state == State::HeldElsewhere || state == State::Unusable; }

  // Who a lock file that was not taken names (after HeldElsewhere or
  // Unusable): its owner is the file's, the process and host are what the
  // file says.
  struct Holder {
    QString user;         // the account owning the lock file, or its number
    bool otherUser = false;  // not this process's effective user
    QString host;         // as the file names it; empty: none named
    bool otherHost = false;  // a host named, and not this one
    qint64 pid = 0;       // as the file names it; 0: none named
    bool regularFile = true;  // false for a pipe, a device, a link, a folder
    bool readable = true;
  };

  explicit ListFileLock(const QString& listPath);
  // Releases the lock if held: the lock file goes.
  ~ListFileLock();
  ListFileLock(const ListFileLock&) = delete;
  ListFileLock& operator=(const ListFileLock&) = delete;

  // Tries for up to `wait` while another process holds the lock, so that a
  // kelvano-cli writer that holds it for a moment is waited for. Never waits
  // on the lock file itself.
  State Take(std::chrono::milliseconds wait);

  // The lock file's path.
  QString Path() const { return path_; }

  // Who holds it, after Take() gave HeldElsewhere or Unusable.
  const Holder& HolderSeen() const { return holder_; }

private:
  enum class Attempt { Held, HeldElsewhere, Unusable, NoLock, Again };
  Attempt TryOnce();
  Attempt Create();
  Attempt LookAtExisting();
  Attempt Replace(Descriptor existing);
  void Release();

  QString path_;
  QByteArray nativePath_;
  Descriptor fd_;  // the held lock file, flocked
  Holder holder_;
};

// How long a window and a kelvano-cli writer wait for the lock.
inline constexpr std::chrono::milliseconds kListLockWait{1000};

// The message for a lock that was not taken, in the language at `language`
// (LanguagePosition), for the list `listName`: who holds it and how to go on.
// Empty for the plain case of another process of this user on this host,
// which callers word themselves (another window has the list open).
QString ListLockRefusalText(ListFileLock::State state, const ListFileLock& lock, int language,
                            const QString& listName);
