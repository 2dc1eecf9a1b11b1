// SPDX-License-Identifier: GPL-3.0-or-later
// The probe pipeline: one lookup per distinct host text, one echo request
// per distinct address, results per input, and a stop that waits for
// neither the resolver nor the sweep. Names go through a lookup the test
// gives (no resolver is asked); real answers come from test hosts in
// network namespaces, run in this process through NetnsScope:
//
//   client 198.51.100.1 --- 198.51.100.2  answering host
//          198.18.0.1   --- 198.18.0.2    quiet host (ignores echo requests;
//                                         a crafted responder may run there)
#include "net/probe/probe_pipeline.h"

#include "net/base/descriptor.h"
#include "net/base/errors.h"
#include "net/base/posix_socket.h"
#include "net/icmp/icmp_answer.h"
#include "support/netns_lab.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

const IPv4Bytes kAnswering{198, 51, 100, 2};
const IPv4Bytes kQuiet{198, 18, 0, 2};
const IPv4Bytes kLoopback{127, 0, 0, 1};

// A lookup that knows a few names, counts how often each text is asked
// for, and fails for every other name as the resolver does.
class FakeResolver {
public:
  explicit FakeResolver(std::map<std::string, IPv4Bytes> names) : names_(std::move(names)) {}

  HostLookups::Lookup Lookup() {
    return [this](const std::string& host) {
      {
        std::lock_guard lock(mutex_);
        ++asked_[host];
      }
      if (const auto literal = ParseIPv4Literal(host)) return *literal;
      const auto found = names_.find(host);
      if (found == names_.end()) throw SocketError(kWsaHostNotFound);
      return found->second;
    };
  }

  std::map<std::string, int> Asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

private:
  std::map<std::string, IPv4Bytes> names_;
  std::mutex mutex_;
  std::map<std::string, int> asked_;
};

// Every onResult call: the inputs it named and the result it gave.
struct Reported {
  std::vector<std::pair<std::vector<std::size_t>, HostProbe>> calls;

  auto Receiver() {
    return [this](const std::vector<std::size_t>& inputs, const HostProbe& result) {
      calls.emplace_back(inputs, result);
    };
  }
  // How often each input was named.
  std::map<std::size_t, int> Counts() const {
    std::map<std::size_t, int> counts;
    for (const auto& [inputs, result] : calls)
      for (std::size_t i : inputs) ++counts[i];
    return counts;
  }
};

std::string LookupErrorOf(const HostProbe& probe) {
  return probe.lookupError ? MessageOf(probe.lookupError) : "<none>";
}

TEST(ProbePipelineLookups, EachDistinctTextIsLookedUpOnceAndItsResultGoesToEveryInput) {
  FakeResolver resolver({{"pc1", {192, 0, 2, 1}}, {"pc2", {192, 0, 2, 2}}, {"also-pc1", {192, 0, 2, 1}}});
  ProbePipelineOptions options;
  options.lookup = resolver.Lookup();
  Reported reported;
  options.onResult = reported.Receiver();
  const std::vector<std::string> hosts = {"pc1", "pc2", "pc1", "10.1", "ghost", "pc2", "ghost", "also-pc1"};

  ProbePipeline pipeline;
  const ProbePipelineRun run = pipeline.Resolve(hosts, options);

  EXPECT_FALSE(run.stopped);
  EXPECT_FALSE(run.socketError);
  const std::map<std::string, int> once = {{"pc1", 1}, {"pc2", 1}, {"10.1", 1}, {"ghost", 1}, {"also-pc1", 1}};
  EXPECT_EQ(resolver.Asked(), once);

  struct Expected {
    std::optional<IPv4Bytes> address;
    bool fails;
  };
  const Expected expected[] = {{IPv4Bytes{192, 0, 2, 1}, false}, {IPv4Bytes{192, 0, 2, 2}, false},
                               {IPv4Bytes{192, 0, 2, 1}, false}, {IPv4Bytes{10, 0, 0, 1}, false},
                               {std::nullopt, true},             {IPv4Bytes{192, 0, 2, 2}, false},
                               {std::nullopt, true},             {IPv4Bytes{192, 0, 2, 1}, false}};
  ASSERT_EQ(run.hosts.size(), hosts.size());
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    SCOPED_TRACE(hosts[i]);
    const HostProbe& host = run.hosts[i];
    EXPECT_EQ(host.address, expected[i].address);
    EXPECT_EQ(static_cast<bool>(host.lookupError), expected[i].fails);
    EXPECT_FALSE(host.result) << "Resolve probes nothing";
    if (expected[i].fails) {
      EXPECT_EQ(LookupErrorOf(host), "Socket Error # 11001\r\nHost not found.");
    }
  }
  // Only the failure is reported, once, for both of its inputs.
  ASSERT_EQ(reported.calls.size(), 1u);
  EXPECT_EQ(reported.calls[0].first, (std::vector<std::size_t>{4, 6}));
  EXPECT_EQ(LookupErrorOf(reported.calls[0].second), "Socket Error # 11001\r\nHost not found.");
}

// A name server that never answers: the run ends on a stop while the
// lookup is still inside the "resolver", which is let go only afterwards.
TEST(ProbePipelineLookups, AStopEndsTheRunWithoutWaitingForTheResolver) {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ProbePipelineOptions options;
  options.lookup = [&entered, released](const std::string& host) -> IPv4Bytes {
    if (host == "10.0.0.9") return {10, 0, 0, 9};
    entered.set_value();
    released.wait();
    throw SocketError(kWsaTryAgain);
  };
  Reported reported;
  options.onResult = reported.Receiver();
  std::stop_source stop;
  options.stop = stop.get_token();

  ProbePipeline pipeline;
  auto running = std::async(std::launch::async, [&] { return pipeline.Run({"10.0.0.9", "silent-dns"}, options); });
  entered.get_future().wait();
  stop.request_stop();
  // A hang guard, not a speed goal: a run that waited for the resolver would
  // wait until the release below.
  const bool ended = running.wait_for(60s) == std::future_status::ready;
  release.set_value();
  ASSERT_TRUE(ended) << "the run waited for the resolver";
  const ProbePipelineRun run = running.get();
  EXPECT_TRUE(run.stopped);
  EXPECT_EQ(run.hosts[0].address, (IPv4Bytes{10, 0, 0, 9}));
  EXPECT_FALSE(run.hosts[0].result) << "nothing is probed before every lookup has ended";
  EXPECT_FALSE(run.hosts[1].Known());
  EXPECT_TRUE(reported.calls.empty());
}

TEST(ProbePipelineSendInterval, ShrinksOnlyWhereTheSpreadWouldBeExceeded) {
  struct Case {
    std::chrono::microseconds interval, spread;
    std::size_t targets;
    std::chrono::microseconds expected;
  } const cases[] = {
      {1000us, 0us, 1000, 1000us},        // no spread: kelvano-cli's 1 ms
      {1000us, 250000us, 0, 1000us},      // nothing to send
      {1000us, 250000us, 100, 1000us},    // 100 requests leave within 100 ms anyway
      {1000us, 250000us, 250, 1000us},    // exactly the spread
      {1000us, 250000us, 1000, 250us},    // the window's refresh of 1,000 hosts
      {1000us, 250000us, 65535, 3us},
  };
  for (const Case& c : cases) {
    ProbePipelineOptions options;
    options.sendInterval = c.interval;
    options.sendSpread = c.spread;
    EXPECT_EQ(ProbePipeline::SendInterval(options, c.targets).count(), c.expected.count())
        << c.targets << " targets, spread " << c.spread.count();
  }
}

class ProbePipelineNetns : public testing::Test {
protected:
  void SetUp() override {
    if (auto why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
    client_ = lab_.AddHost("client");
    host_ = lab_.AddHost("host");
    lab_.Link(client_, "198.51.100.1/24", host_, "198.51.100.2/24");
    quiet_ = lab_.AddHost("quiet");
    lab_.Link(client_, "198.18.0.1/24", quiet_, "198.18.0.2/24");
    lab_.Run(quiet_, "sysctl -qw net.ipv4.icmp_echo_ignore_all=1");
  }

  // The echo requests a namespace has received so far (quiet ones count too).
  int EchoRequestsReceived(const std::string& ns) {
    std::istringstream snmp(lab_.Run(ns, "cat /proc/net/snmp"));
    std::string names, values;
    while (std::getline(snmp, names) && std::getline(snmp, values)) {
      if (!names.starts_with("Icmp:")) continue;
      std::istringstream n(names), v(values);
      std::string name, value;
      while (n >> name && v >> value)
        if (name == "InEchos") return std::stoi(value);
    }
    ADD_FAILURE() << "no InEchos in /proc/net/snmp of " << ns;
    return -1;
  }

  void StartResponder(const std::string& mode) {
    const std::string ready = "/tmp/kvt-pipeline-responder-" + std::to_string(getpid()) + "-" + mode;
    std::filesystem::remove(ready);
    lab_.Spawn(quiet_, {TestToolPath("icmp_responder"), mode, ready});
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(std::filesystem::exists(ready)) << "icmp_responder did not start";
    std::filesystem::remove(ready);
  }

  NetnsLab lab_;
  std::string client_, host_, quiet_;
};

TEST_F(ProbePipelineNetns, EachDistinctAddressIsProbedOnceAndEveryInputGetsItsResult) {
  FakeResolver resolver({{"answering", kAnswering}, {"quiet", kQuiet}, {"localhost", kLoopback}});
  ProbePipelineOptions options;
  options.timeoutMs = 500;
  options.lookup = resolver.Lookup();
  Reported reported;
  options.onResult = reported.Receiver();
  // The answering host four ways: its dotted address, twice; a name; and
  // the same address as one hexadecimal number.
  const std::vector<std::string> hosts = {"198.51.100.2", "answering", "0xc6336402", "quiet",
                                          "nowhere",      "localhost", "198.51.100.2"};
  const int answeringBefore = EchoRequestsReceived(host_);
  const int quietBefore = EchoRequestsReceived(quiet_);
  const int clientBefore = EchoRequestsReceived(client_);

  ProbePipelineRun run;
  {
    NetnsScope inside(client_);
    ProbePipeline pipeline;
    run = pipeline.Run(hosts, options);
  }

  EXPECT_EQ(EchoRequestsReceived(host_) - answeringBefore, 1);
  EXPECT_EQ(EchoRequestsReceived(quiet_) - quietBefore, 1);
  EXPECT_EQ(EchoRequestsReceived(client_) - clientBefore, 1) << "localhost";
  for (const auto& [text, times] : resolver.Asked()) EXPECT_EQ(times, 1) << text;

  EXPECT_FALSE(run.stopped);
  EXPECT_FALSE(run.socketError);
  ASSERT_EQ(run.hosts.size(), hosts.size());
  struct Expected {
    std::optional<IPv4Bytes> address;
    std::optional<TReplyOutcome> outcome;  // nothing: the lookup fails
  };
  const Expected expected[] = {{kAnswering, roEcho}, {kAnswering, roEcho}, {kAnswering, roEcho},
                               {kQuiet, roTimedOut}, {std::nullopt, std::nullopt},
                               {kLoopback, roEcho},  {kAnswering, roEcho}};
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    SCOPED_TRACE(hosts[i]);
    const HostProbe& host = run.hosts[i];
    EXPECT_EQ(host.address, expected[i].address);
    ASSERT_EQ(host.result.has_value(), expected[i].outcome.has_value());
    EXPECT_EQ(static_cast<bool>(host.lookupError), !expected[i].outcome.has_value());
    if (host.result) {
      EXPECT_EQ(int(host.result->outcome), int(*expected[i].outcome));
    }
  }
  const SweepResult& answer = *run.hosts[0].result;
  EXPECT_EQ(answer.from, kAnswering);
  EXPECT_EQ(answer.ttl, 64);
  EXPECT_FALSE(answer.error);
  // One request's result, to the byte, for all four inputs that share it.
  for (std::size_t i : {1u, 2u, 6u}) {
    EXPECT_EQ(run.hosts[i].result->roundTripMs, answer.roundTripMs) << hosts[i];
    EXPECT_EQ(run.hosts[i].result->clockRoundTripMs, answer.clockRoundTripMs) << hosts[i];
  }

  // Each input reported exactly once, with its final result; inputs that
  // share one are reported together.
  const std::map<std::size_t, int> once = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}};
  EXPECT_EQ(reported.Counts(), once);
  EXPECT_EQ(reported.calls.size(), 4u);
  for (const auto& [inputs, result] : reported.calls) {
    for (std::size_t i : inputs) {
      EXPECT_EQ(result.address, run.hosts[i].address) << hosts[i];
      EXPECT_EQ(result.lookupError, run.hosts[i].lookupError) << hosts[i];
      ASSERT_EQ(result.result.has_value(), run.hosts[i].result.has_value()) << hosts[i];
      if (result.result) {
        EXPECT_EQ(int(result.result->outcome), int(run.hosts[i].result->outcome)) << hosts[i];
      }
    }
  }
}

// Addresses known already are probed without any lookup, over the socket
// the pipeline kept from its first run.
TEST_F(ProbePipelineNetns, ProbingKnownAddressesAgainAsksNoResolver) {
  FakeResolver resolver({{"answering", kAnswering}});
  ProbePipelineOptions options;
  options.timeoutMs = 500;
  options.lookup = resolver.Lookup();
  const int before = EchoRequestsReceived(host_);
  NetnsScope inside(client_);
  ProbePipeline pipeline;
  const ProbePipelineRun resolved = pipeline.Resolve({"answering", "answering"}, options);
  ASSERT_TRUE(resolved.hosts[0].address);
  for (int round = 0; round < 3; ++round) {
    const ProbePipelineRun run = pipeline.Probe({*resolved.hosts[0].address, *resolved.hosts[1].address}, options);
    ASSERT_TRUE(run.hosts[0].result) << round;
    EXPECT_EQ(int(run.hosts[0].result->outcome), int(roEcho)) << round;
    EXPECT_EQ(int(run.hosts[1].result->outcome), int(roEcho)) << round;
  }
  EXPECT_EQ(resolver.Asked(), (std::map<std::string, int>{{"answering", 1}}));
  EXPECT_EQ(EchoRequestsReceived(host_) - before, 3);
}

TEST_F(ProbePipelineNetns, AStopDuringTheSweepEndsTheRunWithTheResultsSoFar) {
  ProbePipelineOptions options;
  options.timeoutMs = 60000;  // only the stop can end this run early
  std::stop_source stop;
  options.stop = stop.get_token();
  int reported = 0;
  options.onResult = [&](const std::vector<std::size_t>&, const HostProbe&) {
    ++reported;
    stop.request_stop();  // after the first answer
  };
  NetnsScope inside(client_);
  ProbePipeline pipeline;
  const ProbePipelineRun run = pipeline.Run({"198.51.100.2", "198.18.0.2"}, options);
  EXPECT_TRUE(run.stopped);
  EXPECT_EQ(reported, 1);
  ASSERT_TRUE(run.hosts[0].result);
  EXPECT_EQ(int(run.hosts[0].result->outcome), int(roEcho));
  EXPECT_FALSE(run.hosts[1].result) << "the quiet host's time-out was never reached";
}

// A redirect about the request fails its host only where the window asks
// for it.
TEST_F(ProbePipelineNetns, ARedirectFailsItsHostOnlyWhereAskedFor) {
  StartResponder("redirect");
  for (bool otherErrorsFail : {false, true}) {
    SCOPED_TRACE(otherErrorsFail ? "the window" : "kelvano-cli");
    ProbePipelineOptions options;
    options.timeoutMs = 300;
    options.otherErrorsFail = otherErrorsFail;
    NetnsScope inside(client_);
    ProbePipeline pipeline;
    const ProbePipelineRun run = pipeline.Run({"198.18.0.2", "198.51.100.2"}, options);
    ASSERT_TRUE(run.hosts[0].result && run.hosts[1].result);
    EXPECT_EQ(int(run.hosts[0].result->outcome), int(otherErrorsFail ? roError : roTimedOut));
    EXPECT_EQ(run.hosts[0].result->error, otherErrorsFail ? ErrorCode{Fault::NonEchoAnswer} : ErrorCode{});
    EXPECT_EQ(int(run.hosts[1].result->outcome), int(roEcho));
  }
}

// TCP checks beside the echo request. The quiet host ignores echo requests
// on its three addresses but serves port 22 (a listening socket this test
// makes in its namespace) and refuses 3389 with a reset; what is routed
// past it is dropped there in silence; past the answering host,
// 203.0.113.0/24 is unreachable by its word.
TEST_F(ProbePipelineNetns, TcpChecksFindHostsThatIgnoreEchoRequests) {
  lab_.Run(quiet_, "dev=$(ip -o -4 addr show to 198.18.0.2 | awk '{print $2}') && "
                   "ip addr add 198.18.0.3/24 dev $dev && ip addr add 198.18.0.4/24 dev $dev");
  lab_.Run(client_, "ip route add 198.18.5.0/24 via 198.18.0.2 && ip route add 203.0.113.0/24 via 198.51.100.2");
  lab_.Run(host_, "sysctl -qw net.ipv4.ip_forward=1 && ip route add unreachable 203.0.113.0/24");
  Descriptor served;
  {
    NetnsScope inside(quiet_);
    served.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in any = Ipv4SocketAddress({0, 0, 0, 0}, 22);
    ASSERT_EQ(bind(served.Get(), reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(listen(served.Get(), 16), 0);
  }
  const CheckPlan both22{Check::Icmp(), Check::Tcp(22)};
  struct Row {
    const char* host;
    CheckPlan plan;
    Reach reach;
    Check by;
    IPv4Bytes from;  // of an answer, or of the router's word
  } const rows[] = {
      {"198.18.0.2", both22, Reach::Answered, Check::Tcp(22), kQuiet},  // accepted
      {"198.18.0.3", {Check::Icmp(), Check::Tcp(3389)}, Reach::Answered, Check::Tcp(3389), {198, 18, 0, 3}},  // refused
      {"198.18.0.4", {Check::Icmp()}, Reach::TimedOut, Check::Icmp(), {}},
      {"198.18.5.9", both22, Reach::TimedOut, Check::Icmp(), {}},  // silent on both: the first of the plan
      {"203.0.113.9", {Check::Tcp(22)}, Reach::Unreachable, Check::Tcp(22), kAnswering},
      {"198.51.100.2", {Check::Icmp()}, Reach::Answered, Check::Icmp(), kAnswering},
  };
  std::map<IPv4Bytes, CheckPlan> plans;
  std::vector<std::string> hosts;
  for (const Row& row : rows) {
    plans[*ParseIPv4Literal(row.host)] = row.plan;
    hosts.push_back(row.host);
  }
  ProbePipelineOptions options;
  options.timeoutMs = 500;
  options.checksFor = [&plans](const IPv4Bytes& address) { return plans.at(address); };
  Reported reported;
  options.onResult = reported.Receiver();
  ProbePipelineRun run;
  {
    NetnsScope inside(client_);
    ProbePipeline pipeline;
    run = pipeline.Run(hosts, options);
  }
  ASSERT_EQ(run.hosts.size(), std::size(rows));
  EXPECT_EQ(reported.calls.size(), std::size(rows)) << "one report per address";
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.host);
    const auto outcome = OutcomeOf(run.hosts[i]);
    EXPECT_EQ(outcome.reach, row.reach);
    EXPECT_EQ(outcome.by, row.by);
    EXPECT_FALSE(outcome.error);
    if (row.reach == Reach::Answered || row.reach == Reach::Unreachable) {
      EXPECT_EQ(run.hosts[i].result->from, row.from);
    }
    if (row.reach == Reach::Answered) {
      EXPECT_LT(outcome.ms, 500u);
    }
  }
}

}  // namespace
