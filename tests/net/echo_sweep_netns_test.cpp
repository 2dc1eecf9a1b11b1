// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep's options as the window uses them, against test hosts in
// network namespaces, run in this process through NetnsScope (address
// literals only):
//
//   client 198.51.100.1 --- 198.51.100.2  answering host
//          198.18.0.1   --- 198.18.0.2    quiet host (ignores echo requests;
//                                         a crafted responder may run there)
#include "net/base/errors.h"
#include "net/probe/echo_sweep.h"
#include "net/icmp/icmp_answer.h"
#include "support/netns_lab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

const IPv4Bytes kAnswering{198, 51, 100, 2};
const IPv4Bytes kQuiet{198, 18, 0, 2};

class EchoSweepNetns : public testing::Test {
protected:
  void SetUp() override {
    if (auto why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
    client_ = lab_.AddHost("client");
    const auto host = lab_.AddHost("host");
    lab_.Link(client_, "198.51.100.1/24", host, "198.51.100.2/24");
    quiet_ = lab_.AddHost("quiet");
    lab_.Link(client_, "198.18.0.1/24", quiet_, "198.18.0.2/24");
    lab_.Run(quiet_, "sysctl -qw net.ipv4.icmp_echo_ignore_all=1");
  }

  void StartResponder(const std::string& mode) {
    const std::string ready = "/tmp/kvt-sweep-responder-" + std::to_string(getpid()) + "-" + mode;
    std::filesystem::remove(ready);
    lab_.Spawn(quiet_, {TestToolPath("icmp_responder"), mode, ready});
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(ready)) << "icmp_responder did not start";
    std::filesystem::remove(ready);
  }

  std::vector<SweepResult> Sweep(const std::vector<IPv4Bytes>& targets, const SweepOptions& options) {
    NetnsScope inside(client_);
    EchoSweep sweep;
    return sweep.Run(targets, options);
  }

  NetnsLab lab_;
  std::string client_, quiet_;
};

TEST_F(EchoSweepNetns, EachResultIsReportedOnceAsItSettlesWithTheProbesRoundTrip) {
  SweepOptions options;
  options.timeoutMs = 500;
  std::vector<std::pair<std::size_t, SweepResult>> reported;
  options.onResult = [&](std::size_t index, const SweepResult& result) { reported.emplace_back(index, result); };
  const auto results = Sweep({kAnswering, kQuiet, kAnswering}, options);

  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].outcome, roEcho);
  EXPECT_EQ(results[1].outcome, roTimedOut);
  EXPECT_EQ(results[2].outcome, roEcho);
  ASSERT_EQ(reported.size(), 3u) << "each target once, the silent one with its time-out";
  for (const auto& [index, result] : reported) {
    if (index == 1) {
      EXPECT_EQ(result.outcome, roTimedOut);
      continue;
    }
    EXPECT_EQ(result.outcome, roEcho);
    EXPECT_EQ(result.from, kAnswering);
    // Two whole-millisecond readings around the same interval.
    EXPECT_LE(result.clockRoundTripMs, static_cast<std::uint32_t>(result.roundTripMs) + 1);
    EXPECT_GE(result.clockRoundTripMs + 1, static_cast<std::uint32_t>(result.roundTripMs));
  }
}

TEST_F(EchoSweepNetns, ARedirectAboutTheRequestFailsItsTargetOnlyWhereAskedFor) {
  StartResponder("redirect");
  SweepOptions options;
  options.timeoutMs = 500;
  const auto passedOver = Sweep({kQuiet}, options);
  EXPECT_EQ(passedOver[0].outcome, roTimedOut) << "kelvano-cli passes it over";

  options.otherErrorsFail = true;
  const auto failed = Sweep({kQuiet, kAnswering}, options);
  EXPECT_EQ(failed[0].outcome, roError);
  EXPECT_EQ(failed[0].error, ErrorCode{Fault::NonEchoAnswer});
  EXPECT_EQ(failed[0].from, kQuiet);
  EXPECT_EQ(failed[1].outcome, roEcho) << "the other target is not spoilt";
}

// The responder answers each request 300 ms late, one after another. An
// answer that comes after its request's time is up counts no more, even
// while the sweep still waits for a later request.
TEST_F(EchoSweepNetns, AnAnswerAfterItsRequestsTimeoutIsNotTaken) {
  StartResponder("late");
  struct Case {
    const char* what;
    int timeoutMs;
    std::chrono::milliseconds interval;
    std::vector<IPv4Bytes> targets;
    std::vector<TReplyOutcome> outcomes;
  } const cases[] = {
      {"in time", 1000, std::chrono::milliseconds(1), {kQuiet}, {roEcho}},
      // The first answer comes at 300 ms, after its deadline at 150 ms and
      // before the second request's at 350 ms.
      {"late while the sweep goes on", 150, std::chrono::milliseconds(200), {kQuiet, kQuiet},
       {roTimedOut, roTimedOut}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SweepOptions options;
    options.timeoutMs = c.timeoutMs;
    options.interval = c.interval;
    std::vector<TReplyOutcome> reported(c.targets.size(), roError);
    options.onResult = [&](std::size_t index, const SweepResult& result) { reported.at(index) = result.outcome; };
    const auto results = Sweep(c.targets, options);
    ASSERT_EQ(results.size(), c.outcomes.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(int(results[i].outcome), int(c.outcomes[i])) << i;
      EXPECT_EQ(int(reported[i]), int(c.outcomes[i])) << i << " as reported";
    }
  }
}

// A request whose time is up is reported then, while the sweep still waits
// for later ones: the sweep is told to stop as soon as the first time-out is
// reported, so the second request, sent 300 ms later, is never reported.
TEST_F(EchoSweepNetns, ATimeOutIsReportedWhenItsTimeIsUpNotAtTheEnd) {
  SweepOptions options;
  options.timeoutMs = 100;
  options.interval = std::chrono::milliseconds(300);
  std::vector<std::pair<std::size_t, TReplyOutcome>> reported;
  options.onResult = [&](std::size_t index, const SweepResult& result) { reported.emplace_back(index, result.outcome); };
  options.stopRequested = [&] { return !reported.empty(); };
  const auto results = Sweep({kQuiet, kQuiet}, options);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].first, 0u);
  EXPECT_EQ(int(reported[0].second), int(roTimedOut));
  EXPECT_EQ(int(results[1].outcome), int(roTimedOut)) << "stopped before its time was up: never reported";
}

TEST_F(EchoSweepNetns, AStopRequestEndsTheSweepBetweenShortWaits) {
  SweepOptions options;
  options.timeoutMs = 5000;
  int asked = 0;
  // True from the fifth question on: with one long wait for the quiet host
  // there would be no fifth question before the timeout.
  options.stopRequested = [&] { return ++asked >= 5; };
  int reported = 0;
  options.onResult = [&](std::size_t, const SweepResult&) { ++reported; };
  const auto results = Sweep({kQuiet}, options);
  EXPECT_EQ(asked, 5) << "asked until it said stop, then no more";
  EXPECT_EQ(reported, 0);
  EXPECT_EQ(results[0].outcome, roTimedOut);
}

}  // namespace
