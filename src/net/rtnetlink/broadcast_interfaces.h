// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The local networks a wake reaches. Linux sends a datagram to the limited
// broadcast address 255.255.255.255 only out of the one interface the
// routing table picks for it: with no gateway there is none ("Network is
// unreachable"), and with a VPN or a container bridge as the default route
// the packet goes there instead of to the LAN. A wake therefore names each
// interface of a local network itself.

#include "net/rtnetlink/local_subnets.h"

#include <vector>

// The interfaces a limited broadcast goes out of, as indexes in the kernel's
// order: up, broadcast-capable, not loopback, and holding an IPv4 address of
// their own (not of host scope). The address rule passes over the ports of
// a bridge and the members of a bond, whose network is that of the bridge or
// bond: sending there as well would put the packet on one wire twice.
std::vector<unsigned> BroadcastInterfaces(const std::vector<NetInterface>& interfaces,
                                          const std::vector<InterfaceAddress>& addresses);

// The same from the kernel's tables. None when they cannot be read: the wake
// then goes where the routing table sends it, as a single send always did.
std::vector<unsigned> ReadBroadcastInterfaces();
