// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Probing hosts once a second until each reaches what it is watched for
// (up, or down), or its time is up: how `kelvano-cli wake --wait` waits for
// woken computers and how the window watches its entries.
//
// The caller keeps the time: it runs a round when one is due (NextRound())
// and sleeps in between as it likes, so a command can simply sleep and the
// window's worker can take other work meanwhile. Each round probes every
// watched address once (one request per distinct address), each request
// waiting at most a second, and never beyond the last watch's time.

#include "net/probe/probe_outcome.h"
#include "net/probe/probe_pipeline.h"

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <vector>

class ProbeUntil {
public:
  using Clock = std::chrono::steady_clock;
  using Id = std::uint64_t;

  struct Watch {
    Id id = 0;
    IPv4Bytes address{};
    Clock::time_point deadline;
    WatchTarget target = WatchTarget::Up;
  };

  struct Reaching {
    Id id = 0;
    ProbeOutcome outcome;
    SentAt sentAt;
  };

  struct Round {
    std::vector<Reaching> reached;  // in the order of the watches
    std::vector<Id> expired;        // time up before this round
    // No ICMP socket could be had: the watches that had nothing but the
    // echo request to go by have ended (in `ended`); those with a TCP check
    // go on.
    ErrorCode noSocket;
    std::vector<Id> ended;
    bool stopped = false;
  };

  // Starts watching; a watch with an id watched already replaces it.
  void Add(const Watch& watch);
  void Drop(Id id);
  bool Empty() const { return watches_.empty(); }
  std::size_t Size() const { return watches_.size(); }

  // When the next round is due: at once at first, then a second after the
  // start of the last round, so a host is never asked twice within a
  // second (a watch added meanwhile joins that round).
  Clock::time_point NextRound() const { return nextRound_; }

  // One round at `now`: the watches past their time end, the others are
  // probed once through `engine` and end when they reach their target.
  // `options` are the engine's (timeout and stop are set here).
  Round RunRound(ProbeEngine& engine, Clock::time_point now, ProbePipelineOptions options = {});

private:
  std::vector<Watch> watches_;
  Clock::time_point nextRound_ = Clock::time_point::min();
};
