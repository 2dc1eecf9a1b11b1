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
#include <span>
#include <string>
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

// The addresses a search poked that never got the chance to answer, so that
// a computer there, if any, was not found. Addresses nobody holds are not
// among them: the kernel asked for them, and their entries stay incomplete
// or failed.
struct DiscoveryMisses {
  // The datagram left, but the kernel kept no neighbour entry for the
  // address: its neighbour table was full (gc_thresh3, one table for every
  // network namespace of the machine), so it never asked who holds it. A
  // datagram refused for that reason is not reported to the sender.
  std::size_t tableFull = 0;
  // The datagram could not be sent at all; the first reason is
  // `sendError` (with its Windows Sockets code, 0 for none).
  std::size_t notSent = 0;
  std::string sendError;
  int sendErrorCode = 0;

  std::size_t Total() const { return tableFull + notSent; }
};

// The computers found on `subnets` (see PlanSubnets), in subnet order and
// address order within each. `own` are this machine's addresses, which are
// never poked. Throws KelvanoError when the neighbour table cannot be read
// or an interface is gone; a datagram that cannot be sent is passed over,
// and counted in `misses` (when given) with the addresses that got no entry.
std::vector<DiscoveredComputer> DiscoverComputers(const std::vector<LocalSubnet>& subnets,
                                                  const std::vector<IPv4Bytes>& own,
                                                  const DiscoverySettings& settings = {},
                                                  DiscoveryMisses* misses = nullptr);

// Of `targets`, those that `table` holds no entry for on the subnet's
// interface, in the order of `targets`: the kernel never asked who holds
// them.
std::vector<IPv4Bytes> AddressesWithoutEntry(const std::vector<Neighbour>& table, const LocalSubnet& subnet,
                                             std::span<const IPv4Bytes> targets);

// The entries of `table` that are computers of `subnet` at one of `targets`,
// in the order of `targets`.
std::vector<DiscoveredComputer> ComputersAt(const std::vector<Neighbour>& table, const LocalSubnet& subnet,
                                            const std::vector<IPv4Bytes>& targets);
