// The list file's failures on a real file system: files that cannot be opened
// or created, a write that fails part-way, and what a write keeps of the file
// it replaces (its link, its permissions).
//
// Tests run as root in CI, and root may read and write any file. Whatever
// depends on permissions therefore runs in a forked child that first becomes
// the unprivileged user 65534 and reports through its exit code.
#include "errors.h"
#include "list_file.h"
#include "list_file_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace list_file_test;

// What a child reports.
enum ChildResult : int {
  kThrewExpectedError = 0,
  kReturnedNormally = 1,
  kThrewOtherMessage = 2,
  kThrewSomethingElse = 3,
  kCouldNotDropPrivileges = 4,
};

constexpr uid_t kUnprivileged = 65534;

// Runs `body` in a forked child and returns its exit code.
int RunInChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The same in a child that is not root: when the test runs as root, the
// child first drops to uid and gid 65534.
int RunUnprivileged(const std::function<int()>& body) {
  return RunInChild([&] {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(kUnprivileged, kUnprivileged, kUnprivileged) != 0 ||
                           setresuid(kUnprivileged, kUnprivileged, kUnprivileged) != 0))
      return static_cast<int>(kCouldNotDropPrivileges);
    return body();
  });
}

// Runs `operation` and tells whether it threw exactly `message`.
int Outcome(const std::function<void()>& operation, const std::string& message) {
  try {
    operation();
    return kReturnedNormally;
  } catch (const KelvanoError& error) {
    return error.what() == message ? kThrewExpectedError : kThrewOtherMessage;
  } catch (...) {
    return kThrewSomethingElse;
  }
}

std::string CannotOpen(const QString& path) { return "Datei " + path.toStdString() + " kann nicht geöffnet werden"; }
std::string CannotCreate(const QString& path) { return "Datei " + path.toStdString() + " kann nicht erstellt werden"; }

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

mode_t ModeOf(const QString& path) {
  struct stat info {};
  stat(QFile::encodeName(path).constData(), &info);
  return info.st_mode & 07777;
}

// The current directory, restored when the test ends.
class WorkingDirectory {
public:
  explicit WorkingDirectory(const QString& path) : previous_(QDir::currentPath()) { QDir::setCurrent(path); }
  ~WorkingDirectory() { QDir::setCurrent(previous_); }

private:
  QString previous_;
};

class ListFileErrors : public testing::Test {
protected:
  ListFileErrors() { example_.AddEntry("PC-1", kBuero2, "00-11-22-33-44-55"); }
  ComputerList example_;  // written as kWorkedExample
};

TEST_F(ListFileErrors, ReadingAFileThatCannotBeOpenedLeavesTheListUnchanged) {
  SharedDir dir;
  ASSERT_TRUE(QDir(dir.Path()).mkdir("folder.ini"));
  ASSERT_TRUE(WriteAll(dir.File("secret.ini"), kWorkedExample));
  chmod(QFile::encodeName(dir.File("secret.ini")).constData(), 0600);
  const WorkingDirectory cwd(dir.Path());

  // The path appears exactly as passed, relative or not, also when it holds
  // what looks like a format directive.
  for (const QString& path : {QString("MAC.ini"), dir.File("Grüße %s %d.ini"), QString("folder.ini")}) {
    SCOPED_TRACE(path.toStdString());
    ComputerList list;
    Fill(list, {Entry("kept", {"a"}, CheckedMark::Unchecked)}, true);
    EXPECT_EQ(Outcome([&] { ReadListFile(list, path); }, CannotOpen(path)), kThrewExpectedError);
    EXPECT_EQ(list.Entries(), QList{Entry("kept", {"a"}, CheckedMark::Unchecked)});
    EXPECT_TRUE(list.Checkboxes());
  }
  EXPECT_EQ(RunUnprivileged([] {
              ComputerList list;
              return Outcome([&] { ReadListFile(list, "secret.ini"); }, CannotOpen("secret.ini"));
            }),
            kThrewExpectedError);
}

TEST_F(ListFileErrors, WritingWhereNoFileCanBeMadeFails) {
  SharedDir dir;
  ASSERT_TRUE(QDir(dir.Path()).mkdir("folder.ini"));
  for (const QString& path : {dir.File("missing/MAC.ini"), dir.File("folder.ini")}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(Outcome([&] { WriteListFile(example_, path); }, CannotCreate(path)), kThrewExpectedError);
  }
  EXPECT_EQ(dir.Names(), QStringList{"folder.ini"});
}

// Replacing a file needs only the folder's write permission; a file that
// its user may not write must refuse all the same, and stay as it was.
TEST_F(ListFileErrors, ReadOnlyFileIsNotReplaced) {
  SharedDir dir;
  const QString path = dir.File("MAC.ini");
  ASSERT_TRUE(WriteAll(path, kWorkedExampleOlder));
  chmod(QFile::encodeName(path).constData(), 0444);

  EXPECT_EQ(RunUnprivileged([&] { return Outcome([&] { WriteListFile(example_, path); }, CannotCreate(path)); }),
            kThrewExpectedError);
  EXPECT_EQ(ReadAll(path), kWorkedExampleOlder);
  EXPECT_EQ(ModeOf(path), 0444u);
  EXPECT_EQ(dir.Names(), QStringList{"MAC.ini"});
}

TEST_F(ListFileErrors, FolderWithoutWriteAccess) {
  SharedDir dir;
  const QString existing = dir.File("MAC.ini");
  ASSERT_TRUE(WriteAll(existing, kWorkedExampleOlder));
  chmod(QFile::encodeName(existing).constData(), 0666);
  dir.SetMode(0555);

  // No new file can be made there...
  const QString fresh = dir.File("new.ini");
  EXPECT_EQ(RunUnprivileged([&] { return Outcome([&] { WriteListFile(example_, fresh); }, CannotCreate(fresh)); }),
            kThrewExpectedError);
  EXPECT_FALSE(QFileInfo::exists(fresh));

  // ...but a file the user may write is still written, in place.
  EXPECT_EQ(RunUnprivileged([&] { return Outcome([&] { WriteListFile(example_, existing); }, ""); }),
            kReturnedNormally);
  EXPECT_EQ(ReadAll(existing), kWorkedExample);
}

// A full disk, made with a file size limit: the temporary file cannot be
// written to the end, so the previous file stays byte for byte and nothing
// is left behind.
TEST_F(ListFileErrors, WriteFailingPartWayKeepsThePreviousFile) {
  SharedDir dir;
  const QString path = dir.File("MAC.ini");
  ASSERT_TRUE(WriteAll(path, kWorkedExampleOlder));
  ComputerList big;
  for (int i = 0; i < 5000; ++i) big.AddEntry("PC-" + QByteArray::number(i), kBuero2, "00-11-22-33-44-55");

  const int result = RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);  // the failing write returns EFBIG instead
    const rlimit limit{20000, 20000};
    setrlimit(RLIMIT_FSIZE, &limit);
    return Outcome([&] { WriteListFile(big, path); }, CannotCreate(path));
  });

  EXPECT_EQ(result, kThrewExpectedError);
  EXPECT_EQ(ReadAll(path), kWorkedExampleOlder);
  EXPECT_EQ(dir.Names(), QStringList{"MAC.ini"});
}

TEST_F(ListFileErrors, WritingThroughALinkReplacesItsTarget) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("data"));
  const QString target = dir.filePath("data/lists.bin");
  const QString link = dir.filePath("MAC.ini");
  ASSERT_TRUE(WriteAll(target, kWorkedExampleOlder));
  ASSERT_TRUE(QFile::link("data/lists.bin", link));

  WriteListFile(example_, link);

  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(ReadAll(target), kWorkedExample);
}

TEST_F(ListFileErrors, ReplacedFileKeepsItsPermissionsAndANewFileGetsTheUsual) {
  QTemporaryDir dir;
  const QString existing = dir.filePath("MAC.ini");
  ASSERT_TRUE(WriteAll(existing, kWorkedExampleOlder));
  chmod(QFile::encodeName(existing).constData(), 0640);
  const mode_t previousMask = umask(022);

  WriteListFile(example_, existing);
  WriteListFile(example_, dir.filePath("new.ini"));

  umask(previousMask);
  EXPECT_EQ(ReadAll(existing), kWorkedExample);
  EXPECT_EQ(ModeOf(existing), 0640u);
  EXPECT_EQ(ModeOf(dir.filePath("new.ini")), 0644u);
}

}  // namespace
