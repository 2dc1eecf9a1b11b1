// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real program (build/src/window/kelvano, under the offscreen platform)
// in a process of its own, for the tests that end its session with signals,
// and the lists they give it.
#include "ui_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <grp.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

inline constexpr int kWaitMs = 30000;
inline constexpr uid_t kUnprivileged = 65534;

// One entry of the older format, checked, whose host is probed on loopback
// by the first refresh. The program writes it back in the newer format.
inline const QByteArray kOlderList = QByteArray("T127.0.0.1") + '\0' + "Keller" + '\0' + "00-11-22-33-44-55" + '\0' + " " + '\x01';

// The real program in `folder`, as user `uid` unless that is 0, with
// `settings` added to its environment.
class Program {
public:
  explicit Program(const QString& folder, uid_t uid = 0, const QProcessEnvironment& settings = {}) {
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
    process_.start(QStringLiteral(KELVANO_WINDOW_PROGRAM), {});
  }
  ~Program() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(kWaitMs);
    }
  }

  // Waits (a bounded number of looks) until the program holds its list:
  // the lock file is there, so the window has been made. False when the
  // program ended first.
  bool WaitForLock(const QString& lock) {
    for (int look = 0; look < kWaitMs / 20; ++look) {
      if (QFileInfo::exists(lock)) return true;
      if (process_.state() == QProcess::NotRunning || process_.waitForFinished(20)) return false;
    }
    return false;
  }

  // False when the program could not be started at all (for another user:
  // a build folder that user may not enter).
  bool Started() { return process_.waitForStarted(kWaitMs); }

  void Send(int number) { kill(static_cast<pid_t>(process_.processId()), number); }

  // The exit status, or -1 when it did not end by itself.
  int ExitStatus() {
    if (!process_.waitForFinished(kWaitMs) || process_.exitStatus() != QProcess::NormalExit) return -1;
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

// A list of `count` entries in the older format, each checked, on the host
// 127.0.0.1 (so the first refresh probes one address), told apart by their
// descriptions; the program writes it back in the newer format at its end.
inline QByteArray OlderList(int count) {
  QByteArray bytes;
  for (int i = 0; i < count; ++i)
    bytes += QByteArray("T127.0.0.1") + '\0' + "pc-" + QByteArray::number(i) + '\0' + "00-11-22-33-44-55" + '\0' +
             " " + '\x01';
  return bytes;
}

inline QStringList Names(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// The newer format's entries as (texts), for a list whose statuses depend
// on the refresh: the fourth text is only checked to be there.
inline QList<QList<QByteArray>> Entries(const QByteArray& bytes) {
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

// Whether `bytes` is OlderList(count) saved in the newer format, whole.
inline ::testing::AssertionResult IsOlderListSaved(const QByteArray& bytes, int count) {
  const auto entries = Entries(bytes);
  if (entries.size() != count)
    return ::testing::AssertionFailure() << entries.size() << " entries in " << bytes.size() << " bytes, not " << count;
  for (int i = 0; i < count; ++i) {
    const QList<QByteArray> expected{"127.0.0.1", "pc-" + QByteArray::number(i), "00-11-22-33-44-55"};
    if (entries[i].size() != 4 || entries[i].mid(0, 3) != expected)
      return ::testing::AssertionFailure() << "entry " << i << " is " << entries[i].join('|').toStdString();
  }
  return ::testing::AssertionSuccess();
}

// The process id a lock file names (its first line), 0 for none.
inline pid_t LockHolder(const QString& lock) {
  return static_cast<pid_t>(ReadFile(lock).split('\n').value(0).toLongLong());
}
