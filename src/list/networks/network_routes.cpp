// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/networks/network_routes.h"

#include "net/probe/probe_pipeline.h"
#include "net/remote/remote_tokens.h"

#include <algorithm>

// Turns host texts and MACs into the ssh commands and wake groups that reach each computer,
// directly or through its network's relay. The lookup here yields one HostNetwork per host, in the
// order given; PlanWake pairs these with the MACs by index, and ShutdownCommand takes a single
// one. The network pointers lead into `file`, so it must outlive the results, with its networks
// unchanged.
std::vector<HostNetwork> NetworksOfHosts(const NetworksFile& file, const std::vector<std::string>& hosts,
                                         std::stop_token stop) {
  std::vector<HostNetwork> ways(hosts.size());
  std::vector<std::string> named;
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (hosts[i].empty()) continue;
    named.push_back(hosts[i]);
    // Remembers where each looked-up host came from: hosts {"a", "", "b"} give positions {0, 2},
    // so result 1 goes back to ways[2].
    positions.push_back(i);
  }
  if (named.empty()) return ways;
  ProbePipelineOptions options;
  options.stop = stop;
  const ProbePipelineRun run = ProbePipeline().Resolve(named, options);
  for (std::size_t k = 0; k < positions.size(); ++k) {
    const std::optional<IPv4Bytes>& address = run.hosts[k].address;
    if (!address) continue;
    ways[positions[k]].address = address;
    ways[positions[k]].network = file.NetworkFor(*address);
  }
  return ways;
}

SshCommand RelayWakeGroup::Command() const {
  SshCommand command;
  command.destination = relay;
  command.remoteWords = SplitCommandWords(wakeCommand);
  for (const MacBytes& mac : macs) command.remoteWords.push_back(MacWord(mac));
  return command;
}

namespace {

void Join(std::vector<RelayWakeGroup>& groups, const std::string& relay, const std::string& wakeCommand,
          std::size_t position, const MacBytes& mac) {
  auto group = std::find_if(groups.begin(), groups.end(), [&](const RelayWakeGroup& g) {
    return g.relay == relay && g.wakeCommand == wakeCommand;
  });
  // Inserting can move the groups in memory, so the iterator is taken anew from the insertion.
  if (group == groups.end()) group = groups.insert(groups.end(), RelayWakeGroup{relay, wakeCommand, {}, {}});
  group->members.push_back(position);
  // Computers sharing a MAC are all members, but the MAC is sent once; macs can therefore be
  // shorter than members and does not run parallel to it.
  if (std::find(group->macs.begin(), group->macs.end(), mac) == group->macs.end()) group->macs.push_back(mac);
}

}  // namespace

WakePlan PlanWake(const std::vector<std::optional<MacBytes>>& macs, const std::vector<HostNetwork>& ways) {
  WakePlan plan;
  for (std::size_t i = 0; i < macs.size(); ++i) {
    if (!macs[i]) continue;
    // A computer beyond the end of `ways` counts as having no network and is woken from here.
    const HostNetwork* way = i < ways.size() ? &ways[i] : nullptr;
    if (way && way->ThroughRelay())
      Join(plan.relays, way->network->relay.toStdString(), way->network->wakeCommand.toStdString(), i, *macs[i]);
    else
      plan.local.push_back(i);
  }
  return plan;
}

WakePlan PlanWakeVia(const std::vector<std::optional<MacBytes>>& macs, const std::string& relay) {
  WakePlan plan;
  for (std::size_t i = 0; i < macs.size(); ++i)
    if (macs[i]) Join(plan.relays, relay, kDefaultWakeCommand, i, *macs[i]);
  return plan;
}

SshCommand ShutdownCommand(const std::string& host, const HostNetwork& way) {
  SshCommand command;
  command.destination = host;
  if (way.ThroughRelay()) command.jump = way.network->relay.toStdString();
  // A network without a relay still supplies its own shutdown command; the default serves only
  // hosts that no network holds.
  command.remoteWords =
      SplitCommandWords(way.network ? way.network->shutdown.toStdString() : std::string(kDefaultShutdownCommand));
  return command;
}

namespace {

bool StatusThroughRelay(const NetworkSettings* network) {
  // The status setting alone is not enough: a network without a relay counts as probed from here.
  return network && network->status == StatusWay::Relay && network->HasRelay();
}

}  // namespace

std::vector<std::optional<std::string>> StatusRelays(const NetworksFile& file, const std::vector<IPv4Bytes>& addresses) {
  std::vector<std::optional<std::string>> relays(addresses.size());
  for (std::size_t k = 0; k < addresses.size(); ++k) {
    const NetworkSettings* network = file.NetworkFor(addresses[k]);
    if (StatusThroughRelay(network)) relays[k] = network->relay.toStdString();
  }
  return relays;
}

bool AsksRelaysForStatus(const NetworksFile& file) {
  return std::any_of(file.networks.begin(), file.networks.end(),
                     [](const NetworkSettings& network) { return StatusThroughRelay(&network); });
}
