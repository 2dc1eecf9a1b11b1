// SPDX-License-Identifier: GPL-3.0-or-later
// The search of one subnet against the kernel's real neighbour table, in
// network namespaces this test makes, run in this process through
// NetnsScope:
//
//   home 192.0.2.1/29 --- 192.0.2.2 peer (answers ARP); .3 to .6 nobody
#include "net/rtnetlink/neighbour_discovery.h"
#include "support/netns_lab.h"

#include <gtest/gtest.h>

#include <net/if.h>

namespace {

const IPv4Bytes kHome{192, 0, 2, 1};
const IPv4Bytes kPeer{192, 0, 2, 2};

// An address the kernel asked about is not counted as never asked when its
// entry is gone by the end of the wait, as the entries an earlier search
// left are collected in the middle of the next one: here the unanswered
// entries are flushed after the first read of the table.
TEST(DiscoverComputersNetns, AnAddressWhoseEntryIsCollectedDuringTheWaitWasAsked) {
  if (auto why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  NetnsLab lab;
  const std::string home = lab.AddHost("dhome");
  const std::string peer = lab.AddHost("dpeer");
  const std::string link = lab.Link(home, "192.0.2.1/29", peer, "192.0.2.2/29").first;

  NetnsScope inside(home);
  const LocalSubnet subnet{if_nametoindex(link.c_str()), link, {192, 0, 2, 0}, 29};
  ASSERT_NE(subnet.interfaceIndex, 0u);
  const std::vector<IPv4Bytes> nobody = {{192, 0, 2, 3}, {192, 0, 2, 4}, {192, 0, 2, 5}, {192, 0, 2, 6}};
  DiscoverySettings settings;
  settings.settle = std::chrono::milliseconds(1000);
  int asked = 0;
  bool collected = false;
  settings.stopRequested = [&] {
    // The first question comes before the batch is poked, the second after
    // the first read of the table, which holds every address by then.
    if (++asked == 2) {
      lab.Run(home, "ip neigh flush dev " + link + " nud incomplete");
      collected = AddressesWithoutEntry(ReadNeighbourTable(), subnet, nobody) == nobody;
    }
    return false;
  };
  DiscoveryMisses misses;
  const auto computers = DiscoverComputers({subnet}, {kHome}, settings, &misses);

  ASSERT_GE(asked, 2);
  ASSERT_TRUE(collected) << "the flush left entries: nothing was collected";
  ASSERT_EQ(computers.size(), 1u);
  EXPECT_EQ(computers[0].address, kPeer);
  EXPECT_EQ(misses.tableFull, 0u);
  EXPECT_EQ(misses.notSent, 0u);
}

}  // namespace
