// SPDX-License-Identifier: GPL-3.0-or-later
// Which subnets a search covers, and which addresses of a subnet are tried.
#include "net/rtnetlink/local_subnets.h"
#include "net/rtnetlink/neighbour_discovery.h"

#include <linux/neighbour.h>

#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>

#include <span>

#include <gtest/gtest.h>

namespace {

// Checks the steps of a local network search on hand-made data, without asking the kernel. The
// interface and address tables go through PlanSubnets once per PlanCase row, which sorts subnets
// into searched and too large or gives a reason why an interface is unusable. The remaining tests
// build single subnets and neighbour tables and check the host addresses to try, the membership
// test, the computers read from the table and the addresses without an entry. The interface index
// is what ties addresses, subnets and neighbour entries to an interface.
constexpr unsigned kEthernetUp = IFF_UP | IFF_BROADCAST | IFF_MULTICAST | IFF_RUNNING;

// lo 1, eth0 2 (two subnets and a second address in the first), wlan0 3
// (/16), tun0 4 (point-to-point), eth1 5 (down), dummy0 6 (no ARP), ib0 7
// (not Ethernet), eth2 8 (no IPv4 address), eth3 9 (only a /32).
const std::vector<NetInterface> kInterfaces{
    {1, "lo", IFF_UP | IFF_LOOPBACK | IFF_RUNNING, ARPHRD_LOOPBACK},
    {2, "eth0", kEthernetUp, ARPHRD_ETHER},
    {3, "wlan0", kEthernetUp, ARPHRD_ETHER},
    {4, "tun0", IFF_UP | IFF_POINTOPOINT | IFF_NOARP, ARPHRD_NONE},
    {5, "eth1", IFF_BROADCAST, ARPHRD_ETHER},
    {6, "dummy0", IFF_UP | IFF_NOARP, ARPHRD_ETHER},
    {7, "ib0", kEthernetUp, ARPHRD_INFINIBAND},
    {8, "eth2", kEthernetUp, ARPHRD_ETHER},
    {9, "eth3", kEthernetUp, ARPHRD_ETHER},
};

// The defaults describe an ordinary address, so a row spells out only a peer address or another
// scope. The braces fill InterfaceAddress in field order; reordering its fields would change what
// the rows mean.
InterfaceAddress Address(unsigned index, IPv4Bytes local, int prefix, bool peer = false,
                         std::uint8_t scope = RT_SCOPE_UNIVERSE) {
  return {index, local, prefix, peer, scope};
}

const std::vector<InterfaceAddress> kAddresses{
    Address(1, {127, 0, 0, 1}, 8, false, RT_SCOPE_HOST),
    Address(2, {192, 0, 2, 10}, 24),
    Address(2, {198, 18, 4, 77}, 22),
    Address(2, {192, 0, 2, 11}, 24),  // a second address in the same subnet
    Address(3, {172, 16, 5, 9}, 16),
    Address(4, {10, 8, 0, 1}, 32, true),
    Address(5, {198, 51, 100, 1}, 24),
    Address(6, {198, 18, 200, 1}, 24),
    Address(7, {198, 18, 201, 1}, 24),
    Address(9, {198, 18, 202, 1}, 32),
    Address(3, {198, 18, 203, 1}, 24, true),  // a peer address: the prefix is the far end's
};

// The network is stored as given, without masking, which lets a test below pass one with host bits
// set.
LocalSubnet Subnet(unsigned index, const char* name, IPv4Bytes network, int prefix) {
  return {index, name, network, prefix};
}

// One call of PlanSubnets and the whole plan expected from it. A reason in unusable is expected
// only when a single interface is named; with all interfaces, the unsuitable ones are passed over
// and it stays empty.
struct PlanCase {
  const char* what;
  const char* only;  // an interface's name, "" for all
  // Moves a subnet that is too large from tooLarge to searched, as the wlan0 /16 does in the
  // forced row.
  bool force;
  std::vector<LocalSubnet> searched;
  std::vector<LocalSubnet> tooLarge;
  std::string unusable;
  // GoogleTest finds this by argument-dependent lookup and prints the row's description for a
  // parameter instead of its raw bytes.
  friend void PrintTo(const PlanCase& row, std::ostream* os) { *os << row.what; }
};

class SubnetPlans : public testing::TestWithParam<PlanCase> {};

TEST_P(SubnetPlans, SearchWhatHasNeighboursAndSayWhatIsLeftOut) {
  const auto& row = GetParam();
  const SubnetPlan plan = PlanSubnets(kInterfaces, kAddresses, row.only, row.force);
  EXPECT_EQ(plan.searched, row.searched);
  EXPECT_EQ(plan.tooLarge, row.tooLarge);
  EXPECT_EQ(plan.unusable, row.unusable);
}

const LocalSubnet kEth0Small = Subnet(2, "eth0", {192, 0, 2, 0}, 24);
const LocalSubnet kEth0Limit = Subnet(2, "eth0", {198, 18, 4, 0}, 22);
const LocalSubnet kWlanLarge = Subnet(3, "wlan0", {172, 16, 0, 0}, 16);

// A subnet that is too large does not make its interface unusable, so the wlan0 row expects no
// reason. dummy0 is Ethernet by type but has IFF_NOARP, and ib0 lacks that flag but is InfiniBand:
// either one alone must lead to the ARP reason. eth2 without an address and eth3 with only a /32
// end the same way.
INSTANTIATE_TEST_SUITE_P(
    Table, SubnetPlans,
    testing::Values(
        PlanCase{"all interfaces", "", false, {kEth0Small, kEth0Limit}, {kWlanLarge}, ""},
        PlanCase{"all, forced", "", true, {kEth0Small, kEth0Limit, kWlanLarge}, {}, ""},
        PlanCase{"one interface", "eth0", false, {kEth0Small, kEth0Limit}, {}, ""},
        PlanCase{"one with a large subnet only", "wlan0", false, {}, {kWlanLarge}, ""},
        PlanCase{"loopback", "lo", false, {}, {}, "is a loopback interface"},
        PlanCase{"point-to-point", "tun0", false, {}, {}, "is a point-to-point link"},
        PlanCase{"down", "eth1", false, {}, {}, "is down"},
        PlanCase{"no ARP", "dummy0", false, {}, {}, "has no neighbour table (no ARP)"},
        PlanCase{"not Ethernet", "ib0", false, {}, {}, "has no neighbour table (no ARP)"},
        PlanCase{"no IPv4 address", "eth2", false, {}, {}, "has no IPv4 subnet"},
        PlanCase{"a /32 only", "eth3", false, {}, {}, "has no IPv4 subnet"},
        PlanCase{"gone meanwhile", "gone0", false, {}, {}, "does not exist"}));

TEST(SubnetHostAddresses, AllButNetworkBroadcastAndOwn) {
  const auto hosts = SubnetHostAddresses(Subnet(2, "eth0", {192, 0, 2, 0}, 29), {{192, 0, 2, 3}, {10, 0, 0, 1}});
  const std::vector<IPv4Bytes> expected{{192, 0, 2, 1}, {192, 0, 2, 2}, {192, 0, 2, 4}, {192, 0, 2, 5}, {192, 0, 2, 6}};
  EXPECT_EQ(hosts, expected);
  // A /31 has no network or broadcast address: the other end is all.
  const std::vector<IPv4Bytes> otherEnd{{192, 0, 2, 5}};
  EXPECT_EQ(SubnetHostAddresses(Subnet(2, "eth0", {192, 0, 2, 4}, 31), {{192, 0, 2, 4}}), otherEnd);
  EXPECT_TRUE(SubnetHostAddresses(Subnet(2, "eth0", {192, 0, 2, 4}, 32), {{192, 0, 2, 4}}).empty());
  // The host bits of the network are ignored; a /22 spans four /24s.
  const auto wide = SubnetHostAddresses(Subnet(2, "eth0", {198, 18, 5, 9}, 22), {});
  // Ten host bits give 1024 addresses, less network and broadcast. Masking the third byte, 5 &
  // 252, gives 4, so the hosts run from 4.1 to 7.254.
  ASSERT_EQ(wide.size(), 1022u);
  EXPECT_EQ(wide.front(), (IPv4Bytes{198, 18, 4, 1}));
  EXPECT_EQ(wide.back(), (IPv4Bytes{198, 18, 7, 254}));
}

TEST(InSubnet, ComparesTheNetworkBitsOnly) {
  // The /22 covers third bytes 4 to 7. Its network and broadcast addresses count as inside here,
  // although SubnetHostAddresses leaves them out.
  const LocalSubnet subnet = Subnet(2, "eth0", {198, 18, 4, 0}, 22);
  EXPECT_TRUE(InSubnet(subnet, {198, 18, 7, 255}));
  EXPECT_TRUE(InSubnet(subnet, {198, 18, 4, 0}));
  EXPECT_FALSE(InSubnet(subnet, {198, 18, 8, 1}));
  EXPECT_FALSE(InSubnet(subnet, {198, 18, 3, 255}));
  EXPECT_EQ(FormatSubnet(subnet), "198.18.4.0/22");
}

TEST(ComputersAt, StationsOfTheSubnetOnItsInterfaceInTargetOrder) {
  const LocalSubnet subnet = Subnet(2, "eth0", {192, 0, 2, 0}, 24);
  const MacBytes a{2, 0, 0, 0, 0, 0xA}, b{2, 0, 0, 0, 0, 0xB};
  // .7 stands before .5 here but after it in the targets, so the result shows whose order is kept.
  // The failed entry still has a MAC, which means its state has to rule it out; a stale entry with
  // a MAC counts as found.
  const std::vector<Neighbour> table{
      {{192, 0, 2, 7}, b, 2, NUD_STALE},
      {{192, 0, 2, 5}, a, 2, NUD_REACHABLE},
      {{192, 0, 2, 6}, a, 3, NUD_REACHABLE},   // another interface
      {{192, 0, 2, 8}, std::nullopt, 2, NUD_INCOMPLETE},
      {{192, 0, 2, 9}, a, 2, NUD_FAILED},
      {{198, 18, 0, 1}, a, 2, NUD_REACHABLE},  // outside the subnet
  };
  // Every address of the table is a target, so an entry missing from the result was dropped for
  // its interface, state, MAC or subnet.
  const std::vector<IPv4Bytes> targets{{192, 0, 2, 5}, {192, 0, 2, 6}, {192, 0, 2, 7}, {192, 0, 2, 8},
                                       {192, 0, 2, 9}, {198, 18, 0, 1}};
  const auto found = ComputersAt(table, subnet, targets);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].address, (IPv4Bytes{192, 0, 2, 5}));
  EXPECT_EQ(found[0].mac, a);
  EXPECT_EQ(found[0].interfaceName, "eth0");
  EXPECT_EQ(found[0].state, NUD_REACHABLE);
  EXPECT_EQ(found[1].address, (IPv4Bytes{192, 0, 2, 7}));
  EXPECT_EQ(found[1].mac, b);
}

// An address the kernel was asked about has an entry, whatever its state:
// found, still asking, given up on (nobody there). Only an address without
// any entry on the subnet's interface was never asked about.
TEST(AddressesWithoutEntry, OnlyTheAddressesTheKernelNeverAskedAbout) {
  const LocalSubnet subnet = Subnet(2, "eth0", {192, 0, 2, 0}, 24);
  const MacBytes a{2, 0, 0, 0, 0, 0xA};
  const std::vector<Neighbour> table{
      {{192, 0, 2, 5}, a, 2, NUD_REACHABLE},
      {{192, 0, 2, 6}, std::nullopt, 2, NUD_INCOMPLETE},
      {{192, 0, 2, 7}, std::nullopt, 2, NUD_FAILED},
      {{192, 0, 2, 8}, a, 3, NUD_REACHABLE},  // on another interface only
  };
  // Deliberately unsorted: .9, .8 and .4 must come back in this order. .8 is among them because
  // its only entry belongs to interface 3.
  const std::vector<IPv4Bytes> targets{{192, 0, 2, 9}, {192, 0, 2, 5}, {192, 0, 2, 6},
                                       {192, 0, 2, 7}, {192, 0, 2, 8}, {192, 0, 2, 4}};
  EXPECT_EQ(AddressesWithoutEntry(table, subnet, targets),
            (std::vector<IPv4Bytes>{{192, 0, 2, 9}, {192, 0, 2, 8}, {192, 0, 2, 4}}));
  // The slice holds .5, .6 and .7, one each of reachable, incomplete and failed, and all three
  // count as asked.
  EXPECT_TRUE(AddressesWithoutEntry(table, subnet, std::span(targets).subspan(1, 3)).empty());
  EXPECT_EQ(AddressesWithoutEntry({}, subnet, targets), targets);
}

}  // namespace
