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
#include "window_program.h"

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

constexpr uid_t kUnprivileged = 65534;

// One entry of the older format, checked, whose host is probed on loopback
// by the first refresh. The program writes it back in the newer format.
const QByteArray kOlderList = QByteArray("T127.0.0.1") + '\0' + "Keller" + '\0' + "00-11-22-33-44-55" + '\0' + " " + '\x01';

}  // namespace

// Each of the three signals ends the program as its close box does: the
// list (read in the older format) is saved in the newer one, the lock is
// gone, the exit status is 0 and nothing is said.
TEST(EndOfSession, ASignalSavesTheListAndReleasesTheLock) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    QTemporaryDir folder;
    WriteFile(folder.filePath("MAC.ini"), kOlderList);
    WindowProgram program(folder.path());
    ASSERT_TRUE(program.WaitForLock(folder.filePath("MAC.ini.lock")));

    program.Send(number);

    EXPECT_EQ(program.ExitStatus(), 0);
    EXPECT_EQ(program.Said(), "");
    const auto entries = NewerFormatEntries(ReadFile(folder.filePath("MAC.ini")));
    ASSERT_EQ(entries.size(), 1);
    ASSERT_EQ(entries[0].size(), 4);
    EXPECT_EQ(entries[0].mid(0, 3), (QList<QByteArray>{"127.0.0.1", "Keller", "00-11-22-33-44-55"}));
    EXPECT_EQ(FolderNames(folder.path()), QStringList{"MAC.ini"});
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
  WindowProgram program(folder.path(), uid);
  if (uid != 0 && !program.Started())
    GTEST_SKIP() << "user " << uid << " may not run " << KELVANO_WINDOW_PROGRAM;
  ASSERT_TRUE(program.WaitForLock(folder.filePath("MAC.ini.lock")));
  ASSERT_EQ(chmod(QFile::encodeName(list).constData(), 0444), 0);

  program.Send(SIGTERM);

  EXPECT_EQ(program.ExitStatus(), 1);
  EXPECT_EQ(program.Said(), "kelvano: Datei MAC.ini kann nicht erstellt werden.");
  EXPECT_EQ(ReadFile(list), QByteArray());
  EXPECT_EQ(FolderNames(folder.path()), QStringList{"MAC.ini"});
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
  WindowProgram program(folder.path());
  ASSERT_TRUE(program.WaitForLock(folder.filePath("MAC.ini.lock")));

  program.Send(SIGTERM);

  EXPECT_EQ(program.ExitStatus(), 0);
  EXPECT_EQ(ReadFile(folder.filePath("MAC.ini.bak")), oversized);
  EXPECT_EQ(ReadFile(list), ListFileBytes({}));
  EXPECT_EQ(program.Said(), QString::fromUtf8("kelvano: Die Datei MAC.ini wurde nicht vollständig gelesen. Sie ist "
                                              "unverändert als MAC.ini.bak aufbewahrt; die Liste wurde in MAC.ini "
                                              "gespeichert."));
  EXPECT_EQ(FolderNames(folder.path()), (QStringList{"MAC.ini", "MAC.ini.bak"}));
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
