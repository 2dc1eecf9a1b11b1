// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/update/list_append.h"

#include "list/update/list_file_update.h"

#include <algorithm>

// Picks the computers whose MAC address the list lacks and writes them to the list file as new
// entries. The overload that takes only a path reads the list into a local, which holds the file's
// lock until the write is over. Both overloads then choose positions, append the entries and
// write.
std::vector<std::size_t> ComputersToAppend(const QList<ComputerEntry>& entries,
                                           const std::vector<NewComputer>& computers) {
  std::vector<MacBytes> known = EntryMacs(entries);
  std::vector<std::size_t> append;
  for (std::size_t i = 0; i < computers.size(); ++i) {
    if (std::find(known.begin(), known.end(), computers[i].mac) != known.end()) continue;
    // An accepted MAC counts as known at once: for incoming A, B, A and a list holding B, only
    // position 0 is returned.
    known.push_back(computers[i].mac);
    append.push_back(i);
  }
  return append;
}

ComputerEntry NewEntry(const NewComputer& computer) {
  return ComputerEntry(computer.host,
                       {computer.description, QByteArray::fromStdString(FormatMacDashes(computer.mac)), kNewEntryStatus});
}

std::vector<std::size_t> AppendNewComputers(const QString& path, const std::vector<NewComputer>& computers) {
  ListFileForUpdate list = ReadListFileForUpdate(path);
  return AppendNewComputers(list, path, computers);
}

std::vector<std::size_t> AppendNewComputers(ListFileForUpdate& list, const QString& path,
                                            const std::vector<NewComputer>& computers) {
  const std::vector<std::size_t> append = ComputersToAppend(list.entries, computers);
  if (append.empty()) return append;
  // The caller's list grows before the write, so it keeps these entries even when the write
  // throws.
  for (std::size_t i : append) list.entries.append(NewEntry(computers[i]));
  WriteListFileForUpdate(list, path);
  return append;
}
