// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/rtnetlink/local_subnets.h"

#include "net/base/ipv4_bytes.h"

#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <algorithm>

namespace {

// 24 gives ~0x000000FF, which is 0xFFFFFF00. 32 needs its own case, since shifting a 32-bit value
// by 32 is undefined.
std::uint32_t Mask(int prefixLength) {
  return prefixLength <= 0 ? 0 : prefixLength >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefixLength);
}

// Why an interface has no computers to search for; empty when it may have.
std::string WhyNotSearched(const NetInterface& interface) {
  // The order picks the reason given: a loopback interface that is also down is reported as
  // loopback.
  if (interface.flags & IFF_LOOPBACK) return "is a loopback interface";
  if (interface.flags & IFF_POINTOPOINT) return "is a point-to-point link";
  if (!(interface.flags & IFF_UP)) return "is down";
  if ((interface.flags & IFF_NOARP) || interface.linkType != ARPHRD_ETHER) return "has no neighbour table (no ARP)";
  return {};
}

}  // namespace

// Turns one RTM_NEWLINK payload into an interface; none when the header does not fit, or the index
// or name is missing.
std::optional<NetInterface> ParseLinkMessage(NetlinkBytes payload) {
  const auto header = FixedHeader<ifinfomsg>(payload);
  if (!header) return std::nullopt;
  NetInterface interface;
  interface.index = static_cast<unsigned>(header->ifi_index);
  interface.flags = header->ifi_flags;
  interface.linkType = header->ifi_type;
  ForEachAttribute(payload, sizeof(ifinfomsg), [&](std::uint16_t type, NetlinkBytes value) {
    if (type != IFLA_IFNAME) return;
    // A C string; the terminator is part of the value.
    const auto end = std::find(value.begin(), value.end(), std::uint8_t{0});
    interface.name.assign(value.begin(), end);
  });
  if (interface.index == 0 || interface.name.empty()) return std::nullopt;
  return interface;
}

std::optional<InterfaceAddress> ParseAddressMessage(NetlinkBytes payload) {
  const auto header = FixedHeader<ifaddrmsg>(payload);
  if (!header || header->ifa_family != AF_INET || header->ifa_prefixlen > 32) return std::nullopt;
  InterfaceAddress address;
  address.interfaceIndex = header->ifa_index;
  address.prefixLength = header->ifa_prefixlen;
  address.scope = header->ifa_scope;
  // Collected first and judged after the loop, so the order of the attributes does not matter.
  std::optional<IPv4Bytes> local, peer;
  ForEachAttribute(payload, sizeof(ifaddrmsg), [&](std::uint16_t type, NetlinkBytes value) {
    // The size check keeps the copy below within the four bytes of an IPv4Bytes.
    if ((type != IFA_LOCAL && type != IFA_ADDRESS) || value.size() != 4) return;
    IPv4Bytes bytes;
    std::copy(value.begin(), value.end(), bytes.begin());
    (type == IFA_LOCAL ? local : peer) = bytes;
  });
  // Without IFA_LOCAL the one address given is the interface's own.
  if (!local) local = peer;
  if (!local) return std::nullopt;
  address.local = *local;
  // On an ordinary network both attributes hold the same address. They differ where IFA_ADDRESS
  // names the far end of a link, and PlanSubnets passes over such addresses.
  address.hasPeer = peer && *peer != *local;
  return address;
}

std::vector<NetInterface> ReadInterfaces() {
  std::vector<NetInterface> interfaces;
  // A row that does not parse is left out; the others still count.
  for (const auto& row : DumpRoutingTable(RTM_GETLINK, RTM_NEWLINK, AF_UNSPEC, sizeof(ifinfomsg)))
    if (auto interface = ParseLinkMessage(row)) interfaces.push_back(std::move(*interface));
  return interfaces;
}

std::vector<InterfaceAddress> ReadIPv4Addresses() {
  std::vector<InterfaceAddress> addresses;
  for (const auto& row : DumpRoutingTable(RTM_GETADDR, RTM_NEWADDR, AF_INET, sizeof(ifaddrmsg)))
    if (auto address = ParseAddressMessage(row)) addresses.push_back(*address);
  return addresses;
}

std::vector<IPv4Bytes> OwnAddresses(const std::vector<InterfaceAddress>& addresses) {
  std::vector<IPv4Bytes> own;
  for (const auto& address : addresses) own.push_back(address.local);
  return own;
}

std::string FormatSubnet(const LocalSubnet& subnet) {
  return FormatIPv4(subnet.network) + "/" + std::to_string(subnet.prefixLength);
}

// Joins interfaces and addresses by index into two lists, to be searched or too large. `unusable`
// is filled only when one interface was asked for by name; otherwise unsuitable ones are passed
// over silently.
SubnetPlan PlanSubnets(const std::vector<NetInterface>& interfaces, const std::vector<InterfaceAddress>& addresses,
                       const std::string& onlyInterface, bool force) {
  SubnetPlan plan;
  const bool onlyOne = !onlyInterface.empty();
  for (const auto& interface : interfaces) {
    if (onlyOne && interface.name != onlyInterface) continue;
    if (auto why = WhyNotSearched(interface); !why.empty()) {
      if (onlyOne) plan.unusable = why;
      continue;
    }
    // Taken before the addresses are read, to tell afterwards whether this interface added a
    // subnet to either list.
    const std::size_t before = plan.searched.size() + plan.tooLarge.size();
    for (const auto& address : addresses) {
      // A /32 holds no other computers, and an address with a peer describes a link, not a subnet.
      if (address.interfaceIndex != interface.index || address.hasPeer || address.scope == RT_SCOPE_HOST ||
          address.prefixLength >= 32)
        continue;
      LocalSubnet subnet{interface.index, interface.name,
                         IPv4FromNumber(IPv4Number(address.local) & Mask(address.prefixLength)),
                         address.prefixLength};
      // Both lists are filled the same way, so a subnet that is too large can still be reported.
      // `force` sends it to `searched`.
      auto& into = subnet.prefixLength < kLargestSearchedPrefix && !force ? plan.tooLarge : plan.searched;
      if (std::find(into.begin(), into.end(), subnet) == into.end()) into.push_back(std::move(subnet));
    }
    if (onlyOne && plan.searched.size() + plan.tooLarge.size() == before)
      plan.unusable = "has no IPv4 subnet";
  }
  // A matching interface has by now either set `unusable` or added a subnet, so nothing at all
  // means that no interface has this name.
  if (onlyOne && plan.unusable.empty() && plan.searched.empty() && plan.tooLarge.empty())
    plan.unusable = "does not exist";
  return plan;
}

std::vector<IPv4Bytes> SubnetHostAddresses(const LocalSubnet& subnet, const std::vector<IPv4Bytes>& own) {
  const std::uint32_t network = IPv4Number(subnet.network) & Mask(subnet.prefixLength);
  const std::uint32_t last = network | ~Mask(subnet.prefixLength);
  // A /31 is a link of two, without network or broadcast address.
  const bool wholeRange = subnet.prefixLength >= 31;
  std::vector<IPv4Bytes> hosts;
  if (!wholeRange && last - network < 2) return hosts;
  hosts.reserve(last - network + 1);
  for (std::uint64_t value = wholeRange ? network : network + 1; value <= (wholeRange ? last : last - 1); ++value) {
    const IPv4Bytes address = IPv4FromNumber(static_cast<std::uint32_t>(value));
    if (std::find(own.begin(), own.end(), address) == own.end()) hosts.push_back(address);
  }
  return hosts;
}

// Both sides are masked, so a `network` that still carries host bits compares correctly.
bool InSubnet(const LocalSubnet& subnet, const IPv4Bytes& address) {
  const std::uint32_t mask = Mask(subnet.prefixLength);
  return (IPv4Number(address) & mask) == (IPv4Number(subnet.network) & mask);
}
