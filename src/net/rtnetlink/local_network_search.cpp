// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/rtnetlink/local_network_search.h"

// Runs the search in the caller's thread, each step feeding the next: addresses, plan, computers,
// names. The own addresses go along to DiscoverComputers. Callbacks run in between, so a slow one
// delays the next step.
void SearchLocalNetworks(const LocalSearchChoice& choice, const LocalSearchSteps& steps) {
  const std::vector<InterfaceAddress> addresses = ReadIPv4Addresses();
  const std::vector<IPv4Bytes> own = OwnAddresses(addresses);
  const SubnetPlan plan = PlanSubnets(ReadInterfaces(), addresses, choice.interfaceName, choice.force);
  if (steps.planned) steps.planned(plan);
  if (plan.searched.empty()) return;

  DiscoverySettings settings;
  settings.stopRequested = steps.stopRequested;
  DiscoveryMisses misses;
  const std::vector<DiscoveredComputer> computers = DiscoverComputers(plan.searched, own, settings, &misses);
  // A stop ends the search before any result is reported or the name lookup begins.
  if (steps.stopRequested && steps.stopRequested()) return;
  if (steps.found) steps.found(computers);
  if (steps.missed) steps.missed(misses);

  std::vector<IPv4Bytes> found;
  for (const auto& computer : computers) found.push_back(computer.address);
  const ReverseNameResults names = ReverseNames(found, kReverseNameTimeLimit);
  if (steps.named) steps.named(names);
}
