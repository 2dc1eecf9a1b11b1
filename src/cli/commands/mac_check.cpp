// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands/mac_check.h"

#include "cli/cli_commands.h"
#include "cli/texts/message_texts.h"
#include "list/update/list_append.h"
#include "net/base/errors.h"

#include <algorithm>

// Tells whether the device that answered a status probe is the one the list means.
// VerifyAnsweringMacs fetches the neighbour table and hands it to CheckAnsweringMacs, which fills
// macLookedUp, macSeen and otherDevice in the lines it is given.
void CheckAnsweringMacs(std::vector<StatusLine>& lines, const std::vector<Neighbour>& table) {
  for (auto& line : lines) {
    if (line.result.outcome != roEcho) continue;
    line.macLookedUp = true;
    const std::vector<MacBytes> seen = StationMacsOf(table, line.result.from);
    if (seen.empty()) continue;
    const auto listed = line.fromList ? EntryMacBytes(QByteArray::fromStdString(line.mac)) : std::nullopt;
    // The same address on two interfaces may have two entries; one of them
    // being the listed computer is enough.
    const bool same = listed && std::find(seen.begin(), seen.end(), *listed) != seen.end();
    // Without a match the first MAC found stands for the answer; otherDevice still needs a listed
    // MAC to differ from.
    line.macSeen = same ? *listed : seen.front();
    line.otherDevice = listed && !same;
  }
}

bool VerifyAnsweringMacs(std::vector<StatusLine>& lines, std::ostream& err) {
  const bool anyAnswer =
      std::any_of(lines.begin(), lines.end(), [](const StatusLine& line) { return line.result.outcome == roEcho; });
  std::vector<Neighbour> table;
  bool read = true;
  if (anyAnswer) {
    try {
      table = ReadNeighbourTable();
    } catch (const KelvanoError& error) {
      cli::Complain(err, Text(Msg::NeighbourTableUnreadable, {ReasonOf(error).message}));
      read = false;
    }
  }
  // Runs after a failed read too: the empty table still sets macLookedUp on the echo lines.
  CheckAnsweringMacs(lines, table);
  return read;
}
