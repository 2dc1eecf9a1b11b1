// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where saving the list file writes: the file at the path, or the file its
// symbolic links lead to. Links are followed here, one by one, rather than by
// the kernel, because the save replaces the file they name by a rename; so
// the kernel's rule for links in shared folders (protected_symlinks) is
// applied here to every link on the way. Also the new files the save and the
// lock make beside the file before renaming them over it.

#include <QByteArray>

#include <sys/stat.h>

#include <optional>

struct ListFileTarget {
  QByteArray path;  // the file to replace or make, as a file-system path
  bool exists = false;
  struct stat info {};  // of the existing file (not followed: never a link)
};

// The target of `path` (a file-system path, as QFile::encodeName gives it).
// None when saving there must be refused:
// - a link in a folder that is sticky and writable by everyone, whose owner
//   is neither the effective user nor the folder's owner (someone else may
//   have planted it there);
// - a link whose target does not exist (it is never made through a link);
// - more than 40 links in a row, or a path that cannot be looked at.
// A path without a file and without a link is a target that does not exist.
std::optional<ListFileTarget> FollowListFileLinks(const QByteArray& path);

// The folder part of a path ("." for a bare name) and its last part.
QByteArray FolderOfPath(const QByteArray& path);
QByteArray NameInPath(const QByteArray& path);

// A new, hidden file in the folder open at `folder`, named after the file
// `name` there (".<name>.<random>"). O_EXCL makes it new: whatever already
// has the name (also a link) is never opened. `flags` is the access mode and
// any further open flags, `mode` the permissions it is made with. Returns the
// descriptor and sets `temporaryName`, or -1 with errno set.
int MakeTemporaryFile(int folder, const QByteArray& name, int flags, mode_t mode, QByteArray& temporaryName);
