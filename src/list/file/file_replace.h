// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replacing a whole file so that nothing is lost: the list file and the
// networks file are saved this way.
//
// The new contents go to a temporary file beside the old one, are synced,
// and the temporary file is renamed over the old one, so a full disk or a
// crash leaves the previous file whole. The new file keeps the old one's
// permissions, and its group and owner as far as the user may give them. A
// symbolic link is followed to the file it names (FollowListFileLinks says
// which links are refused). Only a folder where no temporary file may be
// made, holding a file the user may write, is written over in place
// (in_place_save.h: a record of the new bytes first, so no interruption can
// cut it).

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <functional>

// Writes a file's new contents to the descriptor (open for writing, at
// offset 0 of an empty file, or of the old file when it is written in
// place); false when that failed.
using FileContentsWriter = std::function<bool(int fd)>;

// The whole new contents at once, for a save over the file itself.
using WholeContents = std::function<QByteArray()>;

// Replaces the file at `path` by what `write` writes (or, written over in
// place, by what `wholeBytes` gives; both the same bytes). A new file
// is made with `newFileMode` (before the umask). Throws the create error
// (FileCreateError) when the file cannot be made or written, or is no
// regular file; the previous file is then untouched.
void ReplaceFile(const QString& path, const FileContentsWriter& write, const WholeContents& wholeBytes,
                 mode_t newFileMode = 0666);
