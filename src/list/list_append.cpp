/*
 * Adds to a list file the computers whose MAC address no entry there has yet. AppendNewComputers
 * reads the file if there is one, lets ComputersToAppend pick indexes by comparing MAC bytes,
 * turns each pick into a row with NewEntry and writes the whole list back.
 */
#include "list_append.h"

#include "computer_list.h"
#include "list_file.h"
#include "magic_packet.h"

#include <QFileInfo>

#include <algorithm>
#include <string_view>

namespace {

const QByteArray kNewEntryStatus(" ");  // as the add dialog's entries start

}  // namespace

std::optional<MacBytes> EntryMacBytes(const QByteArray& macText) {
  if (auto mac = ParseMacAddress(std::string_view(macText.constData(), macText.size()))) return mac;
  const MagicPacketResult made = MakeMagicPacket(macText.toStdString());
  if (made.fault) return std::nullopt;
  MacBytes mac;
  // A magic packet opens with six FF bytes and then repeats the address, so the bytes from
  // kMacByteCount on are its first copy.
  std::copy_n(made.packet.begin() + kMacByteCount, kMacByteCount, mac.begin());
  return mac;
}

std::vector<std::size_t> ComputersToAppend(const QList<ComputerEntry>& entries,
                                           const std::vector<NewComputer>& computers) {
  std::vector<MacBytes> known;
  for (const auto& entry : entries)
    if (entry.subItems.size() > kSubItemMac)
      if (auto mac = EntryMacBytes(entry.subItems[kSubItemMac])) known.push_back(*mac);
  std::vector<std::size_t> append;
  for (std::size_t i = 0; i < computers.size(); ++i) {
    if (std::find(known.begin(), known.end(), computers[i].mac) != known.end()) continue;
    // Counts as known from here on, so a MAC given twice is appended once: A, B, A yields the
    // indexes 0 and 1.
    known.push_back(computers[i].mac);
    append.push_back(i);
  }
  return append;
}

ComputerEntry NewEntry(const NewComputer& computer) {
  return {computer.host, {computer.description, QByteArray::fromStdString(FormatMacDashes(computer.mac)), kNewEntryStatus},
          CheckedMark::Unset};
}

std::vector<std::size_t> AppendNewComputers(const QString& path, const std::vector<NewComputer>& computers) {
  ComputerList list;
  if (QFileInfo::exists(path)) ReadListFile(list, path);
  const std::vector<std::size_t> append = ComputersToAppend(list.Entries(), computers);
  // With nothing to add the file is neither rewritten nor created.
  if (append.empty()) return append;
  for (std::size_t i : append) list.Append(NewEntry(computers[i]));
  WriteListFile(list, path);
  return append;
}
