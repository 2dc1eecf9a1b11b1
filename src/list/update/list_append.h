// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Appending computers found elsewhere (on the network) to the list file,
// each only when no entry has its MAC address yet.

#include "list/model/computer_entry.h"
#include "list/update/list_file_update.h"
#include "list/update/list_merge.h"
#include "net/wake/mac_address.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// A computer to append; texts are bytes in the list's code page.
struct NewComputer {
  QByteArray host;
  QByteArray description;  // may be empty
  MacBytes mac{};
};

// Which of `computers` to append, as positions in `computers`, in order: those
// whose MAC neither an entry of `entries` nor an earlier computer has.
std::vector<std::size_t> ComputersToAppend(const QList<ComputerEntry>& entries,
                                           const std::vector<NewComputer>& computers);

// The entry for a new computer, as the window's add dialog makes one: host,
// description, the MAC in the list's dash form, status " ". Unlike the
// dialog this allows an empty description; the list file holds empty texts
// like any other.
ComputerEntry NewEntry(const NewComputer& computer);

// Reads the list file at `path` for an update (ReadListFileForUpdate: a
// missing file is an empty list, a file that would not come back whole is
// refused), appends the new ones, and writes the file back through
// WriteListFile (atomically, the other entries as the window writes them)
// when anything was appended.
// Returns the positions in `computers` that were appended. Throws
// KelvanoError with the window's messages; the file is then unchanged.
std::vector<std::size_t> AppendNewComputers(const QString& path, const std::vector<NewComputer>& computers);

// The same for a list read already (and locked) with ReadListFileForUpdate,
// so that a caller may hold the lock while it finds the computers.
std::vector<std::size_t> AppendNewComputers(ListFileForUpdate& list, const QString& path,
                                            const std::vector<NewComputer>& computers);
