// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/refresh/sweep_prober.h"

#include "list/worker/receiver_link.h"
#include "net/icmp/probe_pipeline.h"

#include <stop_token>
#include <system_error>
#include <thread>

// What the UI thread and the worker of one run share.
struct SweepProber::Shared {
  std::stop_source stop;  // asked for when the run ends
  // The run on the starting thread; detached once the run has ended.
  ReceiverLink<Run> receiver;
};

// A run as the refresh holds it. Results posted to it are delivered on its
// thread; when it goes, so do the results still on their way, and the
// worker is told to stop (it is not waited for).
class SweepProber::Run final : public ProbeRun {
public:
  explicit Run(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  ~Run() override { Stop(*shared_); }

  void Deliver(const std::vector<std::size_t>& indexes, const ProbeResult& result) { Report(indexes, result); }

private:
  std::shared_ptr<Shared> shared_;
};

namespace {

// A host that cannot be resolved, or has no echo result for another reason,
// failed.
ProbeResult FromProbe(const HostProbe& probe) {
  if (!probe.echo) return {roError, 0};
  return {probe.echo->outcome, probe.echo->outcome == roEcho ? probe.echo->clockRoundTripMs : 0};
}

ProbePipelineOptions WindowOptions(int timeoutMs) {
  ProbePipelineOptions options;
  options.timeoutMs = timeoutMs;
  options.sendInterval = SweepProber::kLongestSendInterval;
  options.sendSpread = SweepProber::kSendSpreadMs;
  options.otherErrorsFail = true;
  return options;
}

}  // namespace

SweepProber::SweepProber() = default;

SweepProber::~SweepProber() {
  if (const auto current = current_.lock()) Stop(*current);
}

std::chrono::microseconds SweepProber::SendInterval(std::size_t targets) {
  return ProbePipeline::SendInterval(WindowOptions(kEchoTimeoutMs), targets);
}

void SweepProber::Stop(Shared& shared) {
  // A stopped worker leaves within milliseconds where it can: it stops
  // waiting for lookups at once and its sweep checks for the stop between
  // short waits. Inside the resolver or an exchange with a stuck ping helper
  // it cannot be interrupted; it then ends on its own, holding nothing but
  // what it shares here.
  shared.receiver.Detach();
  shared.stop.request_stop();
}

std::unique_ptr<ProbeRun> SweepProber::Start(const QList<QByteArray>& hosts) {
  if (const auto previous = current_.lock()) Stop(*previous);
  auto shared = std::make_shared<Shared>();
  auto run = std::make_unique<Run>(shared);
  shared->receiver.Attach(run.get());

  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(hosts.size()));
  // Byte for byte, a NUL inside included: the lookup refuses such a name.
  for (const QByteArray& host : hosts) texts.emplace_back(host.constData(), static_cast<std::size_t>(host.size()));
  try {
    // Detached: closing the window must not wait for a worker that is inside
    // the resolver or waiting for the ping helper. It owns its share of
    // `shared` and reaches the run only through it.
    std::thread(Work, shared, std::move(texts), ReceiveTimeout).detach();
  } catch (const std::system_error&) {
    // No thread to probe with: every probe fails, as without a socket (from
    // the event loop, as results always come).
    std::vector<std::size_t> all(static_cast<std::size_t>(hosts.size()));
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    shared->receiver.Post([all](Run& target) { target.Deliver(all, {roError, 0}); });
    return run;
  }
  current_ = shared;
  return run;
}

void SweepProber::Work(const std::shared_ptr<Shared>& shared, std::vector<std::string> hosts, int timeoutMs) noexcept {
  std::vector<bool> reported(hosts.size(), false);
  // Sends `result` for `indexes` to the run's thread, unless the run has ended.
  auto post = [&shared, &reported](const std::vector<std::size_t>& indexes, const ProbeResult& result) {
    for (std::size_t index : indexes) reported[index] = true;
    shared->receiver.Post([indexes, result](Run& run) { run.Deliver(indexes, result); });
  };
  auto unreported = [&reported] {
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < reported.size(); ++i)
      if (!reported[i]) indexes.push_back(i);
    return indexes;
  };

  try {
    // Names that cannot be resolved fail as soon as that is known, echo
    // results follow as they come; no ICMP socket fails every entry.
    ProbePipelineOptions options = WindowOptions(timeoutMs);
    options.stop = shared->stop.get_token();
    options.onResult = [&post](const std::vector<std::size_t>& inputs, const HostProbe& probe) {
      post(inputs, FromProbe(probe));
    };
    ProbePipeline pipeline;
    const ProbePipelineRun run = pipeline.Run(hosts, options);
    if (run.stopped) return;
    // Every entry has its result by now; should one have been missed, it
    // gets what the run knows, so the refresh ends.
    for (std::size_t i : unreported()) post({i}, FromProbe(run.hosts[i]));
  } catch (...) {
    // Whatever went wrong, every entry gets its result, so the refresh ends.
    if (!shared->stop.stop_requested()) post(unreported(), {roError, 0});
  }
}
