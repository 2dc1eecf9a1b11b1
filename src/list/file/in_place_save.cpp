// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/file/in_place_save.h"

#include "list/file/list_file_format.h"
#include "list/file/list_file_links.h"
#include "net/base/descriptor.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// A record: the marker, the file's device and inode (8 bytes each), its full
// path (4-byte length, then the bytes), the list (8-byte length, then the
// bytes). Integers little-endian. A record of any other length is damaged.
constexpr QByteArrayView kRecordMarker("KELVANO-SAVE-1\n");
constexpr qsizetype kRecordHeaderBytes = kRecordMarker.size() + 8 + 8 + 4;
constexpr qint64 kMaxRecordBytes = kRecordHeaderBytes + PATH_MAX + 8 + kMaxListFileBytes;

void PutLe(QByteArray& out, quint64 value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

quint64 GetLe(QByteArrayView in, qsizetype at, int bytes) {
  quint64 value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(in[at + i]);
  return value;
}

QByteArray RecordName(const struct stat& file) {
  return QByteArray::number(static_cast<quint64>(file.st_dev), 16) + '-' +
         QByteArray::number(static_cast<quint64>(file.st_ino), 16);
}

// The file's full path with every link resolved: what a record names.
QByteArray RealPath(const QByteArray& path) {
  char* real = realpath(path.constData(), nullptr);
  if (!real) return {};
  QByteArray result(real);
  free(real);
  return result;
}

// The user's cache folder, as the XDG base directories name it.
QByteArray CacheFolder() {
  const QByteArray xdg = qgetenv("XDG_CACHE_HOME");
  if (xdg.startsWith('/')) return xdg;
  const QByteArray home = qgetenv("HOME");
  if (home.startsWith('/')) return home + "/.cache";
  return {};
}

// The folder of the records, made if `make`; only one that is this user's
// and that nobody else may write is used.
Descriptor OpenRecordFolder(bool make) {
  const QByteArray cache = CacheFolder();
  if (cache.isEmpty()) return {};
  const QByteArray folder = cache + "/kelvano/saves";
  if (make) {
    for (const QByteArray& step : {cache, cache + "/kelvano", folder})
      if (mkdir(step.constData(), 0700) != 0 && errno != EEXIST) return {};
  }
  Descriptor fd(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!fd || fstat(fd.Get(), &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 022) != 0) return {};
  return fd;
}

// Whether `name` in `folder` is still the file open at `fd`.
bool StillNamed(int folder, const QByteArray& name, int fd) {
  struct stat named {}, open {};
  return fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool WriteAll(int fd, QByteArrayView bytes) {
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t put = write(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += put;
  }
  return true;
}

// The record's list, when it is whole and made for the file `file` at
// `realPath`.
std::optional<QByteArray> ReadRecord(int fd, const struct stat& file, const QByteArray& realPath) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < kRecordHeaderBytes ||
      info.st_size > kMaxRecordBytes)
    return std::nullopt;
  QByteArray record(info.st_size, Qt::Uninitialized);
  for (qsizetype done = 0; done < record.size();) {
    const ssize_t got = pread(fd, record.data() + done, static_cast<size_t>(record.size() - done), done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    done += got;
  }
  qsizetype at = kRecordMarker.size();
  if (!record.startsWith(kRecordMarker) || GetLe(record, at, 8) != static_cast<quint64>(file.st_dev) ||
      GetLe(record, at + 8, 8) != static_cast<quint64>(file.st_ino))
    return std::nullopt;
  at += 16;
  const quint64 pathLength = GetLe(record, at, 4);
  at += 4;
  if (pathLength > static_cast<quint64>(record.size() - at - 8)) return std::nullopt;
  if (realPath.isEmpty() || QByteArrayView(record).sliced(at, static_cast<qsizetype>(pathLength)) != realPath)
    return std::nullopt;
  at += static_cast<qsizetype>(pathLength);
  const quint64 listLength = GetLe(record, at, 8);
  at += 8;
  if (listLength != static_cast<quint64>(record.size() - at)) return std::nullopt;
  return record.sliced(at);
}

// Makes sure that `size` bytes can be written over the file without running
// out of space: fallocate reserves them (a quota counts too) without
// changing the file. A file system that cannot reserve is asked for its free
// space instead.
bool ReserveSpace(int fd, qint64 size, const struct stat& info) {
  if (size <= 0) return true;
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
  struct statvfs space {};
  if (fstatvfs(fd, &space) != 0) return false;
  const qint64 held = qint64(info.st_blocks) * 512;
  const auto free = static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
  return size <= held || static_cast<unsigned long long>(size - held) <= free;
}

// The bytes from the file's start, the file cut to their length, synced.
bool WriteOver(int fd, QByteArrayView bytes) {
  return lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, bytes) && ftruncate(fd, bytes.size()) == 0 && fsync(fd) == 0;
}

// The list file open for writing over, when it is still `expected`: a
// regular file with no second name. Never through a link.
Descriptor OpenToWriteOver(int folder, const QByteArray& name, const struct stat& expected, struct stat& info) {
  Descriptor fd(openat(folder, name.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
  if (!fd || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != expected.st_dev ||
      info.st_ino != expected.st_ino || info.st_nlink != 1)
    return {};
  return fd;
}

// Removes the files in `folder` named ".<name>.<suffix>" for which `abandoned`
// says yes; the suffix is what MakeTemporaryFile gives (letters and digits).
template <typename Abandoned>
void RemoveTemporariesOf(int folder, const QByteArray& name, Abandoned abandoned) {
  const int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return;
  DIR* entries = fdopendir(listing);
  if (!entries) {
    close(listing);
    return;
  }
  const QByteArray prefix = '.' + name.left(200) + '.';
  while (const dirent* entry = readdir(entries)) {
    const QByteArrayView found(entry->d_name);
    if (!found.startsWith(prefix) || found.size() == prefix.size()) continue;
    bool random = true;
    for (const char c : found.sliced(prefix.size())) random = random && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'));
    if (random && abandoned(found.toByteArray())) unlinkat(folder, entry->d_name, 0);
  }
  closedir(entries);
}

// A record that nobody holds: its saver has ended.
bool NobodyHolds(int folder, const QByteArray& name) {
  const Descriptor fd(openat(folder, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  return fd && flock(fd.Get(), LOCK_EX | LOCK_NB) == 0;
}

// The record of one save, flocked from its first byte until it goes.
class SaveRecord {
public:
  // Writes and names the record of `bytes` for the file `file`; false when
  // none can be made.
  bool Make(const struct stat& file, const QByteArray& realPath, const QByteArray& bytes) {
    if (realPath.isEmpty() || realPath.size() > PATH_MAX) return false;
    folder_ = OpenRecordFolder(true);
    if (!folder_) return false;
    name_ = RecordName(file);
    QByteArray temporary;
    fd_.Reset(MakeTemporaryFile(folder_.Get(), name_, O_RDWR, 0600, temporary));
    if (!fd_) return false;
    flock(fd_.Get(), LOCK_EX | LOCK_NB);  // a new file nobody else knows yet
    QByteArray header(kRecordMarker.toByteArray());
    PutLe(header, static_cast<quint64>(file.st_dev), 8);
    PutLe(header, static_cast<quint64>(file.st_ino), 8);
    PutLe(header, static_cast<quint64>(realPath.size()), 4);
    header += realPath;
    PutLe(header, static_cast<quint64>(bytes.size()), 8);
    // Named only once whole and on the disk, and the name on the disk too.
    if (!WriteAll(fd_.Get(), header) || !WriteAll(fd_.Get(), bytes) || fsync(fd_.Get()) != 0 ||
        renameat(folder_.Get(), temporary.constData(), folder_.Get(), name_.constData()) != 0) {
      unlinkat(folder_.Get(), temporary.constData(), 0);
      fd_.Reset();
      return false;
    }
    fsync(folder_.Get());
    return true;
  }

  // The save is done: the record goes, unless another save of the same file
  // has put its own in its place meanwhile.
  void Remove() {
    if (StillNamed(folder_.Get(), name_, fd_.Get())) unlinkat(folder_.Get(), name_.constData(), 0);
    fd_.Reset();
  }

private:
  Descriptor folder_;
  Descriptor fd_;
  QByteArray name_;
};

}  // namespace

bool SaveInPlace(int folder, const QByteArray& path, const struct stat& expected, const QByteArray& bytes) {
  struct stat info {};
  Descriptor fd = OpenToWriteOver(folder, NameInPath(path), expected, info);
  if (!fd || !ReserveSpace(fd.Get(), bytes.size(), info)) return false;
  SaveRecord record;
  if (!record.Make(info, RealPath(path), bytes)) return false;
  if (!WriteOver(fd.Get(), bytes) || !fd.Close()) return false;  // the record stays: the file may be cut
  record.Remove();
  return true;
}

void FinishInterruptedSave(const QString& path) {
  const auto target = FollowListFileLinks(QFile::encodeName(path));
  if (!target || !target->exists || !S_ISREG(target->info.st_mode)) return;
  const Descriptor records = OpenRecordFolder(false);
  if (!records) return;
  const QByteArray name = RecordName(target->info);
  RemoveTemporariesOf(records.Get(), name, [&](const QByteArray& found) { return NobodyHolds(records.Get(), found); });

  const Descriptor record(openat(records.Get(), name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  // None, or one whose save still runs (or that another opening of this
  // list is finishing just now).
  if (!record || flock(record.Get(), LOCK_EX | LOCK_NB) != 0) return;
  // Finished and removed by another opening between the open and the flock.
  if (!StillNamed(records.Get(), name, record.Get())) return;
  const auto bytes = ReadRecord(record.Get(), target->info, RealPath(target->path));
  if (!bytes) {
    unlinkat(records.Get(), name.constData(), 0);
    return;
  }
  const Descriptor folder(open(FolderOfPath(target->path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  Descriptor fd = folder ? OpenToWriteOver(folder.Get(), NameInPath(target->path), target->info, info) : Descriptor();
  if (!fd || !ReserveSpace(fd.Get(), bytes->size(), info) || !WriteOver(fd.Get(), *bytes) || !fd.Close()) return;
  unlinkat(records.Get(), name.constData(), 0);
}

std::optional<QByteArray> PendingSaveBytes(const QByteArray& path, const struct stat& info) {
  const Descriptor records = OpenRecordFolder(false);
  if (!records) return std::nullopt;
  const Descriptor record(
      openat(records.Get(), RecordName(info).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!record) return std::nullopt;
  return ReadRecord(record.Get(), info, RealPath(path));
}

void RemoveAbandonedTemporaries(const QString& path) {
  const auto target = FollowListFileLinks(QFile::encodeName(path));
  if (!target) return;
  const Descriptor folder(open(FolderOfPath(target->path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return;
  RemoveTemporariesOf(folder.Get(), NameInPath(target->path), [&](const QByteArray& found) {
    struct stat info {};
    return fstatat(folder.Get(), found.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
  });
}
