// SPDX-License-Identifier: GPL-3.0-or-later
// Which interfaces a wake's limited broadcast goes out of.
#include "net/rtnetlink/broadcast_interfaces.h"

#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>

#include <gtest/gtest.h>

namespace {

// Builds interface and address tables by hand and checks which interface indexes
// BroadcastInterfaces picks from them, so no real network device is needed. The two tables are
// joined by the interface index alone.
constexpr unsigned kEthernetUp = IFF_UP | IFF_BROADCAST | IFF_MULTICAST | IFF_RUNNING;

// Scope defaults to universe, so rows must pass RT_SCOPE_HOST or RT_SCOPE_LINK themselves. The 24
// and false are the same for every address, so no case turns on them.
InterfaceAddress Address(unsigned index, IPv4Bytes local, std::uint8_t scope = RT_SCOPE_UNIVERSE) {
  return {index, local, 24, false, scope};
}

struct Case {
  const char* what;
  std::vector<NetInterface> interfaces;
  std::vector<InterfaceAddress> addresses;
  std::vector<unsigned> expected;
};

}  // namespace

TEST(BroadcastInterfacesTest, OnlyUpBroadcastInterfacesWithAnAddressOfTheirOwn) {
  const NetInterface lo{1, "lo", IFF_UP | IFF_LOOPBACK | IFF_RUNNING, ARPHRD_LOOPBACK};
  const NetInterface eth0{2, "eth0", kEthernetUp, ARPHRD_ETHER};
  const NetInterface wlan0{3, "wlan0", kEthernetUp, ARPHRD_ETHER};
  // Has an address in the mixed case, and eth3 passes there without IFF_RUNNING too, so the
  // missing IFF_UP is what keeps this one out.
  const NetInterface down{4, "eth1", IFF_BROADCAST | IFF_MULTICAST, ARPHRD_ETHER};
  const NetInterface tun0{5, "tun0", IFF_UP | IFF_POINTOPOINT | IFF_NOARP | IFF_RUNNING, ARPHRD_NONE};
  const NetInterface port{6, "eth2", kEthernetUp, ARPHRD_ETHER};  // a bridge's port: no address
  const NetInterface docker0{7, "docker0", kEthernetUp, ARPHRD_ETHER};
  // Up without a carrier: the kernel takes the datagram, and a cable plugged
  // in meanwhile carries it.
  const NetInterface unplugged{8, "eth3", IFF_UP | IFF_BROADCAST | IFF_MULTICAST, ARPHRD_ETHER};
  // A loopback flag wins over a broadcast flag.
  const NetInterface odd{9, "lo1", IFF_UP | IFF_BROADCAST | IFF_LOOPBACK, ARPHRD_LOOPBACK};

  // The mixed case expects 7, 2, 3, 8: the order of the interface list, where docker0 precedes
  // eth0, not that of the indexes or addresses.
  const Case cases[] = {
      {"one network", {lo, eth0}, {Address(1, {127, 0, 0, 1}, RT_SCOPE_HOST), Address(2, {192, 0, 2, 1})}, {2}},
      {"nothing but loopback", {lo}, {Address(1, {127, 0, 0, 1}, RT_SCOPE_HOST)}, {}},
      {"every kind, in the kernel's order",
       {lo, docker0, eth0, wlan0, down, tun0, port, unplugged, odd},
       {Address(1, {127, 0, 0, 1}, RT_SCOPE_HOST), Address(2, {192, 0, 2, 1}), Address(3, {198, 51, 100, 7}),
        Address(4, {198, 18, 4, 1}), Address(5, {10, 8, 0, 1}), Address(7, {172, 17, 0, 1}),
        Address(8, {198, 18, 9, 1}), Address(9, {127, 0, 0, 2}, RT_SCOPE_HOST)},
       {7, 2, 3, 8}},
      {"two addresses on one interface count once",
       {eth0},
       {Address(2, {192, 0, 2, 1}), Address(2, {198, 18, 1, 1}), Address(2, {169, 254, 3, 3}, RT_SCOPE_LINK)},
       {2}},
      {"an address of host scope alone is none", {eth0}, {Address(2, {192, 0, 2, 1}, RT_SCOPE_HOST)}, {}},
      {"no addresses at all", {eth0, wlan0}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Vectors compare element by element, so a wrong order or a repeated index fails as well.
    EXPECT_EQ(BroadcastInterfaces(c.interfaces, c.addresses), c.expected);
  }
}
