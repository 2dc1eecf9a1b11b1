// SPDX-License-Identifier: GPL-3.0-or-later
// TCP connects as a check that a host is up, over this machine's loopback:
// a listening port accepts, a port bound by nobody listening refuses with a
// reset, and a listening port whose queue of connections is full drops the
// handshake, so nothing comes back in time. Then the same through the probe
// pipeline, which needs no ICMP socket for them. Hosts past a router and
// hosts that ignore echo requests are in probe_pipeline_test.cpp.
#include "net/probe/probe_check.h"
#include "net/probe/probe_pipeline.h"
#include "net/probe/tcp_connects.h"

#include "net/base/descriptor.h"
#include "net/base/posix_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

const IPv4Bytes kLoopback{127, 0, 0, 1};

// A TCP port on a loopback address: listening, full (listening, with its
// one queue place taken by a connection nobody accepts) or closed (bound,
// so that nobody else takes it, but not listening).
class Port {
public:
  enum class Kind { Listening, Full, Closed };

  explicit Port(Kind kind, IPv4Bytes address = kLoopback) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int fd = socket_.Get();
    EXPECT_GE(fd, 0);
    sockaddr_in bound = Ipv4SocketAddress(address, 0);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound), 0) << std::strerror(errno);
    socklen_t size = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    number_ = ntohs(bound.sin_port);
    if (kind == Kind::Closed) return;
    EXPECT_EQ(listen(fd, kind == Kind::Full ? 0 : 16), 0) << std::strerror(errno);
    if (kind == Kind::Listening) return;
    // A backlog of 0 holds one connection: with it taken, the next
    // handshake is dropped.
    filler_ = Descriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in to = Ipv4SocketAddress(address, number_);
    EXPECT_EQ(connect(filler_.Get(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0) << std::strerror(errno);
  }

  std::uint16_t Number() const { return number_; }
  int Fd() const { return socket_.Get(); }

private:
  Descriptor socket_;
  Descriptor filler_;
  std::uint16_t number_ = 0;
};

struct Settled {
  std::map<std::size_t, SweepResult> results;
  std::function<void(std::size_t, const SweepResult&)> Receiver() {
    return [this](std::size_t index, const SweepResult& result) {
      EXPECT_FALSE(results.contains(index)) << "target " << index << " reported twice";
      results[index] = result;
    };
  }
};

TEST(TcpConnects, AcceptedAndRefusedConnectsAnswerAndADroppedHandshakeTimesOut) {
  const Port listening(Port::Kind::Listening), closed(Port::Kind::Closed), full(Port::Kind::Full);
  const std::vector<TcpTarget> targets = {
      {kLoopback, listening.Number(), 0}, {kLoopback, closed.Number(), 1}, {kLoopback, full.Number(), 2}};
  Settled settled;
  TcpConnectSettings settings;
  settings.timeoutMs = 300;
  settings.onResult = settled.Receiver();
  TcpConnects connects(targets, settings);
  connects.Run();

  ASSERT_TRUE(connects.Done());
  EXPECT_FALSE(connects.Stopped());
  const std::vector<SweepResult>& results = connects.Results();
  ASSERT_EQ(results.size(), 3u);
  for (std::size_t i : {0u, 1u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(int(results[i].outcome), int(roEcho));
    EXPECT_EQ(results[i].from, kLoopback);
    EXPECT_FALSE(results[i].error);
    EXPECT_LT(results[i].roundTripMs, 300.0);
  }
  EXPECT_EQ(int(results[2].outcome), int(roTimedOut));
  EXPECT_FALSE(results[2].error);
  // Reported as each answered, the one left unanswered when its time was
  // up, each once.
  ASSERT_EQ(settled.results.size(), 3u);
  for (std::size_t i = 0; i < results.size(); ++i)
    EXPECT_EQ(int(settled.results[i].outcome), int(results[i].outcome)) << i;

  // The accepted connection was closed at once with a reset, not an
  // orderly close: the server's end of it says so on its first read.
  const Descriptor served(accept4(listening.Fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  ASSERT_GE(served.Get(), 0) << std::strerror(errno);
  char byte = 0;
  EXPECT_EQ(recv(served.Get(), &byte, 1, 0), -1);
  EXPECT_EQ(errno, ECONNRESET);
}

// Past what the descriptors allow, connects wait for earlier ones to end:
// with room for two, the two dropped handshakes hold both places until
// their time is up, and the two behind them are still made and answered.
TEST(TcpConnects, ConnectsBeyondTheOpenLimitWaitForAPlaceAndAreStillMade) {
  const Port listening(Port::Kind::Listening), closed(Port::Kind::Closed), full(Port::Kind::Full);
  const std::vector<TcpTarget> targets = {{kLoopback, full.Number(), 0},
                                          {kLoopback, full.Number(), 0},
                                          {kLoopback, listening.Number(), 1},
                                          {kLoopback, closed.Number(), 1}};
  TcpConnectSettings settings;
  settings.timeoutMs = 200;
  settings.maxOpen = 2;
  TcpConnects connects(targets, settings);
  connects.Run();

  const std::vector<SweepResult>& results = connects.Results();
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(int(results[0].outcome), int(roTimedOut));
  EXPECT_EQ(int(results[1].outcome), int(roTimedOut));
  EXPECT_EQ(int(results[2].outcome), int(roEcho));
  EXPECT_EQ(int(results[3].outcome), int(roEcho));
}

TEST(TcpConnects, AStopEndsTheRunWithoutWaitingForTheUnanswered) {
  const Port listening(Port::Kind::Listening), full(Port::Kind::Full);
  const std::vector<TcpTarget> targets = {{kLoopback, listening.Number(), 0}, {kLoopback, full.Number(), 0}};
  bool answered = false;
  TcpConnectSettings settings;
  settings.timeoutMs = 60000;  // never reached: the stop comes first
  settings.onResult = [&](std::size_t, const SweepResult&) { answered = true; };
  settings.stopRequested = [&] { return answered; };
  TcpConnects connects(targets, settings);
  connects.Run();

  EXPECT_TRUE(connects.Stopped());
  EXPECT_EQ(int(connects.Results()[0].outcome), int(roEcho));
  EXPECT_EQ(int(connects.Results()[1].outcome), int(roTimedOut));
}

TEST(Check, WordsAreReadAndWrittenAsTheNetworksFileAndTheJsonHaveThem) {
  struct Case {
    std::string word;
    std::optional<Check> check;
  } const cases[] = {
      {"icmp", Check::Icmp()},         {"tcp:22", Check::Tcp(22)},   {"tcp:1", Check::Tcp(1)},
      {"tcp:65535", Check::Tcp(65535)}, {"tcp:0", std::nullopt},      {"tcp:65536", std::nullopt},
      {"tcp:022", std::nullopt},        {"tcp:+22", std::nullopt},    {"tcp:-1", std::nullopt},
      {"tcp: 22", std::nullopt},        {"tcp:22 ", std::nullopt},    {"tcp:", std::nullopt},
      {"tcp:999999", std::nullopt},     {"TCP:22", std::nullopt},     {"ICMP", std::nullopt},
      {"udp:53", std::nullopt},         {"tcp22", std::nullopt},      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const std::optional<Check> parsed = ParseCheck(c.word);
    EXPECT_EQ(parsed, c.check);
    if (parsed) {
      EXPECT_EQ(CheckText(*parsed), c.word);
    }
  }
  EXPECT_EQ(DistinctChecks({}), (CheckPlan{Check::Icmp()}));
  EXPECT_EQ(DistinctChecks({Check::Tcp(22), Check::Icmp(), Check::Tcp(22), Check::Tcp(3389), Check::Icmp()}),
            (CheckPlan{Check::Tcp(22), Check::Icmp(), Check::Tcp(3389)}));
}

// Addresses with TCP checks alone: answered by the check that answered,
// unanswered by the first of those that stayed silent, each reported once,
// with no ICMP socket asked for.
TEST(ProbePipelineTcp, EachAddressIsAnsweredByTheCheckThatAnswered) {
  const IPv4Bytes second{127, 0, 0, 2}, third{127, 0, 0, 3};
  const Port full1(Port::Kind::Full), listening1(Port::Kind::Listening);
  const Port full2(Port::Kind::Full, second), closed3(Port::Kind::Closed, third);
  const std::map<IPv4Bytes, CheckPlan> plans = {
      {kLoopback, {Check::Tcp(full1.Number()), Check::Tcp(listening1.Number())}},
      {second, {Check::Tcp(full2.Number())}},
      {third, {Check::Tcp(closed3.Number()), Check::Tcp(closed3.Number())}},
  };
  ProbePipelineOptions options;
  options.timeoutMs = 300;
  options.checksFor = [&plans](const IPv4Bytes& address) { return plans.at(address); };
  std::map<std::size_t, int> reported;
  options.onResult = [&](const std::vector<std::size_t>& inputs, const HostProbe&) {
    for (std::size_t i : inputs) ++reported[i];
  };
  ProbePipeline pipeline;
  const ProbePipelineRun run = pipeline.Probe({kLoopback, second, third, kLoopback}, options);

  EXPECT_FALSE(run.stopped);
  EXPECT_FALSE(run.socketError);
  ASSERT_EQ(run.hosts.size(), 4u);
  struct Expected {
    Reach reach;
    Check by;
  } const expected[] = {{Reach::Answered, Check::Tcp(listening1.Number())},
                        {Reach::TimedOut, Check::Tcp(full2.Number())},
                        {Reach::Answered, Check::Tcp(closed3.Number())},
                        {Reach::Answered, Check::Tcp(listening1.Number())}};
  for (std::size_t i = 0; i < run.hosts.size(); ++i) {
    SCOPED_TRACE(i);
    const ProbeOutcome outcome = OutcomeOf(run.hosts[i]);
    EXPECT_EQ(outcome.reach, expected[i].reach);
    EXPECT_EQ(outcome.by, expected[i].by);
    EXPECT_EQ(reported[i], 1);
  }
}

}  // namespace
