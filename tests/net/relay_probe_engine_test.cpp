// SPDX-License-Identifier: GPL-3.0-or-later
// RelayProbeEngine without a network: the engine it wraps is a table here,
// and the relays are destinations the checks refuse, so no ssh runs. What is
// checked: every address gets its own result under its own index, each once,
// whichever way it took, and a relay that gave no status fails its addresses
// with one code that names it.
#include "net/remote/relay_probe_engine.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Answers every address whose last byte is odd, after one round.
class TableEngine final : public ProbeEngine {
public:
  ProbePipelineRun Resolve(const std::vector<std::string>&, const ProbePipelineOptions&) override { return {}; }
  ProbePipelineRun Probe(const std::vector<IPv4Bytes>& addresses, const ProbePipelineOptions& options) override {
    asked.push_back(addresses);
    ProbePipelineRun run;
    run.hosts.resize(addresses.size());
    for (std::size_t k = 0; k < addresses.size(); ++k) {
      run.hosts[k].address = addresses[k];
      SweepResult echo;
      echo.outcome = addresses[k][3] % 2 == 1 ? roEcho : roTimedOut;
      run.hosts[k].result = echo;
      if (options.onResult) options.onResult({k}, run.hosts[k]);
    }
    return run;
  }
  std::vector<std::vector<IPv4Bytes>> asked;
};

TEST(RelayProbeEngine, EachAddressGetsItsOwnResultOnceAndAFailedRelayIsOneCode) {
  auto here = std::make_shared<TableEngine>();
  // 10.0.0.x from here; 10.0.1.x behind "-a", 10.0.2.x behind "-b": neither
  // will do as an ssh destination, so both fail without a run.
  RelayProbeEngine engine(here, [](const std::vector<IPv4Bytes>& addresses) {
    std::vector<std::optional<std::string>> relays;
    for (const IPv4Bytes& address : addresses)
      relays.push_back(address[2] == 1 ? std::optional<std::string>("-a")
                       : address[2] == 2 ? std::optional<std::string>("-b")
                                         : std::nullopt);
    return relays;
  });
  const std::vector<IPv4Bytes> addresses = {{10, 0, 1, 5}, {10, 0, 0, 1}, {10, 0, 2, 7},
                                            {10, 0, 0, 2}, {10, 0, 1, 5}, {10, 0, 0, 3}};
  std::map<std::size_t, int> reported;
  ProbePipelineOptions options;
  options.onResult = [&](const std::vector<std::size_t>& indexes, const HostProbe&) {
    for (std::size_t k : indexes) ++reported[k];
  };
  const ProbePipelineRun run = engine.Probe(addresses, options);

  ASSERT_EQ(here->asked.size(), 1u);
  EXPECT_EQ(here->asked[0], (std::vector<IPv4Bytes>{{10, 0, 0, 1}, {10, 0, 0, 2}, {10, 0, 0, 3}}));
  ASSERT_EQ(run.hosts.size(), addresses.size());
  for (std::size_t k = 0; k < addresses.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(reported[k], 1);
    ASSERT_TRUE(run.hosts[k].address && run.hosts[k].result);
    EXPECT_EQ(*run.hosts[k].address, addresses[k]);
  }
  EXPECT_EQ(run.hosts[1].result->outcome, roEcho);
  EXPECT_EQ(run.hosts[3].result->outcome, roTimedOut);
  EXPECT_EQ(run.hosts[5].result->outcome, roEcho);

  const ErrorCode a = run.hosts[0].result->error, b = run.hosts[2].result->error;
  EXPECT_EQ(run.hosts[0].result->outcome, roError);
  EXPECT_EQ(a.fault, Fault::RelayFailed);
  EXPECT_EQ(b.fault, Fault::RelayFailed);
  EXPECT_EQ(run.hosts[4].result->error, a) << "one relay, one code";
  EXPECT_NE(a.code, b.code);
  const auto lastA = engine.LastRunOf(a.code), lastB = engine.LastRunOf(b.code);
  ASSERT_TRUE(lastA && lastB);
  EXPECT_EQ(lastA->relay, "-a");
  EXPECT_EQ(lastB->relay, "-b");
  EXPECT_EQ(lastA->outcome.end, SshOutcome::End::RefusedHere);
  EXPECT_FALSE(engine.LastRunOf(b.code + 1));

  // A later probe keeps each relay's code.
  const ProbePipelineRun again = engine.Probe({{10, 0, 2, 9}}, {});
  EXPECT_EQ(again.hosts[0].result->error, b);
}

}  // namespace
