// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/probe/probe_until.h"

#include "net/base/program_defaults.h"

#include <algorithm>

void ProbeUntil::Add(const Watch& watch) {
  Drop(watch.id);
  watches_.push_back(watch);
}

void ProbeUntil::Drop(Id id) {
  std::erase_if(watches_, [id](const Watch& w) { return w.id == id; });
}

ProbeUntil::Round ProbeUntil::RunRound(ProbeEngine& engine, Clock::time_point now, ProbePipelineOptions options) {
  Round round;
  std::erase_if(watches_, [&](const Watch& w) {
    if (w.deadline > now) return false;
    round.expired.push_back(w.id);
    return true;
  });
  nextRound_ = now + kWakeProbeInterval;
  if (watches_.empty()) return round;

  std::vector<IPv4Bytes> addresses;
  auto last = now;
  for (const Watch& w : watches_) {
    addresses.push_back(w.address);
    last = std::max(last, w.deadline);
  }
  // No request waits beyond the last watch's time.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(last - now).count();
  options.timeoutMs = static_cast<int>(std::clamp<long long>(left, 1, kEchoTimeoutMs));
  const ProbePipelineRun run = engine.Probe(addresses, options);
  if (run.stopped || options.stop.stop_requested()) {
    round.stopped = true;
    return round;
  }
  round.noSocket = run.socketError;
  std::vector<bool> done(watches_.size(), false);
  for (std::size_t k = 0; k < watches_.size(); ++k) {
    const HostProbe& host = run.hosts[k];
    const ProbeOutcome outcome = OutcomeOf(host);
    if (outcome.reach == Reach::Failed && outcome.error.fault == Fault::NoSocket) {
      // Nothing but the echo request to go by, and no way to send it.
      done[k] = true;
      round.ended.push_back(watches_[k].id);
      continue;
    }
    if (!Reached(watches_[k].target, outcome)) continue;
    done[k] = true;
    // Every request of the round leaves within its first quarter second:
    // against anything probed before or after the round, its start is when
    // they left.
    round.reached.push_back({watches_[k].id, outcome, now});
  }
  std::size_t k = 0;
  std::erase_if(watches_, [&](const Watch&) { return done[k++]; });
  return round;
}
