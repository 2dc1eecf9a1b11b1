// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/probe/echo_sweep.h"

#include "net/icmp/icmp_echo_request.h"

#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace {

constexpr std::size_t kMaxRoundTargets = 65535;  // one sequence number each

// The next sequence number of the process. It starts where another
// process's sweep is unlikely to be, so two runs side by side on raw
// sockets do not share sequence numbers; every round takes its numbers
// from here, so two sweeps of one process never do either.
std::uint16_t ReserveSequences(std::size_t count) {
  static std::atomic<std::uint16_t> next{static_cast<std::uint16_t>(getpid() * 7919u)};
  return next.fetch_add(static_cast<std::uint16_t>(count));
}

}  // namespace

EchoSweep::EchoSweep()
    : socket_(std::make_unique<IcmpSocket>(IPPROTO_ICMP)), identifier_(EchoIdentifierForProcess(getpid())) {
  socket_->SetTtl(kEchoRequestTtl);
}

EchoSweep::~EchoSweep() = default;

IcmpSocketKind EchoSweep::Kind() const { return socket_->Kind(); }

std::vector<SweepResult> EchoSweep::Run(const std::vector<IPv4Bytes>& targets, const SweepOptions& options) {
  std::vector<SweepResult> results(targets.size());
  for (std::size_t first = 0; first < targets.size(); first += kMaxRoundTargets) {
    const std::size_t count = std::min(kMaxRoundTargets, targets.size() - first);
    EchoRoundSettings settings;
    settings.identifier = identifier_;
    settings.firstSequence = ReserveSequences(count);
    settings.timeoutMs = options.timeoutMs;
    settings.interval = options.interval;
    settings.errors = options.otherErrorsFail ? RoundErrors::FailTarget : RoundErrors::PassOver;
    if (options.onResult)
      settings.onResult = [&options, first](std::size_t index, const SweepResult& result) {
        options.onResult(first + index, result);
      };
    settings.stopRequested = options.stopRequested;
    settings.companion = options.companion;
    EchoRound round(*socket_, std::span(targets).subspan(first, count), std::span(results).subspan(first, count),
                    buffer_, settings);
    round.Run();
    if (round.Stopped()) break;
  }
  return results;
}
