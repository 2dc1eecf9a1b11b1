// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/file/list_file_links.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>

namespace {

// The kernel's limit for links in one lookup.
constexpr int kMaxLinksFollowed = 40;

// protected_symlinks: in a sticky folder that everyone may write, only links
// of the follower or of the folder's owner are followed.
bool MayFollow(const struct stat& link, const QByteArray& folder) {
  struct stat info {};
  if (stat(folder.constData(), &info) != 0) return false;
  const bool shared = (info.st_mode & S_ISVTX) && (info.st_mode & S_IWOTH);
  return !shared || link.st_uid == geteuid() || link.st_uid == info.st_uid;
}

std::optional<QByteArray> LinkText(const QByteArray& path, qint64 size) {
  // st_size of a link is its text's length; /proc reports 0, so grow as needed.
  QByteArray text(std::max<qint64>(size, 64) + 1, Qt::Uninitialized);
  for (;;) {
    const ssize_t got = readlink(path.constData(), text.data(), text.size());
    if (got < 0) return std::nullopt;
    if (got < text.size()) return text.left(got);
    text.resize(text.size() * 2);
  }
}

}  // namespace

QByteArray FolderOfPath(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return ".";
  if (slash == 0) return "/";
  return path.left(slash);
}

QByteArray NameInPath(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

std::optional<ListFileTarget> FollowListFileLinks(const QByteArray& path) {
  QByteArray current = path;
  for (int followed = 0;; ++followed) {
    ListFileTarget target;
    target.path = current;
    if (lstat(current.constData(), &target.info) != 0) {
      // A missing file is made, but never as the target of a link.
      if (errno == ENOENT && followed == 0) return target;
      return std::nullopt;
    }
    if (!S_ISLNK(target.info.st_mode)) {
      target.exists = true;
      return target;
    }
    const QByteArray folder = FolderOfPath(current);
    if (followed == kMaxLinksFollowed || !MayFollow(target.info, folder)) return std::nullopt;
    const auto text = LinkText(current, target.info.st_size);
    if (!text || text->isEmpty()) return std::nullopt;
    current = text->startsWith('/') ? *text : folder + '/' + *text;
  }
}

int MakeTemporaryFile(int folder, const QByteArray& name, int flags, mode_t mode, QByteArray& temporaryName) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryName = '.' + name.left(200) + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    const int fd = openat(folder, temporaryName.constData(), flags | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}
