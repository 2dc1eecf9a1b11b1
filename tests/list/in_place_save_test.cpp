// SPDX-License-Identifier: GPL-3.0-or-later
// What a save over the list file itself leaves when it is stopped, and what
// the next opening makes of it: records made by hand, byte for byte (the
// marker, the file's device and inode, its full path, the list), in a cache
// folder of the test's own; and the temporary files a save by rename leaves.
#include "list/file/in_place_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

const QByteArray kOldList = QByteArray("LISTVIEW01") + '\0' + "\x01\x00\x01\x03\x00old" + QByteArray(1, '\0');
const QByteArray kNewList = QByteArray("LISTVIEW01") + '\0' + QByteArray("\x02\x00\x01\x03\x00new\x05\x00Keller", 15);

QByteArray Le(quint64 value, int bytes) {
  QByteArray out;
  for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A list file and a cache folder (XDG_CACHE_HOME while the test runs).
class InPlaceSaveTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid() && cache_.isValid());
    previousCache_ = qgetenv("XDG_CACHE_HOME");
    hadCache_ = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
    ASSERT_TRUE(QDir(cache_.path()).mkpath("kelvano/saves"));
    ASSERT_EQ(chmod(QFile::encodeName(Records()).constData(), 0700), 0);
    ASSERT_TRUE(WriteAll(List(), kOldList));
  }
  void TearDown() override {
    if (hadCache_) qputenv("XDG_CACHE_HOME", previousCache_);
    else qunsetenv("XDG_CACHE_HOME");
  }

  QString List() const { return folder_.filePath("MAC.ini"); }
  QString Records() const { return cache_.filePath("kelvano/saves"); }
  QStringList RecordNames() const {
    return QDir(Records()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }
  struct stat Stat() const {
    struct stat info {};
    EXPECT_EQ(stat(QFile::encodeName(List()).constData(), &info), 0);
    return info;
  }
  QString RecordName() const {
    const struct stat info = Stat();
    return QString::number(static_cast<quint64>(info.st_dev), 16) + '-' +
           QString::number(static_cast<quint64>(info.st_ino), 16);
  }
  // A record as a save writes it, for the list file unless told otherwise.
  QByteArray Record(const QByteArray& list, std::optional<QByteArray> path = std::nullopt) const {
    const struct stat info = Stat();
    char* real = realpath(QFile::encodeName(List()).constData(), nullptr);
    const QByteArray named = path.value_or(QByteArray(real));
    free(real);
    return QByteArray("KELVANO-SAVE-1\n") + Le(info.st_dev, 8) + Le(info.st_ino, 8) + Le(named.size(), 4) + named +
           Le(list.size(), 8) + list;
  }

private:
  QTemporaryDir folder_;
  QTemporaryDir cache_;
  QByteArray previousCache_;
  bool hadCache_ = false;
};

}  // namespace

// A record whose save has ended is the new list: readers read it, and the
// next opening writes it over the file and removes it. One that does not fit
// the file (another path: the inode belongs to another file by now; cut
// short; damaged) is removed, and the file stays as it is.
TEST_F(InPlaceSaveTest, TheNextOpeningFinishesAStoppedSaveOrDropsARecordThatDoesNotFit) {
  struct Case {
    const char* what;
    QByteArray record;
    std::optional<QByteArray> list;  // the list it holds, when it fits
  };
  const QByteArray whole = Record(kNewList);
  const QByteArray emptyList = QByteArray("LISTVIEW01") + '\0';
  const Case cases[] = {
      {"a whole record", whole, kNewList},
      {"an empty list", Record(emptyList), emptyList},
      {"another file's path", Record(kNewList, QByteArray("/elsewhere/MAC.ini")), std::nullopt},
      {"cut short", whole.left(whole.size() - 1), std::nullopt},
      {"a byte too many", whole + 'x', std::nullopt},
      {"another marker", QByteArray("KELVANO-SAVE-2\n") + whole.mid(15), std::nullopt},
      {"nothing but the marker", QByteArray("KELVANO-SAVE-1\n"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteAll(List(), kOldList));
    ASSERT_TRUE(WriteAll(Records() + '/' + RecordName(), c.record));

    EXPECT_EQ(PendingSaveBytes(QFile::encodeName(List()), Stat()), c.list);
    FinishInterruptedSave(List());
    EXPECT_EQ(ReadAll(List()), c.list.value_or(kOldList));
    EXPECT_EQ(RecordNames(), QStringList{});
  }
}

// A record whose saver still holds it is a save still running: it is read,
// and left alone. Half-made records (hidden names) go once nobody holds them.
TEST_F(InPlaceSaveTest, ARunningSaveIsLeftAloneAndHalfMadeRecordsOfEndedSavesGo) {
  const QString record = Records() + '/' + RecordName();
  ASSERT_TRUE(WriteAll(record, Record(kNewList)));
  const QString halfMade = Records() + "/." + RecordName() + ".k3x9q";
  const QString heldHalfMade = Records() + "/." + RecordName() + ".z0z0z";
  const QString otherFiles = Records() + "/.1-2.k3x9q";
  for (const QString& name : {halfMade, heldHalfMade, otherFiles}) ASSERT_TRUE(WriteAll(name, "KELVANO-SAVE-1\n"));
  const int held = open(QFile::encodeName(record).constData(), O_RDONLY | O_CLOEXEC);
  const int heldToo = open(QFile::encodeName(heldHalfMade).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  ASSERT_EQ(flock(heldToo, LOCK_EX), 0);

  FinishInterruptedSave(List());
  EXPECT_EQ(ReadAll(List()), kOldList);
  EXPECT_EQ(PendingSaveBytes(QFile::encodeName(List()), Stat()), kNewList);
  const QString name = RecordName();
  QStringList left = RecordNames();
  left.sort();
  EXPECT_EQ(left, (QStringList{".1-2.k3x9q", "." + name + ".z0z0z", name}));

  close(held);
  close(heldToo);
  FinishInterruptedSave(List());
  EXPECT_EQ(ReadAll(List()), kNewList);
  EXPECT_EQ(RecordNames(), QStringList{".1-2.k3x9q"});
}

// What a save by rename leaves when it is stopped: its temporary file beside
// the list. Only files named as the save names them go.
TEST_F(InPlaceSaveTest, TheLockHolderRemovesTheTemporaryFilesOfStoppedSaves) {
  const QString folder = QFileInfo(List()).path();
  for (const char* name : {".MAC.ini.1ovncy857mu1e", ".MAC.ini.0", ".MAC.ini.lock.abc", ".MAC.ini.", ".MAC.ini.Ab1",
                           "MAC.ini.bak", ".other.ini.abc"})
    ASSERT_TRUE(WriteAll(folder + '/' + name, "x"));
  ASSERT_TRUE(QDir(folder).mkdir(".MAC.ini.dir"));
  ASSERT_TRUE(QFile::link("MAC.ini", folder + "/.MAC.ini.link1"));

  RemoveAbandonedTemporaries(List());

  QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  left.sort();
  EXPECT_EQ(left, (QStringList{".MAC.ini.", ".MAC.ini.Ab1", ".MAC.ini.dir", ".MAC.ini.link1", ".MAC.ini.lock.abc",
                               ".other.ini.abc", "MAC.ini", "MAC.ini.bak"}));
  EXPECT_EQ(ReadAll(List()), kOldList);
}
