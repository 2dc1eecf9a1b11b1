// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list file "MAC.ini": a binary file of length-prefixed 8-bit texts.
// Two formats are read (the newer one, starting with "LISTVIEW01", and an
// older separator format); the newer one is written. The bytes are described
// in list_file_format.h; the parsing and writing on any device are in
// list_file_reader.h and list_file_writer.h.
//
// Only a regular file of at most kMaxListFileBytes, kMaxListFileEntries and
// kMaxListFileTexts is read, by the window and by kelvano-cli alike, through
// ReadListFileContents.

#include "list/file/list_file_reader.h"
#include "net/base/errors.h"

#include <QString>

#include <optional>

class ComputerList;

// The list's file in the working folder, unless another is named.
inline constexpr char kListFileName[] = "MAC.ini";

// The file's contents. Throws KelvanoError "Datei <path> kann nicht
// geöffnet werden" when the file cannot be opened or is no regular file (a
// folder, a pipe, a device: never waited on, never read). A damaged file
// (end Damaged) yields the entries before the damage. A read error of the
// file system ends reading (end DeviceFailed, the entries read before it); a
// file over the limits is not read further (end OverLimit, no entries; a
// file larger than kMaxListFileBytes is not read at all). While a save over
// the file's own bytes is unfinished, the list it writes is read from its
// record instead (PendingSaveBytes).
ListFileContents ReadListFileContents(const QString& path);

// The message for contents that did not come whole from the file at `path`:
// "Datei <path> kann nicht gelesen werden: <the system's error>", or the
// language table's MsgListTooLarge or MsgListDamaged in German; none for a
// complete read.
std::optional<KelvanoError> ListReadProblem(const QString& path, const ListFileContents& contents);

// Replaces the list's entries with the file's, read as ReadListFileContents
// reads them; when the file cannot be opened, the list is unchanged. The
// newer format also sets the list's check-box setting; the older one leaves
// it. Returns ListReadProblem: with a read error or damage the list holds
// the entries read before it, a file over the limits leaves it empty.
std::optional<KelvanoError> ReadListFile(ComputerList& list, const QString& path);

// Writes the entries, with the list's check-box setting, in the newer format
// (WriteListTo), replacing the file atomically:
// a temporary file beside it is renamed over it when complete, so a full
// disk or a crash leaves the previous file whole. The new file keeps the old
// one's permissions, and its group and owner as far as the user may give
// them. A symbolic link is followed to the file it names, except where
// the kernel's protected_symlinks rule would refuse it (a link in a sticky,
// world-writable folder such as /tmp whose owner is neither the user nor the
// folder's owner) and a link whose target does not exist: neither is
// followed nor made. Throws KelvanoError "Datei <path> kann nicht erstellt
// werden" then, and when the file cannot be made or written, or is no
// regular file; the previous file is untouched.
//
// One corner writes in place: a folder where no temporary file may be made
// (no write access), holding a list file the user may write. The new
// contents' space is reserved first (fallocate; where the file system cannot
// reserve, the free space is checked), so a full disk or quota refuses
// before a byte is changed, and the new list is kept in a record in the
// user's cache folder before the file is touched, so that a save stopped
// there is finished at the next opening (in_place_save.h). Without such a
// record the file is not written over.
void WriteListFile(const QList<ComputerEntry>& entries, bool checkboxes, const QString& path);

// Keeps the file at `path` (after its links, as WriteListFile follows them)
// under a new name beside it, before a save replaces it: "<file>.bak", or the
// first free of "<file>.1.bak" to "<file>.999.bak". An existing name is never
// replaced. The new name is a second hard link to the same file, made
// atomically; where the file system has no hard links, a complete copy.
// Returns that name as a path, or none when there is no file; throws the
// create error when the file cannot be kept.
std::optional<QString> KeepListFileAside(const QString& path);
