// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/rtnetlink/broadcast_interfaces.h"

#include "net/base/errors.h"

#include <linux/rtnetlink.h>
#include <net/if.h>

#include <algorithm>

// Picks the interfaces to broadcast from by joining two kernel tables on the interface index. The
// flags are tested first, then one address beyond host scope is enough. The result follows the
// interfaces' order and names no index twice. ReadBroadcastInterfaces feeds it fresh tables and
// turns a KelvanoError into an empty list.
std::vector<unsigned> BroadcastInterfaces(const std::vector<NetInterface>& interfaces,
                                          const std::vector<InterfaceAddress>& addresses) {
  std::vector<unsigned> indexes;
  for (const auto& interface : interfaces) {
    const unsigned flags = interface.flags;
    if (!(flags & IFF_UP) || !(flags & IFF_BROADCAST) || (flags & IFF_LOOPBACK)) continue;
    const bool hasAddress = std::any_of(addresses.begin(), addresses.end(), [&](const InterfaceAddress& address) {
      return address.interfaceIndex == interface.index && address.scope != RT_SCOPE_HOST;
    });
    if (hasAddress && std::find(indexes.begin(), indexes.end(), interface.index) == indexes.end())
      indexes.push_back(interface.index);
  }
  return indexes;
}

std::vector<unsigned> ReadBroadcastInterfaces() {
  try {
    return BroadcastInterfaces(ReadInterfaces(), ReadIPv4Addresses());
  } catch (const KelvanoError&) {
    return {};
  }
}
