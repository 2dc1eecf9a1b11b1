// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a session: the real program (build/src/window/kelvano, under
// the offscreen platform) gets a real SIGTERM, SIGINT or SIGHUP, and what it
// leaves is checked: the list saved, no lock, the exit status, what it said
// on standard error. And a session manager's request to save, in this
// process.
#include "net/base/errors.h"
#include "session_program.h"
#include "ui_test_support.h"
#include "window/EndOfSession.h"
#include "window/MessageBoxes.h"
#include "window/Unit1.h"
#include "window_program.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr uid_t kUnprivileged = 65534;

// One entry of the older format, checked, whose host is probed on loopback
// by the first refresh. The program writes it back in the newer format.
const QByteArray kOlderList = QByteArray("T127.0.0.1") + '\0' + "Keller" + '\0' + "00-11-22-33-44-55" + '\0' + " " + '\x01';

// An interactive bash in a terminal of its own: this test holds the pty's
// master end, as a terminal window does, and closing it is the window
// closing. What bash writes there is read and dropped.
// `history` is the file bash keeps its history in ("/dev/null" for none):
// bash writes it when the terminal closes, after it has handed SIGHUP on to
// its jobs and before it exits, so a long one is a long gap between the two
// SIGHUPs a foreground job gets.
class TerminalShell {
public:
  TerminalShell(const QString& folder, const QString& history) {
    const QByteArray where = QFile::encodeName(folder);
    const QByteArray historyFile = QFile::encodeName(history);
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (chdir(where.constData()) != 0) _exit(126);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("LC_ALL");
      setenv("HISTFILE", historyFile.constData(), 1);
      setenv("HISTSIZE", "1000000", 1);
      setenv("HISTFILESIZE", "1000000", 1);
      execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (master_ >= 0) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~TerminalShell() {
    Close();
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  TerminalShell(const TerminalShell&) = delete;
  TerminalShell& operator=(const TerminalShell&) = delete;

  bool Started() const { return pid_ > 0 && master_ >= 0; }

  void Type(const std::string& line) {
    const std::string text = line + "\n";
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t put = write(master_, text.data() + done, text.size() - done);
      if (put < 0 && errno != EAGAIN && errno != EINTR) return;
      if (put > 0) done += static_cast<std::size_t>(put);
      Drain();
    }
  }

  // Keeps the terminal's buffer from filling up.
  void Drain() {
    char buffer[4096];
    while (master_ >= 0 && read(master_, buffer, sizeof buffer) > 0) {}
  }

  // The terminal window closes: the kernel hangs up the terminal.
  void Close() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

private:
  pid_t pid_ = -1;
  int master_ = -1;
};

// A process that is not this test's child, watched through a pidfd (so a
// reused process id is never signalled): killed if still there at the end.
class ForeignProcess {
public:
  explicit ForeignProcess(pid_t pid) : fd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}
  ~ForeignProcess() {
    if (fd_ < 0) return;
    if (!Ended(0)) syscall(SYS_pidfd_send_signal, fd_, SIGKILL, nullptr, 0);
    Ended(kProgramWaitMs);
    close(fd_);
  }
  ForeignProcess(const ForeignProcess&) = delete;
  ForeignProcess& operator=(const ForeignProcess&) = delete;

  bool Valid() const { return fd_ >= 0; }
  // Waits up to `ms` for the process to end.
  bool Ended(int ms) {
    pollfd watch{fd_, POLLIN, 0};
    return poll(&watch, 1, ms) == 1;
  }

private:
  int fd_;
};

constexpr int kSessionEntries = 2000;
constexpr int kSessionTries = 5;


}  // namespace

// Further end signals while the program saves and ends are the same request
// as the first: back to back, as a session manager and systemd send them
// (SIGTERM, then SIGHUP) or a closing terminal does (SIGHUP twice), they
// neither cut the save nor skip it, and the lock goes. Each pair five times,
// with a list of 2,000 entries.
TEST(EndOfSession, FurtherSignalsAreTheSameRequest) {
  struct Case {
    const char* name;
    std::vector<int> numbers;
  };
  const Case cases[] = {
      {"TERM then HUP", {SIGTERM, SIGHUP}},
      {"HUP twice", {SIGHUP, SIGHUP}},
      {"TERM twice", {SIGTERM, SIGTERM}},
      {"INT then TERM", {SIGINT, SIGTERM}},
      {"HUP, TERM, INT, HUP", {SIGHUP, SIGTERM, SIGINT, SIGHUP}},
  };
  const QByteArray list = OlderList(kSessionEntries);
  for (const Case& c : cases) {
    for (int attempt = 1; attempt <= kSessionTries; ++attempt) {
      SCOPED_TRACE(std::string(c.name) + ", try " + std::to_string(attempt));
      QTemporaryDir folder;
      WriteFile(folder.filePath("MAC.ini"), list);
      WindowProgram program(folder.path());
      ASSERT_TRUE(program.WaitForLock(folder.filePath("MAC.ini.lock")));

      for (const int number : c.numbers) program.Send(number);

      EXPECT_EQ(program.ExitStatus(), 0);
      EXPECT_EQ(program.Said(), "");
      EXPECT_TRUE(IsOlderListSaved(ReadFile(folder.filePath("MAC.ini")), kSessionEntries));
      EXPECT_EQ(FolderNames(folder.path()), QStringList{"MAC.ini"});
    }
  }
}

// The terminal that started the program closes: bash hands its SIGHUP on to
// its jobs, writes its history and exits, and then the kernel sends the
// foreground job another. Started in the foreground and in the background,
// by a shell with a long history and one without, five times each, the
// program saves its 2,000 entries and leaves no lock.
TEST(EndOfSession, ClosingTheTerminalSavesTheList) {
  struct Case {
    const char* name;
    const char* after;  // what follows the command on bash's line
    int historyLines;
  };
  const Case cases[] = {{"in the foreground, a long history", "", 100000},
                        {"in the foreground, no history", "", 0},
                        {"in the background, no history", " &", 0}};
  const QByteArray list = OlderList(kSessionEntries);
  for (const Case& c : cases) {
    QTemporaryDir home;
    QString history = QStringLiteral("/dev/null");
    if (c.historyLines > 0) {
      history = home.filePath("history");
      WriteFile(history, QByteArray("echo a command from long ago\n").repeated(c.historyLines));
    }
    for (int attempt = 1; attempt <= kSessionTries; ++attempt) {
      SCOPED_TRACE(std::string(c.name) + ", try " + std::to_string(attempt));
      QTemporaryDir folder;
      WriteFile(folder.filePath("MAC.ini"), list);
      const QString lock = folder.filePath("MAC.ini.lock");
      TerminalShell shell(folder.path(), history);
      ASSERT_TRUE(shell.Started());
      shell.Type(std::string("'") + KELVANO_WINDOW_PROGRAM + "'" + c.after);
      // The lock names the program, which is bash's child and not this test's.
      pid_t pid = 0;
      for (int look = 0; look < kProgramWaitMs / 20 && pid == 0; ++look) {
        shell.Drain();
        pid = QFileInfo::exists(lock) ? LockHolder(lock) : 0;
        if (pid == 0) QThread::msleep(20);
      }
      ASSERT_GT(pid, 0) << "the program never held its list";
      ForeignProcess program(pid);
      ASSERT_TRUE(program.Valid());

      shell.Close();

      ASSERT_TRUE(program.Ended(kProgramWaitMs));
      EXPECT_TRUE(IsOlderListSaved(ReadFile(folder.filePath("MAC.ini")), kSessionEntries));
      EXPECT_EQ(FolderNames(folder.path()), QStringList{"MAC.ini"});
    }
  }
}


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

// A session manager's request that comes while the end of a session saves,
// or after it, is the same request: answered by that save, which runs once.
// Here in this process: a real SIGTERM to it, then the event loop's turn.
TEST(EndOfSession, ASessionManagersRequestDuringOrAfterTheEndIsTheSameRequest) {
  struct Case {
    const char* what;
    bool saveFails;
  };
  for (const Case c : {Case{"the save succeeds", false}, Case{"the save fails", true}}) {
    SCOPED_TRACE(c.what);
    std::ostringstream said;
    EndOfSession session(*qobject_cast<QGuiApplication*>(QCoreApplication::instance()), said);
    int saves = 0;
    bool answerDuringTheSave = false;
    session.SetSave([&]() -> std::optional<QString> {
      ++saves;
      // The session manager asks while the list is being written.
      answerDuringTheSave = session.SaveForSessionManager();
      if (c.saveFails) throw KelvanoError("Datei MAC.ini kann nicht erstellt werden");
      return std::nullopt;
    });
    ASSERT_EQ(raise(SIGTERM), 0);
    for (int turn = 0; turn < 100 && !session.Ended(); ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(session.Ended());

    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(answerDuringTheSave);
    EXPECT_EQ(session.SaveForSessionManager(), !c.saveFails);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(session.ExitCode(), c.saveFails ? 1 : 0);
    EXPECT_EQ(said.str(), c.saveFails ? "kelvano: Datei MAC.ini kann nicht erstellt werden.\n" : "");
  }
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
