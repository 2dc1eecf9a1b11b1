// SPDX-License-Identifier: GPL-3.0-or-later
// The search of the local networks, step by step, in namespaces the test
// makes: what each step reports, in which order, and where it ends early.
//
// A computer found there gets its reverse name looked up, which may only
// happen inside a namespace with its own hosts file; so the outer test makes
// the namespaces and runs this very test program inside one of them
// (through `ip netns exec`), limited to the inner test, which is disabled by
// name so that it never runs on its own.
#include "net/rtnetlink/local_network_search.h"
#include "net/wake/mac_address.h"
#include "support/netns_lab.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

constexpr char kInnerFlag[] = "KELVANO_NET_INNER_SEARCH";
constexpr char kHomeLinkVariable[] = "KELVANO_NET_INNER_HOME_LINK";
constexpr char kWideLinkVariable[] = "KELVANO_NET_INNER_WIDE_LINK";
constexpr char kInnerTest[] = "LocalNetworkSearchInner.DISABLED_ReportsEachStepAndEndsWhereItShould";

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::vector<std::string> Describe(const std::vector<LocalSubnet>& subnets) {
  std::vector<std::string> texts;
  for (const auto& subnet : subnets) texts.push_back(FormatSubnet(subnet) + " " + subnet.interfaceName);
  return texts;
}

// What one search reported, and in which order.
struct Reported {
  std::vector<std::string> steps;
  SubnetPlan plan;
  std::vector<DiscoveredComputer> computers;
  ReverseNameResults names;

  LocalSearchSteps Steps(std::function<bool()> stopRequested) {
    LocalSearchSteps steps;
    steps.planned = [this](const SubnetPlan& planned) {
      this->steps.push_back("planned");
      plan = planned;
    };
    steps.found = [this](const std::vector<DiscoveredComputer>& found) {
      this->steps.push_back("found");
      computers = found;
    };
    steps.named = [this](const ReverseNameResults& named) {
      this->steps.push_back("named");
      names = named;
    };
    steps.stopRequested = std::move(stopRequested);
    return steps;
  }
};

}  // namespace

// home 192.0.2.1/24 with a neighbour at .2 (02:00:00:00:02:02, "neighbour-pc"
// in home's hosts file), and 198.18.32.1/20, too large to search unforced.
TEST(LocalNetworkSearch, ReportsEachStepAndEndsWhereItShould) {
  if (const std::string why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  NetnsLab lab;
  const std::string home = lab.AddHost("lhome", {"192.0.2.2 neighbour-pc"});
  const std::string neighbour = lab.AddHost("lneighbour");
  const std::string wide = lab.AddHost("lwide");
  const auto [homeLink, neighbourLink] = lab.Link(home, "192.0.2.1/24", neighbour, "192.0.2.2/24");
  lab.Run(neighbour, "ip link set dev " + neighbourLink + " address 02:00:00:00:02:02");
  const std::string wideLink = lab.Link(home, "198.18.32.1/20", wide, "198.18.32.2/20").first;

  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto result =
      lab.Exec(home, {self, std::string("--gtest_filter=") + kInnerTest, "--gtest_also_run_disabled_tests"}, 120,
               {{kInnerFlag, "1"}, {kHomeLinkVariable, homeLink}, {kWideLinkVariable, wideLink}});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

TEST(LocalNetworkSearchInner, DISABLED_ReportsEachStepAndEndsWhereItShould) {
  if (!std::getenv(kInnerFlag)) GTEST_SKIP() << "runs only inside the namespace its outer test makes";
  const std::string homeLink = Variable(kHomeLinkVariable), wideLink = Variable(kWideLinkVariable);
  ASSERT_FALSE(homeLink.empty());
  ASSERT_FALSE(wideLink.empty());
  const std::vector<std::string> home{"192.0.2.0/24 " + homeLink}, tooLarge{"198.18.32.0/20 " + wideLink};

  struct Case {
    const char* what;
    LocalSearchChoice choice;
    bool stopOncePlanned;
    std::vector<std::string> steps;
    std::vector<std::string> searched, tooLarge;
    std::string unusable;
  };
  const Case cases[] = {
      {"every network", {}, false, {"planned", "found", "named"}, home, tooLarge, ""},
      {"stopped once planned", {}, true, {"planned"}, home, tooLarge, ""},
      {"only the network too large", {wideLink, false}, false, {"planned"}, {}, tooLarge, ""},
      {"an interface without a neighbour table", {"lo", false}, false, {"planned"}, {}, {}, "is a loopback interface"},
      {"an interface that has gone", {"gone0", false}, false, {"planned"}, {}, {}, "does not exist"},
      {"only the home network", {homeLink, false}, false, {"planned", "found", "named"}, home, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reported reported;
    SearchLocalNetworks(c.choice, reported.Steps([&] { return c.stopOncePlanned && !reported.steps.empty(); }));
    EXPECT_EQ(reported.steps, c.steps);
    EXPECT_EQ(Describe(reported.plan.searched), c.searched);
    EXPECT_EQ(Describe(reported.plan.tooLarge), c.tooLarge);
    EXPECT_EQ(reported.plan.unusable, c.unusable);
    if (reported.steps.size() < 3) continue;
    // Only the neighbour answers, with its own MAC, and has its name.
    ASSERT_EQ(reported.computers.size(), 1u);
    EXPECT_EQ(FormatIPv4(reported.computers[0].address), "192.0.2.2");
    EXPECT_EQ(FormatMacDashes(reported.computers[0].mac), "02-00-00-00-02-02");
    EXPECT_EQ(reported.computers[0].interfaceName, homeLink);
    EXPECT_EQ(reported.names.names, std::vector<std::string>{"neighbour-pc"});
    EXPECT_EQ(reported.names.unfinished, 0u);
  }
}
