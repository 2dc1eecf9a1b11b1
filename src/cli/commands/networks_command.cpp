// SPDX-License-Identifier: GPL-3.0-or-later
// `networks`: the networks file as the other commands read it.
#include "cli/cli_commands.h"
#include "cli/commands/cli_networks.h"

#include "cli/output/json_text.h"
#include "cli/output/terminal_output.h"
#include "cli/texts/message_language.h"
#include "list/networks/networks_store.h"
#include "net/names/host_to_address.h"
#include "net/probe/probe_check.h"

#include <ostream>

namespace cli {

// Loads the networks file and prints its networks, as JSON or as one tab-separated line each. The
// status and shutdown commands load the file through cli::ReadNetworks as well. On a problem it
// writes one message, returns false and leaves `file` untouched; RunNetworks then ends with
// kExitUsage before printing anything.
bool ReadNetworks(NetworksFile& file, std::ostream& err) {
  const QString path = NetworksFilePath();
  NetworksRead read = ReadNetworksFile(path);
  if (read.problem) {
    Complain(err, NetworksProblemText(*read.problem, path, static_cast<int>(CurrentMessageLanguage())).toStdString());
    return false;
  }
  file = std::move(read.file);
  return true;
}

}  // namespace cli

namespace {

// Any value other than Relay reads as "direct".
std::string StatusWord(StatusWay status) { return status == StatusWay::Relay ? "relay" : "direct"; }

}  // namespace

int RunNetworks(const CliOptions& options, std::ostream& out, std::ostream& err) {
  NetworksFile file;
  if (!cli::ReadNetworks(file, err)) return kExitUsage;
  if (options.json) {
    std::vector<JsonObject> objects;
    for (const NetworkSettings& network : file.networks) {
      std::vector<JsonValue> checks;
      for (const Check& check : network.probe) checks.push_back(JsonValue::String(CheckText(check)));
      const auto broadcast = network.network.Broadcast();
      // Each object has the same eight keys: a network without a broadcast address or relay gets
      // null there, so a reader need not test for missing keys.
      objects.push_back({
          {"name", JsonValue::String(network.name.toStdString())},
          {"network", JsonValue::String(network.network.Text())},
          {"broadcast", broadcast ? JsonValue::String(FormatIPv4(*broadcast)) : JsonValue::Null()},
          {"relay", network.HasRelay() ? JsonValue::String(network.relay.toStdString()) : JsonValue::Null()},
          {"status", JsonValue::String(StatusWord(network.status))},
          {"probe", JsonValue::List(checks)},
          {"shutdown", JsonValue::String(network.shutdown.toStdString())},
          {"wakeCommand", JsonValue::String(network.wakeCommand.toStdString())},
      });
    }
    out << JsonArray(objects);
    return kExitSuccess;
  }
  for (const NetworkSettings& network : file.networks) {
    // Seven columns, without the broadcast address that JSON has. A missing relay prints "-". The
    // texts taken from the file go through CellText, since a tab or line break inside one would
    // shift the columns.
    out << CellText(network.name.toStdString()) << '\t' << network.network.Text() << '\t'
        << (network.HasRelay() ? CellText(network.relay.toStdString()) : "-") << '\t' << StatusWord(network.status)
        << '\t' << ProbeText(network.probe).toStdString() << '\t' << CellText(network.shutdown.toStdString()) << '\t'
        << CellText(network.wakeCommand.toStdString()) << '\n';
  }
  return kExitSuccess;
}
