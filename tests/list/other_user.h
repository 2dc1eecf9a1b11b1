// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Running part of a test as another user. Tests run as root in CI, and root
// may read and write any file; whatever depends on permissions or on who
// owns a file therefore runs in a forked child that first becomes another
// user and reports through its exit code (or a line of text).

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace list_file_test {

// What a child reports.
enum ChildResult : int {
  kThrewExpectedError = 0,
  kReturnedNormally = 1,
  kThrewOtherMessage = 2,
  kThrewSomethingElse = 3,
  kCouldNotDropPrivileges = 4,
};

// Two users and a group with no other use on the test machine.
inline constexpr uid_t kUnprivileged = 65534;
inline constexpr uid_t kOtherUser = 65533;
inline constexpr gid_t kSharedGroup = 65532;

// Runs `body` in a forked child and returns its exit code.
inline int RunInChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs `body` in a forked child and returns the text it gives back (at most
// 4 KiB), or "<child ended by signal N>" when it does not end by itself.
inline std::string TextFromChild(const std::function<std::string()>& body) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "<no pipe>";
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    const std::string text = body();
    [[maybe_unused]] const ssize_t written = write(pipeEnds[1], text.data(), text.size());
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "<child ended by signal " + std::to_string(WTERMSIG(status)) + ">";
  return text;
}

// Makes the calling (child) process user `uid` with group `uid` and, when
// given, the supplementary group `member`.
inline bool BecomeUser(uid_t uid, gid_t member = static_cast<gid_t>(-1)) {
  const bool groups = member == static_cast<gid_t>(-1) ? setgroups(0, nullptr) == 0 : setgroups(1, &member) == 0;
  return groups && setresgid(uid, uid, uid) == 0 && setresuid(uid, uid, uid) == 0;
}

// The same in a child that is not root: when the test runs as root, the
// child first drops to uid and gid 65534. It has a cache folder of its own
// (XDG_CACHE_HOME), as a user has, where a save over a file keeps its record.
inline int RunUnprivileged(const std::function<int()>& body) {
  QTemporaryDir cache;
  if (geteuid() == 0 && chown(QFile::encodeName(cache.path()).constData(), kUnprivileged, kUnprivileged) != 0)
    return kCouldNotDropPrivileges;
  return RunInChild([&] {
    if (geteuid() == 0 && !BecomeUser(kUnprivileged)) return static_cast<int>(kCouldNotDropPrivileges);
    setenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()).constData(), 1);
    return body();
  });
}

// A temporary folder the unprivileged child may enter and, unless told
// otherwise, write into.
class SharedDir {
public:
  SharedDir() { chmod(QFile::encodeName(dir_.path()).constData(), 0777); }
  ~SharedDir() { chmod(QFile::encodeName(dir_.path()).constData(), 0777); }  // so it can be removed
  QString Path() const { return dir_.path(); }
  QString File(const QString& name) const { return dir_.filePath(name); }
  void SetMode(mode_t mode) const { chmod(QFile::encodeName(dir_.path()).constData(), mode); }
  QStringList Names() const { return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

private:
  QTemporaryDir dir_;
};

}  // namespace list_file_test
