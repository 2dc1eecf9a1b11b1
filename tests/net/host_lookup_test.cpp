// SPDX-License-Identifier: GPL-3.0-or-later
// Texts that reach the resolver. They are looked up only by the helper
// program kelvano_resolve started inside a namespace of the test's own,
// whose resolver reads nothing but the namespace's hosts file.
#include "support/netns_lab.h"

#include <gtest/gtest.h>

namespace {

class HostLookupTest : public testing::Test {
protected:
  void SetUp() override {
    if (auto why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
    ns = lab.AddHost("resolve", {
                                    "192.0.2.7 known-host",
                                    "192.0.2.20 two-addresses",
                                    "192.0.2.21 two-addresses",
                                    // Laptops named like hex numbers, and
                                    // literals that must never be asked for.
                                    "192.0.2.200 x200",
                                    "192.0.2.13 X13 x7f.1",
                                    "192.0.2.96 0x7f.x1 $1f 010",
                                });
  }

  std::string Resolve(const std::string& host) {
    auto result = lab.Exec(ns, {TestToolPath("kelvano_resolve"), host}, 30);
    return result.output;
  }

  NetnsLab lab;
  std::string ns;
};

}  // namespace

TEST_F(HostLookupTest, NamesResolveToTheirFirstIPv4Address) {
  EXPECT_EQ(Resolve("known-host"), "OK 192.0.2.7\n");
  EXPECT_EQ(Resolve("two-addresses"), "OK 192.0.2.20\n");
  EXPECT_EQ(Resolve("Known-Host"), "OK 192.0.2.7\n");
}

// A name that would be a literal only through its "x" prefix is a host
// first; the literal rule applies when the resolver does not know it.
// Literals that start with a digit or "$" are never asked for, even where
// the hosts file names them. The window's lookups (HostLookups) and the
// single one (HostToAddress) agree.
TEST_F(HostLookupTest, HexLookingNamesAreHostsFirst) {
  const struct {
    const char* text;
    const char* resolved;  // HostToAddress: a literal comes back as it is
    const char* address;   // HostLookups
  } cases[] = {
      {"x200", "192.0.2.200", "192.0.2.200"},  {"X13", "192.0.2.13", "192.0.2.13"},
      {"x7f.1", "192.0.2.13", "192.0.2.13"},   {"x1", "0.0.0.1", "0.0.0.1"},
      {"X1.2.3.4", "1.2.3.4", "1.2.3.4"},      {"0x7f.x1", "0x7f.x1", "127.0.0.1"},
      {"$1f", "$1f", "0.0.0.31"},              {"010", "010", "0.0.0.10"},
  };
  std::vector<std::string> args = {TestToolPath("kelvano_resolve"), "--lookups"};
  std::string expected;
  for (const auto& c : cases) {
    EXPECT_EQ(Resolve(c.text), std::string("OK ") + c.resolved + "\n") << c.text;
    args.push_back(c.text);
    expected += std::string(c.address) + "\n";
  }
  EXPECT_EQ(lab.Exec(ns, args, 30).output, expected);
}

TEST_F(HostLookupTest, UnknownNamesRaiseHostNotFound) {
  const std::string notFound = "SocketError 11001\nSocket Error # 11001\r\nHost not found.\n";
  EXPECT_EQ(Resolve("no-such-host"), notFound);
  // No literals, so they go to the resolver, which knows no such names.
  EXPECT_EQ(Resolve("256.1.1.1"), notFound);
  EXPECT_EQ(Resolve("1.2.3.4.5"), notFound);
  EXPECT_EQ(Resolve("1.2.3.256"), notFound);
  // A NUL inside the text ends nothing: these are not "known-host" or
  // "localhost", and no name holds a NUL.
  EXPECT_EQ(Resolve("known-host%00.example"), notFound);
  EXPECT_EQ(Resolve("localhost%00"), notFound);
}

TEST_F(HostLookupTest, AFailedLookupLeavesNoSocketBehind) {
  auto result = lab.Exec(ns, {TestToolPath("kelvano_resolve"), "--send", "no-such-host", "9"}, 30);
  EXPECT_EQ(result.output, "SocketError 11001\nSocket Error # 11001\r\nHost not found.\nSOCKETS 0\n");
}
