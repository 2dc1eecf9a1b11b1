// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/names/host_to_address.h"
#include "net/names/ipv4_network.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Pins down which texts ParseIpv4Network accepts and how the Ipv4Network it yields behaves. A
// table test runs each text through the parser and compares the network, the fault and the holding
// network of the one result. A second test takes accepted networks and probes Contains at both
// edges of their range and Broadcast at several prefix lengths.
struct NetworkCase {
  std::string text;
  std::string network;  // Text() of the result; empty for a fault
  std::optional<NetworkTextFault> fault;
  std::string holding = {};
};

TEST(Ipv4Network, ReadsOnlyDottedAddressesWithAPrefixAndNoHostBits) {
  // The address part is read more strictly than by ParseIPv4Literal, which takes 10.1, a leading
  // zero, hex parts and leading blanks. HostBitsSet is expected only where the text is otherwise
  // well formed.
  const std::vector<NetworkCase> cases = {
      {"198.19.8.0/24", "198.19.8.0/24", std::nullopt},
      {"0.0.0.0/0", "0.0.0.0/0", std::nullopt},
      {"198.51.100.7/32", "198.51.100.7/32", std::nullopt},
      {"10.0.0.0/8", "10.0.0.0/8", std::nullopt},
      {"198.19.8.7/24", "", NetworkTextFault::HostBitsSet, "198.19.8.0/24"},
      {"1.2.3.4/0", "", NetworkTextFault::HostBitsSet, "0.0.0.0/0"},
      {"198.19.8.0/33", "", NetworkTextFault::NotANetwork},
      {"198.19.8.0", "", NetworkTextFault::NotANetwork},
      {"198.19.8.0/", "", NetworkTextFault::NotANetwork},
      {"198.19.8.0/-1", "", NetworkTextFault::NotANetwork},
      {"198.19.8.0/+8", "", NetworkTextFault::NotANetwork},
      {"198.19.8.0/024", "", NetworkTextFault::NotANetwork},
      {"10.1/16", "", NetworkTextFault::NotANetwork},
      {"010.0.0.0/8", "", NetworkTextFault::NotANetwork},
      {"0x0a.0.0.0/8", "", NetworkTextFault::NotANetwork},
      {" 10.0.0.0/8", "", NetworkTextFault::NotANetwork},
      {"256.0.0.0/8", "", NetworkTextFault::NotANetwork},
      {"", "", NetworkTextFault::NotANetwork},
  };
  for (const auto& c : cases) {
    const ParsedNetwork parsed = ParseIpv4Network(c.text);
    EXPECT_EQ(parsed.fault, c.fault) << c.text;
    EXPECT_EQ(parsed.network ? parsed.network->Text() : "", c.network) << c.text;
    EXPECT_EQ(parsed.holding ? parsed.holding->Text() : "", c.holding) << c.text;
  }
}

TEST(Ipv4Network, HoldsTheAddressesOfItsPrefixAndKnowsItsBroadcast) {
  // A /23 leaves the lowest bit of the third byte free, so 8 and 9 belong together and 7.255 and
  // 10.0 are the nearest addresses outside.
  const Ipv4Network lab = *ParseIpv4Network("198.19.8.0/23").network;
  EXPECT_TRUE(lab.Contains({198, 19, 8, 0}));
  EXPECT_TRUE(lab.Contains({198, 19, 9, 255}));
  EXPECT_FALSE(lab.Contains({198, 19, 10, 0}));
  EXPECT_FALSE(lab.Contains({198, 19, 7, 255}));
  EXPECT_EQ(FormatIPv4(*lab.Broadcast()), "198.19.9.255");
  // With prefix 0 no bit is compared. Shifting a 32-bit value by 32 is undefined in C++, so a mask
  // made by shifting needs its own case for this.
  const Ipv4Network everything = *ParseIpv4Network("0.0.0.0/0").network;
  EXPECT_TRUE(everything.Contains({255, 255, 255, 255}));
  EXPECT_FALSE(everything.Broadcast());
  EXPECT_FALSE(ParseIpv4Network("198.19.8.0/31").network->Broadcast());
  EXPECT_EQ(FormatIPv4(*ParseIpv4Network("198.19.8.0/30").network->Broadcast()), "198.19.8.3");
  const Ipv4Network host = *ParseIpv4Network("198.51.100.7/32").network;
  EXPECT_TRUE(host.Contains({198, 51, 100, 7}));
  EXPECT_FALSE(host.Contains({198, 51, 100, 6}));
}

}  // namespace
