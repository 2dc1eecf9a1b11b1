// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/icmp/probe_pipeline.h"

#include "net/base/errors.h"
#include "net/icmp/echo_sweep.h"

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

  // try_emplace takes keys.size() before the push, so a new key is stored with the position it is
  // about to get, and a known key keeps its old one. Adding a, b, a as inputs 0, 1, 2 gives keys
  // {a, b} and inputsOf {{0, 2}, {1}}.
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

// The spread only ever shortens the gap between sends: with an interval of 1000 µs and a spread of
// 1 s, 4000 targets get 250 µs, while 100 targets would get 10 ms and so keep 1000 µs. Zero
// targets return early, before the division.
std::chrono::microseconds ProbePipeline::SendInterval(const ProbePipelineOptions& options, std::size_t targets) {
  if (options.sendSpread.count() <= 0 || targets == 0) return options.sendInterval;
  return std::min(options.sendInterval, options.sendSpread / static_cast<long>(targets));
}

ProbePipelineRun ProbePipeline::Run(const std::vector<std::string>& hosts, const ProbePipelineOptions& options) {
  ProbePipelineRun run = Resolve(hosts, options);
  if (!run.stopped) ProbeResolved(run, options);
  return run;
}

ProbePipelineRun ProbePipeline::Probe(const std::vector<IPv4Bytes>& addresses, const ProbePipelineOptions& options) {
  ProbePipelineRun run;
  run.hosts.resize(addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) run.hosts[i].address = addresses[i];
  ProbeResolved(run, options);
  return run;
}

ProbePipelineRun ProbePipeline::Resolve(const std::vector<std::string>& hosts, const ProbePipelineOptions& options) {
  ProbePipelineRun run;
  run.hosts.resize(hosts.size());
  Grouped<std::string> texts;
  for (std::size_t i = 0; i < hosts.size(); ++i) texts.Add(hosts[i], i);
  if (texts.keys.empty()) return run;

  Arrivals arrivals;
  // Counts distinct texts, not hosts, and relies on exactly one report for each text; a missing
  // report would keep the loop below waiting until a stop.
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
  // Must come after the constructor, which reports literals on this same thread through the lambda
  // above; holding the mutex by then would deadlock.
  std::unique_lock lock(arrivals.mutex);
  while (pending > 0) {
    // The wait gives back the predicate's value, so results that arrived before a stop are still
    // taken in; only a stop with nothing waiting ends the loop here.
    if (!arrivals.changed.wait(lock, options.stop, [&arrivals] { return !arrivals.results.empty(); })) {
      run.stopped = true;  // the threads still inside the resolver are left to themselves
      return run;
    }
    // Taking the whole batch lets the lock go while onResult runs, so a slow callback holds up no
    // lookup thread.
    const auto arrived = std::exchange(arrivals.results, {});
    lock.unlock();
    for (const auto& [k, result] : arrived) {
      --pending;
      HostProbe probe;
      if (result.address)
        probe.address = result.address;
      else
        probe.lookupError = result.error;
      for (std::size_t i : texts.inputsOf[k]) run.hosts[i] = probe;
      // Only failures are reported here. A host with an address is reported once its echo is
      // settled in ProbeResolved.
      if (probe.lookupError && options.onResult && !options.stop.stop_requested())
        options.onResult(texts.inputsOf[k], probe);
    }
    lock.lock();
  }
  return run;
}

void ProbePipeline::ProbeResolved(ProbePipelineRun& run, const ProbePipelineOptions& options) {
  Grouped<IPv4Bytes> addresses;
  for (std::size_t i = 0; i < run.hosts.size(); ++i)
    if (run.hosts[i].address && !run.hosts[i].echo) addresses.Add(*run.hosts[i].address, i);
  if (addresses.keys.empty()) return;

  // Gives one sweep result to every input that shares the address, so the first input's probe can
  // stand for the whole group in the report. After a stop, results are still recorded but no
  // longer reported.
  auto settle = [&](std::size_t k, const SweepResult& result) {
    const auto& inputs = addresses.inputsOf[k];
    for (std::size_t i : inputs) run.hosts[i].echo = result;
    if (options.onResult && !options.stop.stop_requested()) options.onResult(inputs, run.hosts[inputs.front()]);
  };

  // The sweep is kept for later runs; when creating it throws, sweep_ stays null and the next run
  // tries again.
  if (!sweep_) {
    try {
      sweep_ = std::make_unique<EchoSweep>();
    } catch (const KelvanoError& error) {
      // No ICMP socket ("Cannot allocate socket."): every probe fails.
      run.socketError = std::current_exception();
      for (std::size_t k = 0; k < addresses.keys.size(); ++k) settle(k, {roError, 0, {}, 0, error.what()});
      return;
    }
  }

  SweepOptions sweep;
  sweep.timeoutMs = options.timeoutMs;
  sweep.interval = SendInterval(options, addresses.keys.size());
  sweep.otherErrorsFail = options.otherErrorsFail;
  sweep.onResult = settle;
  sweep.stopRequested = [&options] { return options.stop.stop_requested(); };
  sweep_->Run(addresses.keys, sweep);
  // Returns before the timeout pass, so unanswered hosts keep an empty echo instead of counting as
  // timed out.
  if (options.stop.stop_requested()) {
    run.stopped = true;
    return;
  }
  // Requests that got no answer in time.
  for (std::size_t k = 0; k < addresses.keys.size(); ++k)
    if (!run.hosts[addresses.inputsOf[k].front()].echo) settle(k, SweepResult{});
}
