// SPDX-License-Identifier: GPL-3.0-or-later
// The window's search of its own networks for real, in namespaces the test
// makes: which networks it says it searches and leaves out, nothing to
// search without an IPv4 network, and a stop that it heeds. Nobody answers
// on the searched network, so no name is ever looked up (the thread's
// namespace would still ask the machine's resolver).
#include "list/search/computer_search.h"
#include "support/netns_lab.h"

#include <gtest/gtest.h>

namespace {

struct Reported {
  QStringList searched, tooLarge;
  int foundCalls = 0, namedCalls = 0, missed = 0;
  QList<FoundComputer> found;

  SearchSteps Steps() {
    return {[this](const QStringList& s, const QStringList& t) {
              searched = s;
              tooLarge = t;
            },
            [this](const QList<FoundComputer>& f) {
              ++foundCalls;
              found = f;
            },
            [this](const QStringList&, int) { ++namedCalls; },
            [this](int tableFull, int notAsked, const QString&) { missed += tableFull + notAsked; }};
  }
};

class NetworkSearchNetnsTest : public testing::Test {
protected:
  void SetUp() override {
    if (auto why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  }
  NetnsLab lab;
};

}  // namespace

TEST_F(NetworkSearchNetnsTest, NamesTheNetworksItSearchesAndHeedsAStop) {
  // home 192.0.2.1/24 to a namespace whose end holds no address (nobody
  // answers there), and 198.18.32.1/20, too large to search.
  const std::string home = lab.AddHost("shome");
  const std::string silent = lab.AddHost("ssilent");
  const std::string wide = lab.AddHost("swide");
  const auto [homeLink, silentLink] = lab.Link(home, "192.0.2.1/24", silent, "192.0.2.2/24");
  lab.Run(silent, "ip addr flush dev " + silentLink);
  const std::string wideLink = lab.Link(home, "198.18.32.1/20", wide, "198.18.32.2/20").first;
  NetnsScope inside(home);

  Reported whole;
  NetworkSearch()(whole.Steps(), [] { return false; });
  EXPECT_EQ(whole.searched, QStringList{QString::fromStdString("192.0.2.0/24 (" + homeLink + ")")});
  EXPECT_EQ(whole.tooLarge, QStringList{QString::fromStdString("198.18.32.0/20 (" + wideLink + ")")});
  EXPECT_EQ(whole.foundCalls, 1);
  EXPECT_TRUE(whole.found.isEmpty());
  EXPECT_EQ(whole.namedCalls, 1);
  // Nobody holds those addresses, but the kernel asked for every one.
  EXPECT_EQ(whole.missed, 0);

  // Told to stop as soon as the networks are known: nothing more reported.
  Reported stopped;
  NetworkSearch()(stopped.Steps(), [&stopped] { return !stopped.searched.isEmpty(); });
  EXPECT_EQ(stopped.searched, whole.searched);
  EXPECT_EQ(stopped.foundCalls, 0);
  EXPECT_EQ(stopped.namedCalls, 0);
}

TEST_F(NetworkSearchNetnsTest, WithoutAnIPv4NetworkThereIsNothingToSearch) {
  const std::string lonely = lab.AddHost("slonely");
  NetnsScope inside(lonely);
  Reported reported;
  NetworkSearch()(reported.Steps(), [] { return false; });
  EXPECT_TRUE(reported.searched.isEmpty());
  EXPECT_TRUE(reported.tooLarge.isEmpty());
  EXPECT_EQ(reported.foundCalls, 0);
}
