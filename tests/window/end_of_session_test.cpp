// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a session: the real program (build/src/window/kelvano, under
// the offscreen platform) gets a real SIGTERM, SIGINT or SIGHUP, and what it
// leaves is checked: the list saved, no lock, the exit status, what it said
// on standard error. And a session manager's request to save, in this
// process.
#include "ui_test_support.h"
#include "window/EndOfSession.h"
#include "window/MessageBoxes.h"
#include "window/Unit1.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 30000;
constexpr uid_t kUnprivileged = 65534;

// One entry of the older format, checked, whose host is probed on loopback
// by the first refresh. The program writes it back in the newer format.
const QByteArray kOlderList = QByteArray("T127.0.0.1") + '\0' + "Keller" + '\0' + "00-11-22-33-44-55" + '\0' + " " + '\x01';

// The real program in `folder`, as user `uid` unless that is 0.
class Program {
public:
  explicit Program(const QString& folder, uid_t uid = 0) {
    process_.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("LANG", "C.UTF-8");
    environment.remove("LC_ALL");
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

QStringList Names(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// The newer format's entries as (texts), for a list whose statuses depend
// on the refresh: the fourth text is only checked to be there.
QList<QList<QByteArray>> Entries(const QByteArray& bytes) {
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

}  // namespace

// Each of the three signals ends the program as its close box does: the
// list (read in the older format) is saved in the newer one, the lock is
// gone, the exit status is 0 and nothing is said.
TEST(EndOfSession, ASignalSavesTheListAndReleasesTheLock) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    QTemporaryDir folder;
    WriteFile(folder.filePath("MAC.ini"), kOlderList);
    Program program(folder.path());
    ASSERT_TRUE(program.WaitForLock(folder.filePath("MAC.ini.lock")));

    program.Send(number);

    EXPECT_EQ(program.ExitStatus(), 0);
    EXPECT_EQ(program.Said(), "");
    const auto entries = Entries(ReadFile(folder.filePath("MAC.ini")));
    ASSERT_EQ(entries.size(), 1);
    ASSERT_EQ(entries[0].size(), 4);
    EXPECT_EQ(entries[0].mid(0, 3), (QList<QByteArray>{"127.0.0.1", "Keller", "00-11-22-33-44-55"}));
    EXPECT_EQ(Names(folder.path()), QStringList{"MAC.ini"});
  }
}

// The list cannot be saved when the session ends (here: made read-only
// meanwhile). Nobody is there to answer a box: the program says so on
// standard error and ends with exit status 1; the file stays as it was and
// the lock goes.
TEST(EndOfSession, ASaveThatFailsAtASignalIsToldAndEndsTheProgram) {
  QTemporaryDir folder;
  const QString list = folder.filePath("MAC.ini");
  WriteFile(list, QByteArray());  // the older format's empty list
  // Root may write a read-only file: the program runs as another user.
  const uid_t uid = geteuid() == 0 ? kUnprivileged : 0;
  if (uid != 0) {
    ASSERT_EQ(chown(QFile::encodeName(folder.path()).constData(), uid, uid), 0);
    ASSERT_EQ(chown(QFile::encodeName(list).constData(), uid, uid), 0);
  }
  Program program(folder.path(), uid);
  if (uid != 0 && !program.Started())
    GTEST_SKIP() << "user " << uid << " may not run " << KELVANO_WINDOW_PROGRAM;
  ASSERT_TRUE(program.WaitForLock(folder.filePath("MAC.ini.lock")));
  ASSERT_EQ(chmod(QFile::encodeName(list).constData(), 0444), 0);

  program.Send(SIGTERM);

  EXPECT_EQ(program.ExitStatus(), 1);
  EXPECT_EQ(program.Said(), "kelvano: Datei MAC.ini kann nicht erstellt werden.");
  EXPECT_EQ(ReadFile(list), QByteArray());
  EXPECT_EQ(Names(folder.path()), QStringList{"MAC.ini"});
}

// A signal while the start's error box waits for an answer (a list over the
// size limits) ends the program as the close box would after that box: the
// file that was not read is kept as MAC.ini.bak, the (empty) list is saved,
// the note goes to standard error, and the lock goes.
TEST(EndOfSession, ASignalWhileABoxIsOpenEndsTheProgram) {
  QTemporaryDir folder;
  const QString list = folder.filePath("MAC.ini");
  const QByteArray oversized(300'000, '\x01');  // 300,000 empty entries of the older format
  WriteFile(list, oversized);
  Program program(folder.path());
  ASSERT_TRUE(program.WaitForLock(folder.filePath("MAC.ini.lock")));

  program.Send(SIGTERM);

  EXPECT_EQ(program.ExitStatus(), 0);
  EXPECT_EQ(ReadFile(folder.filePath("MAC.ini.bak")), oversized);
  EXPECT_EQ(ReadFile(list), ListFileBytes({}));
  EXPECT_EQ(program.Said(), QString::fromUtf8("kelvano: Die Datei MAC.ini wurde nicht vollständig gelesen. Sie ist "
                                              "unverändert als MAC.ini.bak aufbewahrt; die Liste wurde in MAC.ini "
                                              "gespeichert."));
  EXPECT_EQ(Names(folder.path()), (QStringList{"MAC.ini", "MAC.ini.bak"}));
}

// A session manager's request to save: the list is saved as the close saves
// it, without a box and without ending the program; a save that fails is
// told on standard error, never in a box.
TEST(EndOfSession, TheSessionManagersRequestSavesWithoutABox) {
  ScratchWorkingDirectory folder;
  MessageBoxRecorder boxes;
  TForm1 form;
  ASSERT_TRUE(form.AddEntry("pc-1", QString::fromUtf8("Büro"), "00-11-22-33-44-55"));
  std::ostringstream said;
  EndOfSession session(*qobject_cast<QGuiApplication*>(QCoreApplication::instance()), said);
  session.SetSave([&form] { return form.SaveList(); });

  EXPECT_TRUE(session.SaveForSessionManager());
  EXPECT_EQ(ReadFile("MAC.ini"), ListFileBytes({{"pc-1", "B\xfcro", "00-11-22-33-44-55", " "}}));
  EXPECT_EQ(said.str(), "");

  ASSERT_TRUE(QFile::remove("MAC.ini"));
  ASSERT_TRUE(QDir().mkdir("MAC.ini"));
  EXPECT_FALSE(session.SaveForSessionManager());
  EXPECT_EQ(said.str(), "kelvano: Datei MAC.ini kann nicht erstellt werden.\n");
  EXPECT_TRUE(boxes.Shown().isEmpty());
  EXPECT_FALSE(session.Ended());
  ASSERT_TRUE(QDir().rmdir("MAC.ini"));
}

// What a close says in a box after keeping a file not read whole goes to
// standard error when the session ends, and the file is kept all the same.
TEST(EndOfSession, TheNoteACloseWouldShowGoesToStandardError) {
  ScratchWorkingDirectory folder;
  const QByteArray oversized(300'000, '\x01');
  WriteFile("MAC.ini", oversized);
  MessageBoxRecorder boxes;
  TForm1 form;  // says that the file is too large, in a box
  ASSERT_EQ(boxes.Shown().size(), 1);
  std::ostringstream said;
  EndOfSession session(*qobject_cast<QGuiApplication*>(QCoreApplication::instance()), said);
  session.SetSave([&form] { return form.SaveList(); });

  EXPECT_TRUE(session.SaveForSessionManager());
  EXPECT_EQ(said.str(), "kelvano: Die Datei MAC.ini wurde nicht vollständig gelesen. Sie ist unverändert als "
                        "MAC.ini.bak aufbewahrt; die Liste wurde in MAC.ini gespeichert.\n");
  EXPECT_EQ(boxes.Shown().size(), 1);
  EXPECT_EQ(ReadFile("MAC.ini.bak"), oversized);
  EXPECT_EQ(ReadFile("MAC.ini"), ListFileBytes({}));
}
