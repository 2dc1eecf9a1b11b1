// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/probe/probe_pipeline.h"

#include "net/base/errors.h"
#include "net/probe/echo_sweep.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace {

// Positions of equal keys together, in the order each key first occurs.
template <class Key>
struct Grouped {
  std::vector<Key> keys;
  std::vector<std::vector<std::size_t>> inputsOf;  // parallel to keys

  void Add(const Key& key, std::size_t input) {
    const auto [at, added] = index_.try_emplace(key, keys.size());
    if (added) {
      keys.push_back(key);
      inputsOf.emplace_back();
    }
    inputsOf[at->second].push_back(input);
  }

private:
  std::map<Key, std::size_t> index_;
};

// Lookup results as the lookup threads hand them over.
struct Arrivals {
  std::mutex mutex;
  std::condition_variable_any changed;
  std::vector<std::pair<std::size_t, HostLookupResult>> results;
};

}  // namespace

ProbePipeline::ProbePipeline() = default;
ProbePipeline::~ProbePipeline() = default;

std::chrono::microseconds ProbePipeline::SendInterval(const ProbePipelineOptions& options, std::size_t targets) {
  if (options.sendSpread.count() <= 0 || targets == 0) return options.sendInterval;
  return std::min(options.sendInterval, options.sendSpread / static_cast<long>(targets));
}

ProbePipelineRun ProbeEngine::Run(const std::vector<std::string>& hosts, const ProbePipelineOptions& options) {
  ProbePipelineRun run = Resolve(hosts, options);
  if (run.stopped) return run;
  std::vector<IPv4Bytes> addresses;
  std::vector<std::size_t> inputOf;  // parallel to addresses
  for (std::size_t i = 0; i < run.hosts.size(); ++i) {
    if (!run.hosts[i].address || run.hosts[i].echo) continue;
    addresses.push_back(*run.hosts[i].address);
    inputOf.push_back(i);
  }
  if (addresses.empty()) return run;
  ProbePipelineOptions probing = options;
  if (options.onResult)
    probing.onResult = [&options, &inputOf](const std::vector<std::size_t>& probed, const HostProbe& result) {
      std::vector<std::size_t> inputs;
      inputs.reserve(probed.size());
      for (std::size_t k : probed) inputs.push_back(inputOf[k]);
      options.onResult(inputs, result);
    };
  const ProbePipelineRun probed = Probe(addresses, probing);
  for (std::size_t k = 0; k < addresses.size(); ++k) run.hosts[inputOf[k]].echo = probed.hosts[k].echo;
  run.socketError = probed.socketError;
  run.stopped = probed.stopped;
  return run;
}

ProbeOutcome OutcomeOf(const HostProbe& probe) {
  if (probe.lookupError) return {Reach::NotFound, 0, probe.lookupError};
  if (!probe.echo) return {Reach::Failed, 0, {Fault::Other, 0}};
  const SweepResult& echo = *probe.echo;
  switch (echo.outcome) {
    case roEcho: return {Reach::Answered, echo.clockRoundTripMs, {}};
    case roTimedOut: return {Reach::TimedOut, 0, {}};
    case roUnreachable: return {Reach::Unreachable, 0, {}};
    case roTtlExpired: return {Reach::TtlExpired, 0, {}};
    case roError: break;
  }
  return {Reach::Failed, 0, echo.error ? echo.error : ErrorCode{Fault::Other, 0}};
}

ProbePipelineRun ProbePipeline::Resolve(const std::vector<std::string>& hosts, const ProbePipelineOptions& options) {
  ProbePipelineRun run;
  run.hosts.resize(hosts.size());
  Grouped<std::string> texts;
  for (std::size_t i = 0; i < hosts.size(); ++i) texts.Add(hosts[i], i);
  if (texts.keys.empty()) return run;

  Arrivals arrivals;
  std::size_t pending = texts.keys.size();
  // Declared before the lock, so that it is cancelled after the lock is
  // given up: a lookup thread may be waiting for the lock in its report.
  HostLookups lookups(
      texts.keys,
      [&arrivals](std::size_t k, const HostLookupResult& result) {
        std::lock_guard lock(arrivals.mutex);
        arrivals.results.emplace_back(k, result);
        arrivals.changed.notify_all();
      },
      options.lookup);
  std::unique_lock lock(arrivals.mutex);
  while (pending > 0) {
    if (!arrivals.changed.wait(lock, options.stop, [&arrivals] { return !arrivals.results.empty(); })) {
      run.stopped = true;  // the threads still inside the resolver are left to themselves
      return run;
    }
    const auto arrived = std::exchange(arrivals.results, {});
    lock.unlock();
    for (const auto& [k, result] : arrived) {
      --pending;
      HostProbe probe;
      if (result.address)
        probe.address = result.address;
      else
        probe.lookupError = result.error ? result.error : ErrorCode{Fault::Other, 0};
      for (std::size_t i : texts.inputsOf[k]) run.hosts[i] = probe;
      if (probe.lookupError && options.onResult && !options.stop.stop_requested())
        options.onResult(texts.inputsOf[k], probe);
    }
    lock.lock();
  }
  return run;
}

ProbePipelineRun ProbePipeline::Probe(const std::vector<IPv4Bytes>& targets, const ProbePipelineOptions& options) {
  ProbePipelineRun run;
  run.hosts.resize(targets.size());
  Grouped<IPv4Bytes> addresses;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    run.hosts[i].address = targets[i];
    addresses.Add(targets[i], i);
  }
  if (addresses.keys.empty()) return run;

  auto settle = [&](std::size_t k, const SweepResult& result) {
    const auto& inputs = addresses.inputsOf[k];
    for (std::size_t i : inputs) run.hosts[i].echo = result;
    if (options.onResult && !options.stop.stop_requested()) options.onResult(inputs, run.hosts[inputs.front()]);
  };

  if (!sweep_) {
    try {
      sweep_ = std::make_unique<EchoSweep>();
    } catch (const KelvanoError& error) {
      // No ICMP socket: every probe fails.
      run.socketError = error.Error();
      for (std::size_t k = 0; k < addresses.keys.size(); ++k) settle(k, {roError, 0, {}, 0, error.Error()});
      return run;
    }
  }

  SweepOptions sweep;
  sweep.timeoutMs = options.timeoutMs;
  sweep.interval = SendInterval(options, addresses.keys.size());
  sweep.otherErrorsFail = options.otherErrorsFail;
  sweep.onResult = settle;
  sweep.stopRequested = [&options] { return options.stop.stop_requested(); };
  const std::vector<SweepResult> results = sweep_->Run(addresses.keys, sweep);
  if (options.stop.stop_requested()) {
    run.stopped = true;
    return run;
  }
  // Requests that got no answer in time keep the round's time-out result.
  for (std::size_t k = 0; k < addresses.keys.size(); ++k)
    if (!run.hosts[addresses.inputsOf[k].front()].echo) settle(k, results[k]);
  return run;
}
