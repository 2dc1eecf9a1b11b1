// SPDX-License-Identifier: GPL-3.0-or-later
// What counts as an answer from an address: its network's probe key, the
// most specific network first, 0.0.0.0/0 for the rest, the echo request
// where no network holds it, and the ports of one run's --tcp beside it.
#include "list/networks/network_checks.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kNetworks =
    "[Lab]\n"
    "network = 198.51.100.0/24\n"
    "probe = tcp:22 icmp\n"
    "[Lab printers]\n"
    "network = 198.51.100.128/25\n"
    "[Elsewhere]\n"
    "network = 0.0.0.0/0\n"
    "probe = tcp:3389\n";

CheckPlan Plan(std::initializer_list<Check> checks) { return checks; }

TEST(NetworkChecks, EachAddressGetsThePlanOfItsMostSpecificNetwork) {
  const NetworksParse parsed = ParseNetworks(kNetworks);
  ASSERT_FALSE(parsed.problem);
  struct Row {
    IPv4Bytes address;
    std::vector<std::uint16_t> extra;
    CheckPlan plan;
  };
  const Row rows[] = {
      {{198, 51, 100, 7}, {}, Plan({Check::Tcp(22), Check::Icmp()})},  // in the key's order
      {{198, 51, 100, 200}, {}, Plan({Check::Icmp()})},                // the narrower network's default
      {{203, 0, 113, 1}, {}, Plan({Check::Tcp(3389)})},                // 0.0.0.0/0 holds the rest
      {{198, 51, 100, 7}, {445, 22}, Plan({Check::Tcp(22), Check::Icmp(), Check::Tcp(445)})},  // each once
  };
  for (const Row& row : rows) {
    const ChecksFor checks = ChecksOfNetworks(parsed.file, row.extra);
    ASSERT_TRUE(checks);
    EXPECT_EQ(checks(row.address), row.plan) << int(row.address[3]) << " with " << row.extra.size() << " extra";
  }
}

TEST(NetworkChecks, WithoutNetworksOnlyTheRunsPortsJoinTheEchoRequest) {
  EXPECT_FALSE(ChecksOfNetworks(NetworksFile{})) << "the echo request alone: no plan at all";
  const ChecksFor checks = ChecksOfNetworks(NetworksFile{}, {22});
  ASSERT_TRUE(checks);
  EXPECT_EQ(checks({192, 0, 2, 1}), Plan({Check::Icmp(), Check::Tcp(22)}));
}

}  // namespace
