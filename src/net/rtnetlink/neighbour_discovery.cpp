// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/rtnetlink/neighbour_discovery.h"

#include "net/base/errors.h"
#include "net/base/ipv4_bytes.h"
#include "net/wake/interface_sender.h"

#include <algorithm>
#include <span>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

using Clock = std::chrono::steady_clock;

// Whether the kernel has settled every one of `targets` on the interface.
bool AllSettled(const std::vector<Neighbour>& table, unsigned interfaceIndex, std::span<const IPv4Bytes> targets) {
  std::unordered_set<std::uint32_t> waiting;
  for (const auto& target : targets) waiting.insert(IPv4Number(target));
  for (const auto& neighbour : table)
    if (neighbour.interfaceIndex == interfaceIndex && IsSettled(neighbour)) waiting.erase(IPv4Number(neighbour.address));
  return waiting.empty();
}

bool StopRequested(const DiscoverySettings& settings) { return settings.stopRequested && settings.stopRequested(); }

// Pokes one batch and waits until its addresses are settled or the time is
// up; returns the table as last read. The addresses whose datagram could
// not be sent go to `notSent`, the first reason to `misses`; `unasked` ends
// with those that no read of the table had an entry for. An address seen
// with an entry once was asked about, even if the kernel collects its
// entry before the wait is over (as it does with a table that an earlier
// search has filled).
std::vector<Neighbour> PokeBatch(InterfaceSender& sender, const LocalSubnet& subnet,
                                 std::span<const IPv4Bytes> batch, const DiscoverySettings& settings,
                                 std::unordered_set<std::uint32_t>& notSent, std::vector<IPv4Bytes>& unasked,
                                 DiscoveryMisses& misses) {
  for (const auto& address : batch) {
    try {
      sender.SendTo(address, settings.port, {});
    } catch (const KelvanoError& error) {
      // Such as "no route" for an address the kernel gave up on a moment
      // ago: its entry tells the rest. Without an entry, it was never asked.
      notSent.insert(IPv4Number(address));
      if (misses.sendError.empty()) {
        misses.sendError = error.what();
        if (const auto* socketError = dynamic_cast<const SocketError*>(&error))
          misses.sendErrorCode = socketError->Code();
      }
    }
  }
  unasked.assign(batch.begin(), batch.end());
  const auto deadline = Clock::now() + settings.settle;
  for (;;) {
    std::this_thread::sleep_for(std::min<Clock::duration>(settings.pollInterval, deadline - Clock::now()));
    std::vector<Neighbour> table = ReadNeighbourTable();
    unasked = AddressesWithoutEntry(table, subnet, unasked);
    if (Clock::now() >= deadline || AllSettled(table, subnet.interfaceIndex, batch) || StopRequested(settings))
      return table;
  }
}

}  // namespace

std::vector<DiscoveredComputer> ComputersAt(const std::vector<Neighbour>& table, const LocalSubnet& subnet,
                                            const std::vector<IPv4Bytes>& targets) {
  std::unordered_map<std::uint32_t, const Neighbour*> found;
  for (const auto& neighbour : table)
    if (neighbour.interfaceIndex == subnet.interfaceIndex && HasStationMac(neighbour) &&
        InSubnet(subnet, neighbour.address))
      found.emplace(IPv4Number(neighbour.address), &neighbour);
  std::vector<DiscoveredComputer> computers;
  for (const auto& target : targets) {
    auto it = found.find(IPv4Number(target));
    if (it == found.end()) continue;
    computers.push_back({target, *it->second->mac, subnet.interfaceName, it->second->state});
  }
  return computers;
}

std::vector<IPv4Bytes> AddressesWithoutEntry(const std::vector<Neighbour>& table, const LocalSubnet& subnet,
                                             std::span<const IPv4Bytes> targets) {
  std::unordered_set<std::uint32_t> entries;
  for (const auto& neighbour : table)
    if (neighbour.interfaceIndex == subnet.interfaceIndex) entries.insert(IPv4Number(neighbour.address));
  std::vector<IPv4Bytes> without;
  for (const auto& target : targets)
    if (!entries.contains(IPv4Number(target))) without.push_back(target);
  return without;
}

std::vector<DiscoveredComputer> DiscoverComputers(const std::vector<LocalSubnet>& subnets,
                                                  const std::vector<IPv4Bytes>& own,
                                                  const DiscoverySettings& settings, DiscoveryMisses* misses) {
  DiscoveryMisses missed;
  std::vector<DiscoveredComputer> computers;
  const std::size_t batchSize = std::max<std::size_t>(1, settings.batchSize);
  for (const auto& subnet : subnets) {
    const std::vector<IPv4Bytes> targets = SubnetHostAddresses(subnet, own);
    if (targets.empty()) continue;
    InterfaceSender sender(subnet.interfaceName);
    for (std::size_t first = 0; first < targets.size(); first += batchSize) {
      if (StopRequested(settings)) return computers;
      const std::span<const IPv4Bytes> batch =
          std::span(targets).subspan(first, std::min(batchSize, targets.size() - first));
      std::unordered_set<std::uint32_t> notSent;
      std::vector<IPv4Bytes> unasked;
      const std::vector<Neighbour> table = PokeBatch(sender, subnet, batch, settings, notSent, unasked, missed);
      auto found = ComputersAt(table, subnet, std::vector<IPv4Bytes>(batch.begin(), batch.end()));
      computers.insert(computers.end(), found.begin(), found.end());
      // A search stopped early has not waited for the rest.
      if (StopRequested(settings)) break;
      for (const auto& address : unasked) ++(notSent.contains(IPv4Number(address)) ? missed.notSent : missed.tableFull);
    }
  }
  if (misses) *misses = missed;
  return computers;
}
