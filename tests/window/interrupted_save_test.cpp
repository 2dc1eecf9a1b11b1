// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a session's save with 100,000 entries, cut into by the real
// ways: a second SIGTERM timed into the save, and SIGKILL at random points
// of it. Both for the save that writes over the list file itself (a folder
// its user may not write, a file they may) and for the save by rename (a
// folder they may write). Afterwards, once the next start of a list writer
// (kelvano-cli) has finished what was left, the file is the old list or the
// new one, whole, every time, and no temporary file, record or lock stays.
#include "session_program.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr int kLargeList = 100000;
constexpr uid_t kUnprivileged = 65534;

// A folder as the program finds it, run as kUnprivileged: the list file is
// that user's, the folder root's, and closed to them unless `writable`. The
// user's cache folder (where a save over the file keeps its record) is a
// folder of its own.
class SaveFolder {
public:
  explicit SaveFolder(bool writable) {
    EXPECT_TRUE(top_.isValid());
    EXPECT_EQ(chmod(QFile::encodeName(top_.path()).constData(), 0755), 0);
    EXPECT_TRUE(QDir(top_.path()).mkdir("lists") && QDir(top_.path()).mkpath("cache/kelvano/saves"));
    for (const char* made : {"cache", "cache/kelvano", "cache/kelvano/saves"}) Own(top_.filePath(made), 0700);
    if (writable) Own(Folder(), 0755);
    else EXPECT_EQ(chmod(QFile::encodeName(Folder()).constData(), 0755), 0);
  }

  QString Folder() const { return top_.filePath("lists"); }
  QString List() const { return top_.filePath("lists/MAC.ini"); }
  QProcessEnvironment Environment() const {
    QProcessEnvironment settings;
    settings.insert("XDG_CACHE_HOME", top_.filePath("cache"));
    settings.insert("HOME", top_.filePath("cache"));
    return settings;
  }
  // Where saves over the file keep their records, and what they left
  // there: records, half-made ones.
  QString RecordFolder() const { return top_.filePath("cache/kelvano/saves"); }
  QStringList Records() const { return FolderNames(RecordFolder()); }

  void WriteList(const QByteArray& bytes) {
    WriteFile(List(), bytes);
    Own(List(), 0644);
  }

  // The next start of a list writer, as that user: an import of nothing (a
  // CSV header alone) takes the list's lock, finishes a save that was
  // stopped, reads the list and writes nothing. Its exit status.
  int StartAWriter() {
    WriteFile(top_.filePath("header.csv"), "host,description,mac\r\n");
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LANG", "C.UTF-8");
    environment.remove("LC_ALL");
    environment.insert(Environment());
    cli.setProcessEnvironment(environment);
    cli.setChildProcessModifier([] {
      if (setgroups(0, nullptr) != 0 || setresgid(kUnprivileged, kUnprivileged, kUnprivileged) != 0 ||
          setresuid(kUnprivileged, kUnprivileged, kUnprivileged) != 0)
        _exit(126);
    });
    cli.start(QStringLiteral(KELVANO_CLI_PROGRAM), {"import", "--file", List(), top_.filePath("header.csv")});
    if (!cli.waitForFinished(kProgramWaitMs) || cli.exitStatus() != QProcess::NormalExit) return -1;
    return cli.exitCode();
  }

private:
  static void Own(const QString& path, mode_t mode) {
    EXPECT_EQ(chown(QFile::encodeName(path).constData(), kUnprivileged, kUnprivileged), 0);
    EXPECT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
  }

  QTemporaryDir top_;
};

// The moment something happens to a file or in a folder, as inotify tells
// it: IN_CLOSE_NOWRITE on the list file is the program having read it (it
// reads its list once, so then it holds it); IN_MOVED_TO in the record
// folder is a save having named its record, whole.
class FileEvent {
public:
  FileEvent(const QString& path, std::uint32_t mask) : fd_(inotify_init1(IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, QFile::encodeName(path).constData(), mask);
  }
  ~FileEvent() {
    if (fd_ >= 0) close(fd_);
  }
  FileEvent(const FileEvent&) = delete;
  FileEvent& operator=(const FileEvent&) = delete;

  bool Wait() {
    pollfd watch{fd_, POLLIN, 0};
    return fd_ >= 0 && poll(&watch, 1, kProgramWaitMs) == 1;
  }

private:
  int fd_;
};

// The program started as kUnprivileged on the folder's list, once it has
// read it; none when that user may not run it (a build folder closed to
// them).
std::unique_ptr<WindowProgram> StartReading(SaveFolder& folder) {
  FileEvent read(folder.List(), IN_CLOSE_NOWRITE);
  auto program = std::make_unique<WindowProgram>(folder.Folder(), kUnprivileged, QStringList{}, folder.Environment());
  if (!program->Started()) return nullptr;
  EXPECT_TRUE(read.Wait()) << "the program never read its list";
  return program;
}

// The file is the old list, or the new one whole.
::testing::AssertionResult OldOrNewWhole(const QByteArray& bytes, const QByteArray& old) {
  if (bytes == old) return ::testing::AssertionSuccess() << "the old list";
  return IsOlderListSaved(bytes, kLargeList);
}

struct Where {
  const char* name;
  bool writable;
};
constexpr Where kInPlace{"over the file itself", false};
constexpr Where kByRename{"by rename", true};

}  // namespace

// A second SIGTERM 4 to 40 ms after the first, while the save runs, is the
// same request: the save goes on to its end, whichever way it writes, and
// leaves no temporary file, record or lock.
TEST(InterruptedSave, ASecondSignalDuringTheSaveNeitherCutsItNorLeavesFiles) {
  struct Case {
    Where where;
    int gapMs;
  };
  const Case cases[] = {{kInPlace, 4}, {kInPlace, 15}, {kInPlace, 40}, {kByRename, 4}, {kByRename, 40}};
  const QByteArray old = OlderList(kLargeList);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.where.name) + ", second SIGTERM after " + std::to_string(c.gapMs) + " ms");
    SaveFolder folder(c.where.writable);
    folder.WriteList(old);
    const auto program = StartReading(folder);
    if (!program) GTEST_SKIP() << "user " << kUnprivileged << " may not run " << KELVANO_WINDOW_PROGRAM;

    program->Send(SIGTERM);
    QThread::msleep(c.gapMs);
    program->Send(SIGTERM);

    EXPECT_EQ(program->ExitStatus(), 0);
    EXPECT_EQ(program->Said(), "");
    EXPECT_TRUE(IsOlderListSaved(ReadFile(folder.List()), kLargeList));
    EXPECT_EQ(FolderNames(folder.Folder()), QStringList{"MAC.ini"});
    EXPECT_EQ(folder.Records(), QStringList{});
  }
}

// SIGKILL at random points of the save (and once the save's record is
// there, so that the next start has a save to finish every run): after the
// next start of a list writer the file is the old list or the new one,
// whole, and nothing the save made stays behind.
TEST(InterruptedSave, SigkillAnywhereLeavesTheOldListOrTheNewOneWhole) {
  constexpr int kOnceTheRecordIsThere = -1;
  struct Case {
    Where where;
    int tries;
    int killAfterMs;  // at most this, chosen at random; or kOnceTheRecordIsThere
  };
  // The save of 100,000 entries, from the first signal until the program
  // has ended, takes some 100 to 800 ms depending on the machine's load.
  const Case cases[] = {{kInPlace, 3, 400}, {kInPlace, 1, kOnceTheRecordIsThere}, {kByRename, 2, 400}};
  const QByteArray old = OlderList(kLargeList);
  for (const Case& c : cases) {
    for (int attempt = 0; attempt < c.tries; ++attempt) {
      const int delayMs = c.killAfterMs < 0 ? c.killAfterMs : QRandomGenerator::global()->bounded(c.killAfterMs + 1);
      SCOPED_TRACE(std::string(c.where.name) + ", SIGKILL " +
                   (delayMs < 0 ? std::string("once the record is there") : std::to_string(delayMs) + " ms") +
                   " after SIGTERM");
      SaveFolder folder(c.where.writable);
      folder.WriteList(old);
      const auto program = StartReading(folder);
      if (!program) GTEST_SKIP() << "user " << kUnprivileged << " may not run " << KELVANO_WINDOW_PROGRAM;
      FileEvent recordNamed(folder.RecordFolder(), IN_MOVED_TO);

      program->Send(SIGTERM);
      if (delayMs >= 0) QThread::msleep(delayMs);
      else ASSERT_TRUE(recordNamed.Wait()) << "no record was made";
      program->Send(SIGKILL);
      program->ExitStatus();

      EXPECT_EQ(folder.StartAWriter(), 0);
      const QByteArray bytes = ReadFile(folder.List());
      if (delayMs < 0) EXPECT_TRUE(IsOlderListSaved(bytes, kLargeList));
      else EXPECT_TRUE(OldOrNewWhole(bytes, old));
      EXPECT_EQ(FolderNames(folder.Folder()), QStringList{"MAC.ini"});
      EXPECT_EQ(folder.Records(), QStringList{});
    }
  }
}
