// SPDX-License-Identifier: GPL-3.0-or-later
// The list file's failures on a real file system: files that cannot be opened
// or created, files that are no regular file or too large, a write that fails
// part-way or finds the disk full, links planted in shared folders, what a
// write keeps of the file it replaces (its link, its permissions, its group
// and owner), and the backup of a file that must not be written over.
//
// Whatever depends on permissions runs as another user (other_user.h).
#include "list/file/held_list_file.h"
#include "list/file/list_file.h"
#include "list/file/list_file_format.h"
#include "list/file/list_file_lock.h"
#include "list_file_test_support.h"
#include "net/base/errors.h"
#include "other_user.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace list_file_test;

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
    EXPECT_EQ(Outcome([&] { WriteListFile(example_.Entries(), example_.Checkboxes(), path); }, CannotCreate(path)), kThrewExpectedError);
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

  EXPECT_EQ(RunUnprivileged([&] { return Outcome([&] { WriteListFile(example_.Entries(), example_.Checkboxes(), path); }, CannotCreate(path)); }),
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
  EXPECT_EQ(RunUnprivileged([&] { return Outcome([&] { WriteListFile(example_.Entries(), example_.Checkboxes(), fresh); }, CannotCreate(fresh)); }),
            kThrewExpectedError);
  EXPECT_FALSE(QFileInfo::exists(fresh));

  // ...but a file the user may write is still written, in place.
  EXPECT_EQ(RunUnprivileged([&] { return Outcome([&] { WriteListFile(example_.Entries(), example_.Checkboxes(), existing); }, ""); }),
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
    return Outcome([&] { WriteListFile(big.Entries(), big.Checkboxes(), path); }, CannotCreate(path));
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

  WriteListFile(example_.Entries(), example_.Checkboxes(), link);

  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(ReadAll(target), kWorkedExample);
}

TEST_F(ListFileErrors, ReplacedFileKeepsItsPermissionsAndANewFileGetsTheUsual) {
  QTemporaryDir dir;
  const QString existing = dir.filePath("MAC.ini");
  ASSERT_TRUE(WriteAll(existing, kWorkedExampleOlder));
  chmod(QFile::encodeName(existing).constData(), 0640);
  const mode_t previousMask = umask(022);

  WriteListFile(example_.Entries(), example_.Checkboxes(), existing);
  WriteListFile(example_.Entries(), example_.Checkboxes(), dir.filePath("new.ini"));

  umask(previousMask);
  EXPECT_EQ(ReadAll(existing), kWorkedExample);
  EXPECT_EQ(ModeOf(existing), 0640u);
  EXPECT_EQ(ModeOf(dir.filePath("new.ini")), 0644u);
}


// --- Saving someone else's list ---------------------------------------------

// Drops `capability` from the calling (child) process's effective and
// permitted sets.
bool DropCapability(int capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const std::uint32_t bit = 1u << (capability % 32);
  data[capability / 32].effective &= ~bit;
  data[capability / 32].permitted &= ~bit;
  return syscall(SYS_capset, &header, data) == 0;
}

struct Ownership {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  bool operator==(const Ownership&) const = default;
};

void PrintTo(const Ownership& o, std::ostream* os) {
  *os << o.uid << ":" << o.gid << " " << std::oct << o.mode << std::dec;
}

Ownership OwnershipOf(const QString& path) {
  struct stat info {};
  stat(QFile::encodeName(path).constData(), &info);
  return {info.st_uid, info.st_gid, info.st_mode & 07777};
}

// Root without CAP_FOWNER (a service manager's CapabilityBoundingSet, a
// container) may give a file away but may not change the mode of a file it
// does not own: the new file gets its mode while still root's, then the
// user's group and owner, so the user's list keeps all three.
TEST_F(ListFileErrors, RootWithoutCapFownerSavesAUsersListAsItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  SharedDir dir;
  const QString path = dir.File("MAC.ini");
  ASSERT_TRUE(WriteAll(path, kWorkedExampleOlder));
  ASSERT_EQ(chown(QFile::encodeName(path).constData(), kUnprivileged, kUnprivileged), 0);
  ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0640), 0);

  const int result = RunInChild([&] {
    if (!DropCapability(CAP_FOWNER)) return static_cast<int>(kCouldNotDropPrivileges);
    return Outcome([&] { WriteListFile(example_.Entries(), example_.Checkboxes(), path); }, "");
  });

  EXPECT_EQ(result, kReturnedNormally);
  EXPECT_EQ(ReadAll(path), kWorkedExample);
  EXPECT_EQ(OwnershipOf(path), (Ownership{kUnprivileged, kUnprivileged, 0640}));
  EXPECT_EQ(dir.Names(), QStringList{"MAC.ini"});
}

// A list in a folder its group shares, without the setgid bit: a member who
// saves it cannot give it to its owner, but gives it the list's group, so
// the owner keeps reading and writing it through the group.
TEST_F(ListFileErrors, AGroupMemberSavingASharedListKeepsItsGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make users' files";
  SharedDir dir;
  const QByteArray folder = QFile::encodeName(dir.Path());
  ASSERT_EQ(chown(folder.constData(), 0, kSharedGroup), 0);
  dir.SetMode(0770);
  const QString path = dir.File("MAC.ini");
  ASSERT_TRUE(WriteAll(path, kWorkedExampleOlder));
  ASSERT_EQ(chown(QFile::encodeName(path).constData(), kOtherUser, kSharedGroup), 0);
  ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0660), 0);

  const int member = RunInChild([&] {
    if (!BecomeUser(kUnprivileged, kSharedGroup)) return static_cast<int>(kCouldNotDropPrivileges);
    return Outcome([&] { WriteListFile(example_.Entries(), example_.Checkboxes(), path); }, "");
  });
  EXPECT_EQ(member, kReturnedNormally);
  EXPECT_EQ(ReadAll(path), kWorkedExample);
  EXPECT_EQ(OwnershipOf(path), (Ownership{kUnprivileged, kSharedGroup, 0660}));

  // The owner reads the member's list and saves it in turn.
  ComputerList two;
  two.AddEntry("PC-2", "Flur", "00-11-22-33-44-66");
  const int owner = RunInChild([&] {
    if (!BecomeUser(kOtherUser, kSharedGroup)) return static_cast<int>(kCouldNotDropPrivileges);
    ComputerList read;
    if (ReadListFile(read, path) || read.Entries() != example_.Entries()) return 10;
    return Outcome([&] { WriteListFile(two.Entries(), two.Checkboxes(), path); }, "");
  });
  EXPECT_EQ(owner, kReturnedNormally);
  EXPECT_EQ(OwnershipOf(path), (Ownership{kOtherUser, kSharedGroup, 0660}));
}

// --- Files that are no regular file, and files over the limits -------------

// A pipe, a device and a folder are refused with the open error, at once (a
// pipe without a writer would otherwise block), and a save refuses to
// replace them. A child with an alarm catches a hang.
TEST_F(ListFileErrors, WhatIsNoRegularFileIsNeitherReadNorReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  QTemporaryDir dir;
  const QString fifo = dir.filePath("fifo.ini"), device = dir.filePath("zero.ini"), folder = dir.filePath("folder.ini");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
  ASSERT_EQ(mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 5)), 0);  // like /dev/zero
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
  const QString linkToDevice = dir.filePath("link.ini");
  ASSERT_TRUE(QFile::link(device, linkToDevice));

  for (const QString& path : {fifo, device, folder, linkToDevice}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(RunInChild([&] {
                alarm(5);
                ComputerList list;
                return Outcome([&] { ReadListFile(list, path); }, CannotOpen(path));
              }),
              kThrewExpectedError);
    EXPECT_EQ(Outcome([&] { WriteListFile(example_.Entries(), example_.Checkboxes(), path); }, CannotCreate(path)), kThrewExpectedError);
  }
  struct stat info {};
  ASSERT_EQ(lstat(QFile::encodeName(fifo).constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(lstat(QFile::encodeName(device).constData(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_TRUE(QFileInfo(linkToDevice).isSymLink());
}

// Larger than the limit: refused before a byte is read, with the message
// that names the limits; the list is left empty and the file as it was.
TEST_F(ListFileErrors, AFileOverTheLimitIsRefusedUnread) {
  QTemporaryDir dir;
  const QString path = dir.filePath("big.ini");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.write(kWorkedExample));
    ASSERT_TRUE(file.resize(kMaxListFileBytes + 1));  // sparse: costs no disk
  }
  ComputerList list;
  Fill(list, {Entry("before")}, true);
  const auto problem = ReadListFile(list, path);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->what(), "Die Datei " + path.toStdString() +
                                 " ist größer als 16 MiB oder hat mehr als 200000 Einträge oder 1000000 Texte und "
                                 "wird nicht gelesen. Sie bleibt unverändert erhalten.");
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.Checkboxes());
  EXPECT_EQ(QFileInfo(path).size(), kMaxListFileBytes + 1);
  EXPECT_EQ(ReadAll(path).left(kWorkedExample.size()), kWorkedExample);

  // The same file within the limit is read.
  ASSERT_TRUE(QFile::resize(path, kWorkedExample.size()));
  EXPECT_FALSE(ReadListFile(list, path).has_value());
  EXPECT_EQ(list.Count(), 1);
}

// --- Links ----------------------------------------------------------------

struct PlantedLinkCase {
  const char* name;
  mode_t folderMode;  // of the folder holding the link, owned by root
  uid_t linkOwner;
  uid_t saver;
  bool followed;
};

// MAC.ini in a shared folder is a link to a file of the user's. Only a link
// the kernel itself would follow there (protected_symlinks) is followed;
// otherwise the save fails with the create error and the linked file, the
// link and the folder stay as they were.
TEST_F(ListFileErrors, LinksInSharedFoldersAreFollowedOnlyAsTheKernelWould) {
  if (geteuid() != 0) GTEST_SKIP() << "links of other users need root to make";
  const PlantedLinkCase cases[] = {
      {"another user's link in a sticky world-writable folder", 01777, kUnprivileged, 0, false},
      {"another user's link, saved by a third user", 01777, kOtherUser, kUnprivileged, false},
      {"the saver's own link there", 01777, kUnprivileged, kUnprivileged, true},
      {"the folder owner's link there", 01777, 0, kUnprivileged, true},
      {"another user's link in a folder without the sticky bit", 0777, kUnprivileged, 0, true},
      {"another user's link in a sticky folder only its owner writes", 01755, kUnprivileged, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SharedDir shared, victim;
    shared.SetMode(c.folderMode);
    const QString notes = victim.File("notes.txt"), link = shared.File("MAC.ini");
    ASSERT_TRUE(WriteAll(notes, "my notes"));
    chmod(QFile::encodeName(notes).constData(), 0666);
    ASSERT_TRUE(QFile::link(notes, link));
    ASSERT_EQ(lchown(QFile::encodeName(link).constData(), c.linkOwner, c.linkOwner), 0);

    const int result = RunInChild([&] {
      if (c.saver != 0 && !BecomeUser(c.saver)) return static_cast<int>(kCouldNotDropPrivileges);
      return Outcome([&] { WriteListFile(example_.Entries(), example_.Checkboxes(), link); }, c.followed ? "" : CannotCreate(link));
    });

    EXPECT_EQ(result, c.followed ? kReturnedNormally : kThrewExpectedError);
    EXPECT_EQ(ReadAll(notes), c.followed ? kWorkedExample : QByteArray("my notes"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(victim.Names(), QStringList{"notes.txt"});
    EXPECT_EQ(shared.Names(), QStringList{"MAC.ini"});
  }
}

// Every link on the way is judged: the user's own link in /tmp that leads to
// a link someone else planted there is refused at the second.
TEST_F(ListFileErrors, EveryLinkInAChainIsJudged) {
  if (geteuid() != 0) GTEST_SKIP() << "links of other users need root to make";
  SharedDir shared, victim;
  shared.SetMode(01777);
  const QString notes = victim.File("notes.txt");
  ASSERT_TRUE(WriteAll(notes, "my notes"));
  ASSERT_TRUE(QFile::link(notes, shared.File("planted")));
  ASSERT_EQ(lchown(QFile::encodeName(shared.File("planted")).constData(), kUnprivileged, kUnprivileged), 0);
  ASSERT_TRUE(QFile::link("planted", shared.File("MAC.ini")));  // root's own

  EXPECT_EQ(Outcome([&] { WriteListFile(example_.Entries(), example_.Checkboxes(), shared.File("MAC.ini")); }, CannotCreate(shared.File("MAC.ini"))),
            kThrewExpectedError);
  EXPECT_EQ(ReadAll(notes), "my notes");
}

// A link to nothing is never made into a file, also in the user's own folder;
// a loop of links fails the same way.
TEST_F(ListFileErrors, DanglingLinksAndLoopsAreNotWritten) {
  QTemporaryDir dir;
  const QString dangling = dir.filePath("MAC.ini"), loop = dir.filePath("loop.ini");
  ASSERT_TRUE(QFile::link("missing/lists.bin", dangling));
  ASSERT_TRUE(QDir(dir.path()).mkdir("missing"));
  ASSERT_TRUE(QFile::link("loop.ini", loop));

  EXPECT_EQ(Outcome([&] { WriteListFile(example_.Entries(), example_.Checkboxes(), dangling); }, CannotCreate(dangling)), kThrewExpectedError);
  EXPECT_EQ(Outcome([&] { WriteListFile(example_.Entries(), example_.Checkboxes(), loop); }, CannotCreate(loop)), kThrewExpectedError);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing/lists.bin")));
  EXPECT_TRUE(QFileInfo(dangling).isSymLink());
  EXPECT_TRUE(QDir(dir.filePath("missing")).isEmpty());
}

// --- A full disk --------------------------------------------------------------

enum TmpfsResult : int { kCouldNotMount = 20, kSetupFailed = 21 };

// Runs `body` in a child with a mount namespace of its own, in which a small
// tmpfs is mounted on `dir`; the mount ends with the child.
int RunOnTmpfs(const QString& dir, const char* options, const std::function<int()>& body) {
  return RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("kelvano-test", QFile::encodeName(dir).constData(), "tmpfs", 0, options) != 0)
      return static_cast<int>(kCouldNotMount);
    return body();
  });
}

// Fills the file system holding `folder` with files (`count` of them, or
// until no more can be made) or, with count 0, one file until no byte fits.
bool FillUp(const QString& folder, int count) {
  if (count == 0) {
    const int fd = open(QFile::encodeName(folder + "/filler").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const QByteArray block(4096, 'x');
    while (write(fd, block.constData(), block.size()) > 0) {}
    const bool full = errno == ENOSPC;
    while (write(fd, "x", 1) > 0) {}  // the last partial block
    close(fd);
    return full;
  }
  for (int i = 0; i < count; ++i) {
    const int fd = open(QFile::encodeName(folder + "/f" + QString::number(i)).constData(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) return errno == ENOSPC;
    close(fd);
  }
  return false;
}

class FullDisk : public ListFileErrors {
protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    for (int i = 0; i < 2500; ++i) big_.AddEntry("PC-" + QByteArray::number(i), kBuero2, "00-11-22-33-44-55");
  }
  // Mounts the tmpfs on a folder of its own, writes MAC.ini (the older
  // worked example, 0666) into it, then runs `body` there.
  int OnTmpfs(const char* options, const std::function<int(const QString& folder, const QString& path)>& body) {
    const int result = RunOnTmpfs(dir_.Path(), options, [&] {
      chmod(QFile::encodeName(dir_.Path()).constData(), 0777);
      const QString path = dir_.File("MAC.ini");
      if (!WriteAll(path, kWorkedExampleOlder) || chmod(QFile::encodeName(path).constData(), 0666) != 0)
        return static_cast<int>(kSetupFailed);
      return body(dir_.Path(), path);
    });
    if (result == kCouldNotMount) ADD_FAILURE() << "cannot mount a tmpfs here";
    return result;
  }
  // The outcome of saving `list`, and then whether MAC.ini still holds its
  // old bytes (+10) and the folder nothing else but `others` more files.
  static int SaveAndCheck(const ComputerList& list, const QString& folder, const QString& path, qsizetype others,
                          bool expectSaved) {
    const int outcome = Outcome([&] { WriteListFile(list.Entries(), list.Checkboxes(), path); }, expectSaved ? "" : CannotCreate(path));
    const bool untouched = ReadAll(path) == kWorkedExampleOlder;
    const bool clean =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() == 1 + others;
    return outcome + (untouched == expectSaved ? 10 : 0) + (clean ? 0 : 20);
  }

  SharedDir dir_;
  ComputerList big_;  // about 100 KB
};

// No inode left: the temporary file cannot be made, and the old file is
// kept; it is never emptied and written in place.
TEST_F(FullDisk, NoRoomForTheTemporaryFileKeepsTheOldFile) {
  EXPECT_EQ(OnTmpfs("size=1m,nr_inodes=16",
                    [&](const QString& folder, const QString& path) {
                      if (!FillUp(folder, 100)) return static_cast<int>(kSetupFailed);
                      const qsizetype others = QDir(folder).entryList(QDir::Files).size() - 1;
                      return SaveAndCheck(example_, folder, path, others, false);
                    }),
            kThrewExpectedError);
}

// No block left: the temporary file cannot be written to its end, and goes.
TEST_F(FullDisk, NoRoomForTheNewContentsKeepsTheOldFile) {
  EXPECT_EQ(OnTmpfs("size=256k",
                    [&](const QString& folder, const QString& path) {
                      if (!FillUp(folder, 0)) return static_cast<int>(kSetupFailed);
                      return SaveAndCheck(big_, folder, path, 1, false);
                    }),
            kThrewExpectedError);
}

// The one corner that writes in place, a folder without write access: with
// the disk full the save is refused before the file is touched; with room
// it is written.
TEST_F(FullDisk, InPlaceWritingChecksTheRoomFirst) {
  EXPECT_EQ(OnTmpfs("size=256k",
                    [&](const QString& folder, const QString& path) {
                      if (!FillUp(folder, 0)) return static_cast<int>(kSetupFailed);
                      chmod(QFile::encodeName(folder).constData(), 0555);
                      return RunUnprivileged([&] { return SaveAndCheck(big_, folder, path, 1, false); });
                    }),
            kThrewExpectedError);
  EXPECT_EQ(OnTmpfs("size=256k",
                    [&](const QString& folder, const QString& path) {
                      chmod(QFile::encodeName(folder).constData(), 0555);
                      const int outcome =
                          RunUnprivileged([&] { return SaveAndCheck(big_, folder, path, 0, true); });
                      ComputerList read;
                      ReadListFile(read, path);
                      return outcome + (read.Entries() == big_.Entries() ? 0 : 40);
                    }),
            kReturnedNormally);
}

// --- Keeping a file aside -------------------------------------------------------

TEST_F(ListFileErrors, AFileIsKeptUnderTheFirstFreeBackupName) {
  QTemporaryDir dir;
  const QString path = dir.filePath("MAC.ini");
  ASSERT_TRUE(WriteAll(path, kWorkedExampleOlder));
  ASSERT_TRUE(WriteAll(dir.filePath("MAC.ini.bak"), "older backup"));
  ASSERT_TRUE(QFile::link("nowhere", dir.filePath("MAC.ini.1.bak")));  // a name taken by a link

  EXPECT_EQ(KeepListFileAside(path), dir.filePath("MAC.ini.2.bak"));
  EXPECT_EQ(KeepListFileAside(path), dir.filePath("MAC.ini.3.bak"));
  EXPECT_EQ(ReadAll(dir.filePath("MAC.ini.bak")), "older backup");
  EXPECT_TRUE(QFileInfo(dir.filePath("MAC.ini.1.bak")).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("nowhere")));
  // The same file under a second name: every byte, whether readable or not.
  struct stat original {}, kept {};
  stat(QFile::encodeName(path).constData(), &original);
  stat(QFile::encodeName(dir.filePath("MAC.ini.2.bak")).constData(), &kept);
  EXPECT_EQ(original.st_ino, kept.st_ino);

  // Saving now replaces MAC.ini; the kept name still has the old bytes.
  WriteListFile(example_.Entries(), example_.Checkboxes(), path);
  EXPECT_EQ(ReadAll(path), kWorkedExample);
  EXPECT_EQ(ReadAll(dir.filePath("MAC.ini.2.bak")), kWorkedExampleOlder);

  EXPECT_EQ(KeepListFileAside(dir.filePath("none.ini")), std::nullopt);
}

// Through a link the file itself is kept, beside it, and the link stays.
TEST_F(ListFileErrors, ALinkedFileIsKeptBesideItself) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("data"));
  ASSERT_TRUE(WriteAll(dir.filePath("data/lists.bin"), kWorkedExampleOlder));
  ASSERT_TRUE(QFile::link("data/lists.bin", dir.filePath("MAC.ini")));
  EXPECT_EQ(KeepListFileAside(dir.filePath("MAC.ini")), dir.filePath("data/lists.bin.bak"));
  EXPECT_TRUE(QFileInfo(dir.filePath("MAC.ini")).isSymLink());
}

// Where no second name can be given to the file (protected_hardlinks: the
// file belongs to another user who alone may write it), a copy is made.
TEST_F(ListFileErrors, WhereNoHardLinkIsAllowedACopyIsKept) {
  std::ifstream setting("/proc/sys/fs/protected_hardlinks");
  int protectedHardlinks = 0;
  setting >> protectedHardlinks;
  if (geteuid() != 0 || protectedHardlinks != 1) GTEST_SKIP() << "needs root and fs.protected_hardlinks=1";
  SharedDir dir;
  const QString path = dir.File("MAC.ini");
  ASSERT_TRUE(WriteAll(path, kWorkedExampleOlder));
  chmod(QFile::encodeName(path).constData(), 0644);
  EXPECT_EQ(RunUnprivileged([&] {
              const auto kept = KeepListFileAside(path);
              return kept == dir.File("MAC.ini.bak") ? 0 : 1;
            }),
            0);
  EXPECT_EQ(ReadAll(dir.File("MAC.ini.bak")), kWorkedExampleOlder);
  struct stat original {}, kept {};
  stat(QFile::encodeName(path).constData(), &original);
  stat(QFile::encodeName(dir.File("MAC.ini.bak")).constData(), &kept);
  EXPECT_NE(original.st_ino, kept.st_ino);
  EXPECT_EQ(kept.st_mode & 0777, 0644u);
}

// --- The window's hold on its file ------------------------------------------------

// A file not read whole is kept at the first save, whose answer names the
// backup; a save that fails after keeping it keeps the name for the next.
TEST_F(ListFileErrors, AHeldFileNotReadWholeIsKeptAtTheSave) {
  SharedDir dir;
  const QString path = dir.File("MAC.ini");
  const QByteArray oversized = QByteArray(kMaxListFileEntries + 1, '\x01');
  ASSERT_TRUE(WriteAll(path, oversized));
  if (geteuid() == 0) {
    ASSERT_EQ(chown(QFile::encodeName(path).constData(), kUnprivileged, kUnprivileged), 0);
  }
  chmod(QFile::encodeName(path).constData(), 0444);

  const int result = RunUnprivileged([&] {
    HeldListFile held(path);
    ComputerList list;
    if (!held.Open() || !held.Read(list) || list.Count() != 0) return 1;
    list.AddEntry("PC-1", kBuero2, "00-11-22-33-44-55");
    try {
      held.Save(list);  // MAC.ini is read-only: refused, but kept already
      return 2;
    } catch (const KelvanoError&) {
    }
    chmod(QFile::encodeName(path).constData(), 0644);
    if (held.Save(list) != dir.File("MAC.ini.bak")) return 3;
    if (held.Save(list).has_value()) return 4;  // nothing more to keep
    return 0;
  });

  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadAll(dir.File("MAC.ini.bak")), oversized);
  EXPECT_EQ(ReadAll(path), kWorkedExample);
  EXPECT_EQ(dir.Names(), (QStringList{"MAC.ini", "MAC.ini.bak"}));
}

// A file read whole is simply replaced, with no backup.
TEST_F(ListFileErrors, AHeldFileReadWholeIsReplacedWithoutBackup) {
  QTemporaryDir dir;
  const QString path = dir.filePath("MAC.ini");
  ASSERT_TRUE(WriteAll(path, kWorkedExampleOlder));
  HeldListFile held(path);
  ComputerList list;
  ASSERT_TRUE(held.Open());
  EXPECT_FALSE(held.Read(list).has_value());
  EXPECT_EQ(held.Save(list), std::nullopt);
  EXPECT_EQ(ReadAll(path), kWorkedExample);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"MAC.ini", "MAC.ini.lock"}));
}

// One holder at a time, a lock of a process that is gone is taken over, and
// a folder where no lock can be made goes on without one.
TEST_F(ListFileErrors, TheLockBesideTheList) {
  SharedDir dir;
  const QString path = dir.File("MAC.ini");
  {
    ListFileLock first(path), second(path);
    EXPECT_EQ(first.Path(), path + ".lock");
    EXPECT_EQ(first.Take(std::chrono::milliseconds(0)), ListFileLock::State::Held);
    EXPECT_EQ(second.Take(std::chrono::milliseconds(50)), ListFileLock::State::HeldElsewhere);
  }
  EXPECT_FALSE(QFileInfo::exists(path + ".lock"));

  // Left behind by a process that has ended.
  const pid_t gone = fork();
  if (gone == 0) {
    ListFileLock lock(path);
    _exit(lock.Take(std::chrono::milliseconds(0)) == ListFileLock::State::Held ? 0 : 1);  // no unlock
  }
  int status = 0;
  waitpid(gone, &status, 0);
  ASSERT_TRUE(QFileInfo::exists(path + ".lock"));
  ListFileLock after(path);
  EXPECT_EQ(after.Take(std::chrono::milliseconds(0)), ListFileLock::State::Held);

  // A linked list file is locked beside its target.
  ASSERT_TRUE(WriteAll(path, kWorkedExample));
  ASSERT_TRUE(QFile::link("MAC.ini", dir.File("other.ini")));
  ListFileLock throughLink(dir.File("other.ini"));
  EXPECT_EQ(throughLink.Path(), path + ".lock");
  EXPECT_EQ(throughLink.Take(std::chrono::milliseconds(0)), ListFileLock::State::HeldElsewhere);

  dir.SetMode(0555);
  EXPECT_EQ(RunUnprivileged([&] {
              ListFileLock lock(dir.File("readonly.ini"));
              return static_cast<int>(lock.Take(std::chrono::milliseconds(0)));
            }),
            static_cast<int>(ListFileLock::State::NoLock));
}
}  // namespace
