// SPDX-License-Identifier: GPL-3.0-or-later
// The probe against test hosts in network namespaces, run through the
// kelvano_ping tool inside the client's namespace, once for each way to an
// ICMP socket: as root (raw socket); as an unprivileged user without
// CAP_NET_RAW, whom the client namespace's net.ipv4.ping_group_range lets use
// the ICMP datagram socket; and as such a user where the range allows nobody
// ("1 0"), through a copy of kelvano-ping-helper that carries the capability.
// All three give the same results.
//
//   client 198.51.100.1 --- 198.51.100.2  answering host
//          198.18.0.1   --- 198.18.0.2    quiet host (ignores echo requests;
//                                         a crafted responder may run there)
//          203.0.113.1  --- 203.0.113.254 router without a route onward;
//                                         the client's default route

#include "net/base/errors.h"
#include "support/netns_lab.h"
#include "support/ping_helper_copy.h"
#include "support/unprivileged_user.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using Fields = std::map<std::string, std::string>;

enum class Caller { Root, Unprivileged, ThroughHelper };


// What kelvano_ping printed: one Fields per completed probe, and the rest
// (Error, Code, NextSequence, OpenSockets) in `summary`.
struct PingRun {
  int exitCode = -1;
  std::string output;
  std::vector<Fields> probes;
  Fields summary;
};

std::string Get(const Fields& fields, const std::string& key) {
  const auto found = fields.find(key);
  return found == fields.end() ? "<missing>" : found->second;
}

PingRun Parse(const NetnsLab::Result& result) {
  PingRun run{result.exitCode, result.output, {}, {}};
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("Error=")) {
      run.summary["Error"] = line.substr(6);
      continue;
    }
    Fields fields;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      const auto equals = word.find('=');
      if (equals != std::string::npos) fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    if (fields.contains("Outcome"))
      run.probes.push_back(fields);
    else
      run.summary.insert(fields.begin(), fields.end());
  }
  return run;
}

class EchoProbeNetns : public ::testing::TestWithParam<Caller> {
protected:
  void SetUp() override {
    if (auto why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
    client_ = lab_.AddHost("client");
    if (GetParam() == Caller::ThroughHelper) {
      helper_ = std::make_unique<PingHelperCopy>();
      if (helper_->MustFail()) FAIL() << helper_->SkipReason();
      if (!helper_->SkipReason().empty()) GTEST_SKIP() << helper_->SkipReason();
    }
    if (GetParam() != Caller::Root) {
      lab_.Run(client_, GetParam() == Caller::Unprivileged ? "sysctl -qw net.ipv4.ping_group_range='0 2147483647'"
                                                            : "sysctl -qw net.ipv4.ping_group_range='1 0'");
      // Started without arguments the tool only prints its usage. An access
      // check such as `test -x` would be wrong here: setpriv execs the tool
      // before its capabilities are gone, so a build folder only root may
      // enter still works.
      std::vector<std::string> check = AsUserWithoutCapabilities();
      check.push_back(TestToolPath("kelvano_ping"));
      const int started = lab_.Exec(client_, check, 20).exitCode;
      if (started == 126 || started == 127 || started == -1)
        GTEST_SKIP() << "setpriv is missing, or user 65534 may not run " << TestToolPath("kelvano_ping");
    }
  }

  PingRun Ping(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv;
    if (GetParam() == Caller::Unprivileged) argv = AsUserWithoutCapabilities();
    if (GetParam() == Caller::ThroughHelper) argv = AsOrdinaryUser();
    argv.push_back(TestToolPath("kelvano_ping"));
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (GetParam() == Caller::ThroughHelper) argv.push_back("--helper=" + helper_->Path());
    return Parse(lab_.Exec(client_, argv, 30));
  }

  // The sockets the tool holds at its end when `probeSockets` of the probe's
  // own are open: through the helper, each is a session of two channels,
  // and the channel to the helper itself stays for the life of the process.
  std::string OpenSockets(int probeSockets) const {
    if (GetParam() != Caller::ThroughHelper) return std::to_string(probeSockets);
    return std::to_string(1 + 2 * probeSockets);
  }

  PingRun PingOnce(const std::string& host, int timeoutMs = 2000) {
    return Ping({host, "--timeout=" + std::to_string(timeoutMs)});
  }

  void AddAnsweringHost() {
    const auto host = lab_.AddHost("host");
    lab_.Link(client_, "198.51.100.1/24", host, "198.51.100.2/24");
  }

  std::string AddQuietHost() {
    const auto host = lab_.AddHost("quiet");
    lab_.Link(client_, "198.18.0.1/24", host, "198.18.0.2/24");
    lab_.Run(host, "sysctl -qw net.ipv4.icmp_echo_ignore_all=1");
    return host;
  }

  void AddRouterWithoutRoutes() {
    const auto router = lab_.AddHost("router");
    lab_.Link(client_, "203.0.113.1/24", router, "203.0.113.254/24");
    lab_.Run(router, "sysctl -qw net.ipv4.ip_forward=1");
    lab_.Run(client_, "ip route add default via 203.0.113.254");
  }

  // Starts the crafted responder on the quiet host and waits until it listens.
  void StartResponder(const std::string& host, const std::string& mode) {
    const std::string ready = "/tmp/kvt-responder-" + std::to_string(getpid()) + "-" + mode;
    std::filesystem::remove(ready);
    lab_.Spawn(host, {TestToolPath("icmp_responder"), mode, ready});
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(ready)) << "icmp_responder did not start";
    std::filesystem::remove(ready);
  }

  NetnsLab lab_;
  std::string client_;
  std::unique_ptr<PingHelperCopy> helper_;
};

TEST_P(EchoProbeNetns, LoopbackAnswers) {
  const PingRun run = PingOnce("127.0.0.1");
  ASSERT_EQ(run.probes.size(), 1u) << run.output;
  const Fields& probe = run.probes[0];
  EXPECT_EQ(probe.at("Outcome"), "roEcho");
  EXPECT_EQ(probe.at("SourceAddress"), "127.0.0.1");
  EXPECT_EQ(probe.at("SequenceNumber"), "3489");
  EXPECT_EQ(probe.at("ByteCount"), "72");
  // A raw socket, the helper's too, meets our own request (type 8) before
  // the reply.
  EXPECT_EQ(probe.at("IcmpType"), GetParam() == Caller::Unprivileged ? "0" : "8");
}

TEST_P(EchoProbeNetns, AnsweringHostGivesEchoReplies) {
  AddAnsweringHost();
  const PingRun run = Ping({"198.51.100.2", "--timeout=2000", "--count=2"});
  ASSERT_EQ(run.probes.size(), 2u) << run.output;
  for (std::size_t i = 0; i < 2; ++i) {
    const Fields& probe = run.probes[i];
    EXPECT_EQ(probe.at("Outcome"), "roEcho");
    EXPECT_EQ(probe.at("IcmpType"), "0");
    EXPECT_EQ(probe.at("ByteCount"), "72");
    EXPECT_EQ(probe.at("SourceAddress"), "198.51.100.2");
    EXPECT_EQ(probe.at("SequenceNumber"), std::to_string(3489 + i));
    EXPECT_EQ(probe.at("Ttl"), "64");
  }
  EXPECT_EQ(run.summary.at("OpenSockets"), OpenSockets(0));
}

TEST_P(EchoProbeNetns, SilentHostTimesOut) {
  AddQuietHost();
  const PingRun run = PingOnce("198.18.0.2", 300);
  ASSERT_EQ(run.probes.size(), 1u) << run.output;
  const Fields& probe = run.probes[0];
  EXPECT_EQ(probe.at("Outcome"), "roTimedOut");
  EXPECT_EQ(probe.at("SourceAddress"), "0.0.0.0");
  EXPECT_EQ(probe.at("ByteCount"), "0");
  EXPECT_EQ(probe.at("IcmpType"), "0");
  EXPECT_EQ(probe.at("Ttl"), "0");
  EXPECT_EQ(probe.at("SequenceNumber"), "3489");
  // The wait never ends before its deadline (no upper bound is asserted).
  EXPECT_GE(std::stoul(probe.at("RoundTripMs")), 300u);

  const PingRun immediate = PingOnce("198.18.0.2", 0);
  ASSERT_EQ(immediate.probes.size(), 1u) << immediate.output;
  EXPECT_EQ(immediate.probes[0].at("Outcome"), "roTimedOut");
}

TEST_P(EchoProbeNetns, RouterReportsUnreachable) {
  AddRouterWithoutRoutes();
  const PingRun run = PingOnce("198.19.0.5");
  ASSERT_EQ(run.probes.size(), 1u) << run.output;
  const Fields& probe = run.probes[0];
  EXPECT_EQ(probe.at("Outcome"), "roUnreachable");
  EXPECT_EQ(probe.at("IcmpType"), "3");
  EXPECT_EQ(probe.at("SourceAddress"), "203.0.113.254");
  EXPECT_EQ(probe.at("SequenceNumber"), "3489");
  EXPECT_EQ(probe.at("Ttl"), "64");
}

// Decoys first (another sequence number, another identifier, another
// sender, with time-to-live 61 to 63), then the right reply with 64.
TEST_P(EchoProbeNetns, RepliesThatAreNotOursArePassedOver) {
  StartResponder(AddQuietHost(), "crowd");
  const PingRun run = PingOnce("198.18.0.2");
  ASSERT_EQ(run.probes.size(), 1u) << run.output;
  const Fields& probe = run.probes[0];
  EXPECT_EQ(probe.at("Outcome"), "roEcho");
  EXPECT_EQ(probe.at("IcmpType"), "0");
  EXPECT_EQ(probe.at("Ttl"), "64");
  EXPECT_EQ(probe.at("ByteCount"), "72");
  EXPECT_EQ(probe.at("SourceAddress"), "198.18.0.2");
  EXPECT_EQ(probe.at("SequenceNumber"), "3489");
}

TEST_P(EchoProbeNetns, TimeExceededQuotingTheRequest) {
  StartResponder(AddQuietHost(), "ttl");
  const PingRun run = PingOnce("198.18.0.2");
  ASSERT_EQ(run.probes.size(), 1u) << run.output;
  EXPECT_EQ(run.probes[0].at("Outcome"), "roTtlExpired");
  EXPECT_EQ(run.probes[0].at("IcmpType"), "11");
  EXPECT_EQ(run.probes[0].at("SourceAddress"), "198.18.0.2");
  EXPECT_EQ(run.probes[0].at("SequenceNumber"), "3489");
}

// A redirect about someone else's request is passed over; one about ours
// fails the probe, which keeps its sequence number and its socket.
TEST_P(EchoProbeNetns, RedirectQuotingTheRequestFails) {
  StartResponder(AddQuietHost(), "redirect");
  const PingRun run = PingOnce("198.18.0.2");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(run.probes.empty()) << run.output;
  EXPECT_EQ(Get(run.summary, "Error"), "Non-echo type response received");
  EXPECT_EQ(Get(run.summary, "NextSequence"), "3489");
  EXPECT_EQ(Get(run.summary, "OpenSockets"), OpenSockets(1));
}

// Without any route the send fails at once, on every kind of socket, and
// the probe keeps its sequence number and its socket.
TEST_P(EchoProbeNetns, ASendWithoutARouteFails) {
  const PingRun run = PingOnce("198.19.0.5");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(run.probes.empty()) << run.output;
  EXPECT_EQ(Get(run.summary, "Error"), "Socket Error # 10051\\r\\nNetwork is unreachable.");
  EXPECT_EQ(Get(run.summary, "Code"), "10051");
  EXPECT_EQ(Get(run.summary, "NextSequence"), "3489");
  EXPECT_EQ(Get(run.summary, "OpenSockets"), OpenSockets(1));
}

TEST_P(EchoProbeNetns, UnknownHostNameFailsBeforeAnySocket) {
  const PingRun run = PingOnce("no-such-host.invalid");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(Get(run.summary, "Error"), "Socket Error # 11001\\r\\nHost not found.");
  EXPECT_EQ(Get(run.summary, "Code"), "11001");
  EXPECT_EQ(Get(run.summary, "NextSequence"), "3489");
  EXPECT_EQ(Get(run.summary, "OpenSockets"), "0");
}

// The pipeline the window and kelvano-cli probe through, against every kind
// of answer at once: one run over a table of hosts, each behind its own
// link, the crafted ones answered by the responder.
TEST_P(EchoProbeNetns, ThePipelineTakesEveryKindOfAnswerForItsOwnHost) {
  struct Row {
    const char* what;
    const char* host;
    const char* responder;  // mode of the crafted responder there, if any
    const char* reach;
    int fault;  // Fault, as a number
    int code;
  };
  const Row rows[] = {
      {"an answering host", "198.51.100.2", nullptr, "Answered", 0, 0},
      {"a silent host", "198.18.0.2", nullptr, "TimedOut", 0, 0},
      {"a router without a route", "198.19.0.5", nullptr, "Unreachable", 0, 0},
      {"decoys, then the answer", "198.18.1.2", "crowd", "Answered", 0, 0},
      {"a time-exceeded message", "198.18.2.2", "ttl", "TtlExpired", 0, 0},
      {"a redirect about the request", "198.18.3.2", "redirect", "Failed", static_cast<int>(Fault::NonEchoAnswer), 0},
      {"a name nobody knows", "no-such-host.invalid", nullptr, "NotFound", static_cast<int>(Fault::Socket),
       kWsaHostNotFound},
  };
  AddAnsweringHost();
  AddQuietHost();
  AddRouterWithoutRoutes();
  for (int net = 1; net <= 3; ++net) {
    const auto host = lab_.AddHost("crafted" + std::to_string(net));
    const std::string prefix = "198.18." + std::to_string(net) + ".";
    lab_.Link(client_, prefix + "1/24", host, prefix + "2/24");
    lab_.Run(host, "sysctl -qw net.ipv4.icmp_echo_ignore_all=1");
    StartResponder(host, rows[2 + net].responder);
  }

  std::vector<std::string> arguments{"--pipeline", "--timeout=2000"};
  for (const Row& row : rows) arguments.emplace_back(row.host);
  std::vector<std::string> argv;
  if (GetParam() == Caller::Unprivileged) argv = AsUserWithoutCapabilities();
  if (GetParam() == Caller::ThroughHelper) argv = AsOrdinaryUser();
  argv.push_back(TestToolPath("kelvano_ping"));
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  if (GetParam() == Caller::ThroughHelper) argv.push_back("--helper=" + helper_->Path());
  const NetnsLab::Result result = lab_.Exec(client_, argv, 30);
  ASSERT_EQ(result.exitCode, 0) << result.output;

  std::map<std::string, Fields> byHost;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    Fields fields;
    std::istringstream words(line);
    for (std::string word; words >> word;)
      if (const auto equals = word.find('='); equals != std::string::npos)
        fields[word.substr(0, equals)] = word.substr(equals + 1);
    if (fields.contains("Host")) byHost[fields["Host"]] = fields;
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(byHost.contains(row.host)) << result.output;
    const Fields& got = byHost[row.host];
    EXPECT_EQ(Get(got, "Reach"), row.reach);
    EXPECT_EQ(Get(got, "Fault"), std::to_string(row.fault));
    EXPECT_EQ(Get(got, "Code"), std::to_string(row.code));
  }
}

INSTANTIATE_TEST_SUITE_P(Callers, EchoProbeNetns,
                         ::testing::Values(Caller::Root, Caller::Unprivileged, Caller::ThroughHelper),
                         [](const auto& info) {
                           switch (info.param) {
                             case Caller::Root: return "RawSocket";
                             case Caller::Unprivileged: return "DatagramSocket";
                             case Caller::ThroughHelper: return "Helper";
                           }
                           return "?";
                         });

TEST(EchoProbeNetnsUnprivileged, NoSocketAllowedFailsToAllocate) {
  if (auto why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  NetnsLab lab;
  const auto client = lab.AddHost("client");
  lab.Run(client, "sysctl -qw net.ipv4.ping_group_range='1 0'");
  std::vector<std::string> argv = AsUserWithoutCapabilities();
  argv.insert(argv.end(), {TestToolPath("kelvano_ping"), "127.0.0.1", "--timeout=1000"});
  const PingRun run = Parse(lab.Exec(client, argv, 30));
  if (run.exitCode == 126 || run.exitCode == 127 || run.exitCode == -1)
    GTEST_SKIP() << "user 65534 cannot run the tool: " << run.output;
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(Get(run.summary, "Error"), "Cannot allocate socket.");
  EXPECT_EQ(Get(run.summary, "NextSequence"), "3489");
  EXPECT_EQ(Get(run.summary, "OpenSockets"), "0");
}

}  // namespace
