// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real program (build/src/window/kelvano) in a process of its own, under
// the offscreen platform, for the tests of what it leaves in its folder: the
// end of a session, and the list its command line names.

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <grp.h>
#include <signal.h>
#include <unistd.h>

inline constexpr int kProgramWaitMs = 30000;

// The real program in `folder`, as user `uid` unless that is 0, with its
// `arguments` and `settings` added to its environment.
class WindowProgram {
public:
  explicit WindowProgram(const QString& folder, uid_t uid = 0, const QStringList& arguments = {},
                         const QProcessEnvironment& settings = {}) {
    process_.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("LANG", "C.UTF-8");
    environment.remove("LC_ALL");
    environment.insert(settings);
    process_.setProcessEnvironment(environment);
    if (uid != 0) {
      process_.setChildProcessModifier([uid] {
        if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(126);
      });
    }
    process_.start(QStringLiteral(KELVANO_WINDOW_PROGRAM), arguments);
  }
  ~WindowProgram() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(kProgramWaitMs);
    }
  }

  // Waits (a bounded number of looks) until the program holds its list:
  // the lock file is there, so the window has been made. False when the
  // program ended first.
  bool WaitForLock(const QString& lock) {
    for (int look = 0; look < kProgramWaitMs / 20; ++look) {
      if (QFileInfo::exists(lock)) return true;
      if (process_.state() == QProcess::NotRunning || process_.waitForFinished(20)) return false;
    }
    return false;
  }

  // False when the program could not be started at all (for another user:
  // a build folder that user may not enter).
  bool Started() { return process_.waitForStarted(kProgramWaitMs); }

  void Send(int number) { kill(static_cast<pid_t>(process_.processId()), number); }

  // The exit status, or -1 when it did not end by itself.
  int ExitStatus() {
    if (!process_.waitForFinished(kProgramWaitMs) || process_.exitStatus() != QProcess::NormalExit) return -1;
    return process_.exitCode();
  }
  // The program's own lines on standard error (Qt's notes left out).
  QString Said() {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(process_.readAllStandardError()).split('\n'))
      if (line.startsWith("kelvano:")) lines.append(line);
    return lines.join('\n');
  }

private:
  QProcess process_;
};

inline QStringList FolderNames(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// The newer format's entries as (texts), for a list whose statuses depend
// on the refresh: the fourth text is only checked to be there.
inline QList<QList<QByteArray>> NewerFormatEntries(const QByteArray& bytes) {
  QList<QList<QByteArray>> entries;
  if (!bytes.startsWith("LISTVIEW01")) return entries;
  const auto u16 = [&bytes](qsizetype at) {
    return at + 1 < bytes.size() ? (quint8(bytes[at]) | quint8(bytes[at + 1]) << 8) : -1;
  };
  for (qsizetype at = 11; at < bytes.size();) {
    const int count = u16(at);
    at += 3;
    QList<QByteArray> texts;
    for (int i = 0; i < count && at < bytes.size(); ++i) {
      const int length = u16(at);
      texts.append(bytes.mid(at + 2, length));
      at += 2 + length;
    }
    entries.append(texts);
  }
  return entries;
}

