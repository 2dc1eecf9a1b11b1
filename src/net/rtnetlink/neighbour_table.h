// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The kernel's IPv4 neighbour table (the ARP cache): which link-layer
// address each address of a directly connected subnet was last seen with.

#include "net/names/host_to_address.h"
#include "net/rtnetlink/netlink_dump.h"
#include "net/wake/mac_address.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Neighbour {
  IPv4Bytes address{};
  std::optional<MacBytes> mac;  // none when the entry holds no 6-byte address
  unsigned interfaceIndex = 0;
  std::uint16_t state = 0;  // NUD_* bits
};

// One RTM_NEWNEIGH payload (ndmsg, then NDA_DST and NDA_LLADDR). Nothing for
// another address family or a payload without a 4-byte destination.
std::optional<Neighbour> ParseNeighbourMessage(NetlinkBytes payload);

// Whether the entry names a station the kernel believes in: resolved now or
// before (reachable, stale, delay, probe) or set by hand (permanent), with a
// single station's address. Entries still being resolved or given up on,
// and the fixed mappings of broadcast and multicast addresses, do not count.
bool HasStationMac(const Neighbour& neighbour);

// "reachable", "stale", "delay", "probe", "permanent", "incomplete",
// "failed", "noarp" or "none": the state's most telling bit.
const char* NeighbourStateWord(std::uint16_t state);

// Whether the kernel is done with the entry for now: resolved, or given up
// on. An entry still waiting for an answer is not settled.
bool IsSettled(const Neighbour& neighbour);

// The whole IPv4 table in one dump. Throws KelvanoError.
std::vector<Neighbour> ReadNeighbourTable();

// The station addresses the table holds for `address` (on any interface),
// each once, in table order.
std::vector<MacBytes> StationMacsOf(const std::vector<Neighbour>& table, const IPv4Bytes& address);
