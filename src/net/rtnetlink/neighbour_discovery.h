// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding the computers of directly connected subnets without privilege.
//
// Every address of a subnet gets one empty UDP datagram to a port that is
// closed almost everywhere. The datagram itself does not matter: to send it
// the kernel must first resolve the address to a link-layer address (ARP),
// and every computer that answers ARP leaves an entry in the neighbour
// table, which anyone may read. Computers that drop all traffic still
// answer ARP, so they are found too; addresses nobody holds stay unresolved
// and are not reported.

#include "net/rtnetlink/local_subnets.h"
#include "net/rtnetlink/neighbour_table.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

struct DiscoverySettings {
  // How long to wait for answers after the last datagram of a batch. The
  // kernel asks again after one second, so this covers one lost request.
  std::chrono::milliseconds settle{1500};
  std::chrono::milliseconds pollInterval{100};
  // Addresses poked at once: the neighbour table holds 1024 entries by
  // default (gc_thresh3), and every address tried takes one until it fails.
  std::size_t batchSize = 512;
  std::uint16_t port = 33434;  // the first port traceroute uses: closed almost everywhere
  // Asked between the short waits: once it answers true, the search ends
  // within one poll interval with what it found so far.
  std::function<bool()> stopRequested;
};

struct DiscoveredComputer {
  IPv4Bytes address{};
  MacBytes mac{};
  std::string interfaceName;
  std::uint16_t state = 0;  // NUD_* of the neighbour entry
};

// The computers found on `subnets` (see PlanSubnets), in subnet order and
// address order within each. `own` are this machine's addresses, which are
// never poked. Throws KelvanoError when the neighbour table cannot be read
// or an interface is gone; a datagram that cannot be sent is passed over.
std::vector<DiscoveredComputer> DiscoverComputers(const std::vector<LocalSubnet>& subnets,
                                                  const std::vector<IPv4Bytes>& own,
                                                  const DiscoverySettings& settings = {});

// The entries of `table` that are computers of `subnet` at one of `targets`,
// in the order of `targets`.
std::vector<DiscoveredComputer> ComputersAt(const std::vector<Neighbour>& table, const LocalSubnet& subnet,
                                            const std::vector<IPv4Bytes>& targets);
