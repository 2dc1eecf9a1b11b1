// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TCP connects as a check that a host is up, many at once: non-blocking
// connects settled in one poll loop, the echo round's when the same probe
// sends echo requests too (TcpConnects is its RoundCompanion), or its own
// (Run). No privilege is needed, and no thread per connect.
//
// A connect answers when it is accepted or refused with a reset: either
// proves that the host is up. It is closed at once, with a reset rather
// than an orderly close (SO_LINGER 0), so a server sees no more than a
// dropped connection. An ICMP error about the connect says something else:
// from a router (host or network unreachable, prohibited) the connect ends
// unreachable, and TTL expired for a time exceeded, as an echo request's
// would; a port unreachable from the host itself (a firewall on it that
// rejects) is the host's answer. The error queue (IP_RECVERR) tells which
// address sent it.
//
// Connects start in slots `interval` apart, the first at once, all of one
// slot together (the ports of one host); each waits timeoutMs from its own
// start and keeps the time-out result when nothing came by then (what has
// come by then counts, so even a timeout of 0 takes a connect that has
// completed). A connect that cannot start (no route, a broadcast address)
// settles with roError at once.
//
// Descriptors: a run needing more sockets than the soft RLIMIT_NOFILE
// leaves room for raises it towards the hard limit; past what even that
// allows, connects wait for earlier ones to close.

#include "net/base/descriptor.h"
#include "net/base/program_defaults.h"
#include "net/probe/echo_round.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct TcpTarget {
  IPv4Bytes address{};
  std::uint16_t port = 0;
  std::size_t slot = 0;  // when it starts: slot × interval after the first
};

struct TcpConnectSettings {
  int timeoutMs = kEchoTimeoutMs;            // per connect, counted from its own start
  std::chrono::microseconds interval{1000};  // between two slots
  // Called once for each target with its index and result as soon as it
  // is settled, from the thread that runs the connects: at its answer, or
  // with the time-out result once its time is up.
  std::function<void(std::size_t, const SweepResult&)> onResult;
  // Asked by Run() between waits, at least every few milliseconds; true
  // ends it at once.
  std::function<bool()> stopRequested;
  // At most this many sockets at once; 0: as many as the descriptor limit
  // leaves room for (tests give a small number).
  std::size_t maxOpen = 0;
};

class TcpConnects final : public RoundCompanion {
public:
  // `targets` in the order of their slots; they and `settings` must outlive
  // the object.
  TcpConnects(std::span<const TcpTarget> targets, const TcpConnectSettings& settings);
  ~TcpConnects() override;  // closes what is still open
  TcpConnects(const TcpConnects&) = delete;
  TcpConnects& operator=(const TcpConnects&) = delete;

  Clock::time_point Prepare(Clock::time_point now, std::vector<pollfd>& fds) override;
  void Handle(std::span<const pollfd> fds) override;
  bool Done() const override;

  // Serves the connects with a poll loop of its own until they are done,
  // or stopRequested says so.
  void Run();
  bool Stopped() const { return stopped_; }

  // One per target: roEcho for an answer (from: the target), roTimedOut
  // without one, roUnreachable or roTtlExpired (from: the router),
  // roError (error: why) for a connect that could not start.
  const std::vector<SweepResult>& Results() const { return results_; }

private:
  struct Open {
    std::size_t index = 0;
    Descriptor socket;
    Clock::time_point startedAt;
    Clock::time_point deadline;
    std::uint32_t startClock = 0;  // MillisecondClock() at the start
  };

  void StartDue(Clock::time_point now);
  // False when the connect must wait for a descriptor.
  bool Start(std::size_t index);
  // An answer to `open`, now.
  static SweepResult Answer(const Open& open, const IPv4Bytes& from);
  void Complete(Open& open);
  void Settle(std::size_t index, SweepResult result);
  void CloseExpired(Clock::time_point now);

  std::span<const TcpTarget> targets_;
  const TcpConnectSettings& settings_;
  std::vector<SweepResult> results_;
  std::vector<Open> open_;  // in the order they started, so by deadline
  std::vector<std::size_t> polled_;  // the open_ position of each descriptor Prepare gave
  std::size_t nextToStart_ = 0;
  std::size_t maxOpen_ = 0;
  bool started_ = false;
  Clock::time_point start_;
  bool stopped_ = false;
};
