// Texts that reach the resolver. They are looked up only by the helper
// program kelvano_resolve started inside a namespace of the test's own,
// whose resolver reads nothing but the namespace's hosts file.
#include "netns_lab.h"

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
