// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What asking "is it up?" about one host came to, as a value: the window's
// statuses, kelvano-cli's reasons and its JSON codes are all chosen from it
// where they are shown, never read back from a text.

#include "net/base/errors.h"
#include "net/probe/probe_check.h"

#include <chrono>
#include <cstdint>

// How a host's probe came out, whichever check asked it; every text about
// it (a status, a reason, a JSON code) is chosen from this.
enum class Reach : std::uint8_t {
  Answered,     // `ms` the round trip
  TimedOut,     // no answer in time
  Unreachable,  // a router said so
  TtlExpired,   // the request died on the way
  NotFound,     // the host text gave no address (`error` says why)
  Failed,       // the probe could not be made or was answered with an error (`error`)
};

struct ProbeOutcome {
  Reach reach = Reach::TimedOut;
  std::uint32_t ms = 0;
  ErrorCode error;
  // The check that answered (Answered); otherwise the one whose outcome
  // says most about the host (probe_pipeline.h).
  Check by = Check::Icmp();

  friend bool operator==(const ProbeOutcome&, const ProbeOutcome&) = default;
};

// When a probe's request left: of two outcomes for one host, the one whose
// request left later is the newer.
using SentAt = std::chrono::steady_clock::time_point;

// What a watch waits for.
enum class WatchTarget : std::uint8_t {
  Up,    // until the host answers
  Down,  // until it stops answering (no answer in time, or a router says it is gone)
};

inline bool Reached(WatchTarget target, const ProbeOutcome& outcome) {
  if (target == WatchTarget::Up) return outcome.reach == Reach::Answered;
  return outcome.reach == Reach::TimedOut || outcome.reach == Reach::Unreachable;
}
