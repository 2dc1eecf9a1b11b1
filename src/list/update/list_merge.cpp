// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/update/list_merge.h"

#include "net/wake/magic_packet.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

// Packs the address into one integer, first byte highest, so that different addresses get
// different keys and the standard hash serves: 00-00-00-00-01-02 becomes 0x0102, or 258.
std::uint64_t Key(const MacBytes& mac) {
  std::uint64_t key = 0;
  for (std::uint8_t byte : mac) key = key << 8 | byte;
  return key;
}

}  // namespace

std::optional<MacBytes> EntryMacBytes(QByteArrayView macText) {
  if (auto mac = ParseMacAddress(std::string_view(macText.data(), macText.size()))) return mac;
  // The wake action's packet builder reads the text here, so an entry is matched by the address a
  // wake would use.
  const MagicPacketResult made = MakeMagicPacket(std::string(macText.begin(), macText.end()));
  if (made.fault) return std::nullopt;
  MacBytes mac;
  // A magic packet ends with a repetition of the target's MAC address, so its last bytes are the
  // address.
  std::copy_n(made.packet.begin() + static_cast<std::ptrdiff_t>(kMagicPacketSize - kMacByteCount), kMacByteCount,
              mac.begin());
  return mac;
}

std::vector<MacBytes> EntryMacs(const QList<ComputerEntry>& entries) {
  return NamedMacs(entries, [](const ComputerEntry& entry) {
    return entry.SubItemCount() > kSubItemMac ? entry.SubItem(kSubItemMac) : QByteArrayView();
  });
}

MergeOutcome MergeByMac(QList<ComputerEntry>& entries, const std::vector<IncomingComputer>& incoming) {
  std::unordered_map<std::uint64_t, std::size_t> byMac;
  // emplace keeps the first position for a repeated MAC; a later one would never be matched and
  // would be appended, hence the need for distinct addresses.
  for (std::size_t k = 0; k < incoming.size(); ++k) byMac.emplace(Key(incoming[k].mac), k);

  MergeOutcome outcome;
  // At most every incoming computer is added, or updates its entries.
  outcome.changes.reserve(incoming.size());
  entries.reserve(entries.size() + static_cast<qsizetype>(incoming.size()));
  std::vector<bool> matched(incoming.size(), false), updated(incoming.size(), false);
  for (int position = 0; position < entries.size(); ++position) {
    ComputerEntry& entry = entries[position];
    if (entry.SubItemCount() <= kSubItemMac) continue;
    const auto mac = EntryMacBytes(entry.SubItem(kSubItemMac));
    if (!mac) continue;
    const auto found = byMac.find(Key(*mac));
    if (found == byMac.end()) continue;
    const IncomingComputer& computer = incoming[found->second];
    const bool sameDescription =
        !computer.description || *computer.description == entry.SubItem(kSubItemDescription);
    // Set even when nothing differs, since the second loop appends every computer left unmatched.
    matched[found->second] = true;
    if (entry.Caption() == computer.host && sameDescription) continue;
    updated[found->second] = true;
    // The old texts are copied before the setters below replace them.
    outcome.changes.push_back({MergeChange::Kind::Updated, position, found->second, entry.Caption().toByteArray(),
                               entry.SubItem(kSubItemDescription).toByteArray()});
    entry.SetCaption(computer.host);
    if (computer.description) entry.SetSubItem(kSubItemDescription, *computer.description);
  }
  for (std::size_t k = 0; k < incoming.size(); ++k) {
    // Several entries may name one MAC; a single updated entry is enough to keep its computer out
    // of this count.
    if (matched[k] && !updated[k]) ++outcome.unchanged;
    if (matched[k]) continue;
    const IncomingComputer& computer = incoming[k];
    entries.append(ComputerEntry(computer.host, {computer.description.value_or(QByteArray()),
                                                 QByteArray::fromStdString(FormatMacDashes(computer.mac)),
                                                 kNewEntryStatus}));
    // Additions go to the end, so positions recorded for updates stay right; in a list of three,
    // the first addition gets position 3.
    outcome.changes.push_back({MergeChange::Kind::Added, static_cast<int>(entries.size()) - 1, k, {}, {}});
  }
  return outcome;
}
