// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Saving over the list file's own bytes, so that no interruption can cut it.
//
// Where the list's folder lets no new file be made (no write access) but
// the file itself may be written, a save has to write over the old bytes.
// Stopped there (SIGKILL, a crash, a power cut), the file would hold the
// first part of the new list and nothing after it. So the new bytes first go
// to a record in the user's own cache folder ($XDG_CACHE_HOME/kelvano/saves,
// or ~/.cache/kelvano/saves): written and synced under a temporary name,
// then given the record's name by a rename, so that a record is there whole
// or not at all. Only then is the list file written over, cut to its new
// length and synced, and the record removed.
//
// Wherever a save stops, there is thus either no record and the old file
// untouched, or a whole record of the new list. FinishInterruptedSave, which
// every opening of the list for writing runs before reading it (the window,
// kelvano-cli's writers), writes such a record over the file again: the
// file then holds the new list, whole. A reader that takes no lock reads the
// record's list instead of the file while a record is there
// (PendingSaveBytes), so it never sees a list cut short either.
//
// Why the new bytes and not a copy of the old ones: finishing the save keeps
// what the user saved, where putting the old bytes back would drop it.
//
// A record is named after the file's device and inode ("<dev>-<inode>" in
// hex) and names the file's full path; it is applied only to the file that
// has both, so never to another file that got the inode later. Its saver
// holds an flock on it from its first byte until it is removed: a record
// whose flock can be taken was left by a save that has ended, one whose
// flock cannot be taken belongs to a save still running and is left alone.
// The records are this user's own; another user's reader sees the file as it
// stands. Without a cache folder the user may write (no home, a read-only
// one), there is no record, and the file is not written over: the save
// fails as a save into a folder without write access always has.

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <optional>

// Writes `bytes`, a whole list file, over the file at `path` (its links
// followed already), whose folder is open at `folder` and which must still
// be the regular file `expected` (same device
// and inode, no second name: a kept copy would change with it). Its space is
// reserved first, so a full disk or quota refuses before a byte changes, and
// the record is made before the file is touched. False when the file may not
// be written over or the save failed; after a failure while writing, the
// record stays for the next opening to finish the save.
bool SaveInPlace(int folder, const QByteArray& path, const struct stat& expected, const QByteArray& bytes);

// Finishes a save of the list file at `path` (after its links, as the save
// follows them) that was stopped while it wrote over the file: a record
// whose saver has ended is written over the file, and then removed. A
// record that does not fit the file (its path or the file's changed since)
// is removed unused. Also removes the half-made records of such saves. Errors
// leave the record for the next opening; the list is then read from it.
void FinishInterruptedSave(const QString& path);

// The list a record holds for the file at `path` (a file-system path, as
// QFile::encodeName gives it; `info` its stat), when there is one: a save
// over that file was stopped or is running, and this is the list it writes.
std::optional<QByteArray> PendingSaveBytes(const QByteArray& path, const struct stat& info);

// Removes what saves by rename left beside the list file at `path` when they
// were stopped before they could clean up: hidden files named as the save
// names its temporary files (".MAC.ini.<letters and digits>"). Only for the
// holder of the list's lock, as nobody else may be saving then.
void RemoveAbandonedTemporaries(const QString& path);
