// SPDX-License-Identifier: GPL-3.0-or-later
// `export`: the list in the formats of other tools, on standard output.
#include "cli/cli_commands.h"
#include "cli/commands/cli_networks.h"

#include "cli/formats/ansible_inventory.h"
#include "cli/formats/table_formats.h"
#include "cli/texts/message_texts.h"
#include "list/networks/network_routes.h"
#include "net/names/host_to_address.h"
#include "list/update/list_merge.h"

#include <algorithm>
#include <map>
#include <ostream>

namespace {

// Each entry once, by host name, in its network's group: the hosts are
// looked up (all at once) to find their networks.
int ExportAnsible(const std::vector<ListedComputer>& list, std::ostream& out, std::ostream& err) {
  NetworksFile networks;
  // Without a readable networks file the command ends here, before anything reaches `out`.
  if (!cli::ReadNetworks(networks, err)) return kExitUsage;
  ExitStatus exitStatus;
  // Points into `list`, so `list` has to stay unchanged until the inventory is built.
  std::vector<const ListedComputer*> entries;
  std::vector<std::string> names;
  for (const ListedComputer& entry : list) {
    // Names are compared as decoded text and the first entry wins: of nas, pi, nas the last is
    // reported and dropped, and the other two are still exported.
    if (std::find(names.begin(), names.end(), entry.host) != names.end()) {
      cli::Complain(err, Text(Msg::AnsibleHostTwice, {entry.host}));
      exitStatus.SomeFailed();
      continue;
    }
    names.push_back(entry.host);
    entries.push_back(&entry);
  }
  std::vector<std::string> hosts;
  // The lookup gets the caption's undecoded bytes, in the order of `entries`: `ways[i]` below
  // belongs to `entries[i]`, so nothing may be skipped or sorted in between.
  for (const ListedComputer* entry : entries) hosts.push_back(entry->hostBytes);
  const std::vector<HostNetwork> ways = NetworksOfHosts(networks, hosts);

  std::vector<std::string> taken;
  // Keyed by the settings' address, not by name: a network's group name is made once, at its first
  // host, and its later hosts reuse it.
  std::map<const NetworkSettings*, std::string> groups;
  std::vector<InventoryHost> inventory;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    InventoryHost host;
    host.name = entries[i]->host;
    // A host with no address found stays in the inventory under its own name.
    host.ansibleHost = ways[i].address ? FormatIPv4(*ways[i].address) : entries[i]->host;
    host.mac = EntryMacBytes(QByteArray::fromStdString(entries[i]->mac));
    // With no network found, group, relay and broadcast keep their defaults.
    if (const NetworkSettings* network = ways[i].network) {
      auto group = groups.find(network);
      if (group == groups.end())
        group = groups.emplace(network, AnsibleGroupName(network->name.toStdString(), taken)).first;
      host.group = group->second;
      host.relay = network->relay.toStdString();
      if (const auto broadcast = network->network.Broadcast()) host.broadcast = FormatIPv4(*broadcast);
    }
    inventory.push_back(std::move(host));
  }
  out << AnsibleInventory(inventory);
  return exitStatus.Value();
}

}  // namespace

int RunExport(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
              std::ostream& err) {
  if (options.exportFormat == ExportFormat::Ansible) return ExportAnsible(list, out, err);
  if (options.exportFormat == ExportFormat::Csv) {
    out << CsvText(list, options.spreadsheet ? CsvStyle::Spreadsheet : CsvStyle::Plain);
    return kExitSuccess;
  }
  // Any format other than Ansible and CSV ends up here. The text is printed even when entries were
  // skipped; the reasons go to `err` and the exit status tells a script that the output is
  // partial.
  const EthersExport ethers = EthersText(list);
  out << ethers.text;
  for (const auto& why : ethers.skipped) cli::Complain(err, Text(Msg::NotExported, {why}));
  return ethers.skipped.empty() ? kExitSuccess : kExitSomeFailed;
}
