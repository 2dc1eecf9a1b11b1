// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Computers from elsewhere (an /etc/ethers file, a spreadsheet) brought into
// the list, matched by MAC address: the address names the computer, the
// host name and description are what may have changed.

#include "list/model/computer_entry.h"
#include "net/wake/mac_address.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstddef>
#include <optional>
#include <vector>

// The MAC address an entry's MAC text names, in whatever notation it is
// written: one ParseMacAddress reads, or else what the wake action reads
// from it (dashes ignored, the first twelve characters as six hex pairs).
std::optional<MacBytes> EntryMacBytes(QByteArrayView macText);

// The MAC addresses that the MAC texts of `entries` name (EntryMacBytes), in
// their order: `macTextOf(entry)` is an entry's MAC text, empty where it has
// none; a text that names no MAC address adds nothing. The list's entries
// and kelvano-cli's copies of them are read alike.
template <class Entries, class MacTextOf>
std::vector<MacBytes> NamedMacs(const Entries& entries, MacTextOf macTextOf) {
  std::vector<MacBytes> macs;
  for (const auto& entry : entries)
    if (auto mac = EntryMacBytes(macTextOf(entry))) macs.push_back(*mac);
  return macs;
}

// NamedMacs of the list's own entries.
std::vector<MacBytes> EntryMacs(const QList<ComputerEntry>& entries);

struct IncomingComputer {
  QByteArray host;                        // in the list's code page
  std::optional<QByteArray> description;  // none: an entry keeps its own, a new one gets ""
  MacBytes mac;
};

struct MergeChange {
  enum class Kind { Added, Updated };
  Kind kind = Kind::Added;
  int position = -1;          // the entry's position after the merge
  std::size_t incoming = 0;   // which incoming computer
  QByteArray oldHost;         // Updated: the texts it had
  QByteArray oldDescription;

  friend bool operator==(const MergeChange&, const MergeChange&) = default;
};

struct MergeOutcome {
  std::vector<MergeChange> changes;  // updates in list order, then the additions
  int unchanged = 0;                 // incoming computers the list already had as they are
};

// Every entry whose MAC text names an incoming computer's MAC gets that
// computer's host name and, when it has one, its description; the MAC text
// keeps its notation and the status stays. An incoming computer that no
// entry names is appended as host, description, the MAC in the list's dash
// form and the status " ". Every other entry is left exactly as it was.
// The incoming MACs must be distinct.
MergeOutcome MergeByMac(QList<ComputerEntry>& entries, const std::vector<IncomingComputer>& incoming);
