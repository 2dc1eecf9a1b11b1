// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The IPv4 subnets this machine is directly connected to, and which of them
// a search for computers covers.

#include "net/names/host_to_address.h"
#include "net/rtnetlink/netlink_dump.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A network interface (RTM_NEWLINK: ifinfomsg, IFLA_IFNAME).
struct NetInterface {
  unsigned index = 0;
  std::string name;
  unsigned flags = 0;          // IFF_*
  std::uint16_t linkType = 0;  // ARPHRD_*
};

// An IPv4 address of an interface (RTM_NEWADDR: ifaddrmsg, IFA_LOCAL and
// IFA_ADDRESS). On a point-to-point setup IFA_ADDRESS is the far end and
// differs from IFA_LOCAL.
struct InterfaceAddress {
  unsigned interfaceIndex = 0;
  IPv4Bytes local{};
  int prefixLength = 32;
  bool hasPeer = false;  // "peer" address: the prefix belongs to the far end
  std::uint8_t scope = 0;  // RT_SCOPE_*
};

std::optional<NetInterface> ParseLinkMessage(NetlinkBytes payload);
std::optional<InterfaceAddress> ParseAddressMessage(NetlinkBytes payload);  // IPv4 only

// Both throw KelvanoError.
std::vector<NetInterface> ReadInterfaces();
std::vector<InterfaceAddress> ReadIPv4Addresses();

// This machine's own addresses among `addresses`, which a search never pokes.
std::vector<IPv4Bytes> OwnAddresses(const std::vector<InterfaceAddress>& addresses);

// Subnets larger than this (a shorter prefix) are searched only when asked
// for explicitly: a /22 already has 1022 addresses to try.
inline constexpr int kLargestSearchedPrefix = 22;

struct LocalSubnet {
  unsigned interfaceIndex = 0;
  std::string interfaceName;
  IPv4Bytes network{};  // the address with the host bits cleared
  int prefixLength = 32;

  friend bool operator==(const LocalSubnet&, const LocalSubnet&) = default;
};

// "192.0.2.0/24"
std::string FormatSubnet(const LocalSubnet& subnet);

struct SubnetPlan {
  std::vector<LocalSubnet> searched;
  std::vector<LocalSubnet> tooLarge;  // larger than /22 and not forced
  // With a chosen interface that offers nothing to search: why not.
  std::string unusable;
};

// Which subnets to search: those of every interface that is up, uses ARP
// (Ethernet-like, neither loopback nor point-to-point), each once per
// interface, in the interfaces' order. Addresses of host scope or with a
// peer are passed over. `onlyInterface` (a name, empty for all) restricts
// the search to the interface of that name among `interfaces`: matched in
// the same reading the plan is made from, a name that has gone meanwhile is
// "does not exist", never all of them. `force` lifts the size limit.
SubnetPlan PlanSubnets(const std::vector<NetInterface>& interfaces, const std::vector<InterfaceAddress>& addresses,
                       const std::string& onlyInterface, bool force);

// The addresses of a subnet that a computer can have, in order: all but the
// network and broadcast address (a /31 has two, a /32 none besides `own`),
// and none of `own` (this machine's addresses).
std::vector<IPv4Bytes> SubnetHostAddresses(const LocalSubnet& subnet, const std::vector<IPv4Bytes>& own);

// Whether `address` lies in the subnet.
bool InSubnet(const LocalSubnet& subnet, const IPv4Bytes& address);
