// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/probe/probe_pipeline.h"

#include "net/base/errors.h"
#include "net/base/ipv4_bytes.h"
#include "net/probe/echo_sweep.h"
#include "net/probe/tcp_connects.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

// IPv4Bytes as a hash key: its four bytes are the hash.
struct AddressHash {
  std::size_t operator()(const IPv4Bytes& address) const { return IPv4Number(address); }
};

// Positions of equal keys together, in the order each key first occurs.
// Hashed, not sorted, and chained rather than a list per key: a refresh
// groups tens of thousands of hosts before its first request may leave.
template <class Key, class Hash = std::hash<Key>>
class Grouped {
public:
  explicit Grouped(const std::vector<Key>& inputs) : next_(inputs.size(), kNone) {
    std::unordered_map<Key, std::size_t, Hash> index;
    index.reserve(inputs.size());
    for (std::size_t input = 0; input < inputs.size(); ++input) {
      const auto [at, added] = index.try_emplace(inputs[input], keys.size());
      if (added) {
        keys.push_back(inputs[input]);
        first_.push_back(input);
        last_.push_back(input);
      } else {
        next_[last_[at->second]] = input;
        last_[at->second] = input;
      }
    }
  }

  std::vector<Key> keys;

  // The inputs of keys[k], in order.
  std::vector<std::size_t> InputsOf(std::size_t k) const {
    std::vector<std::size_t> inputs;
    for (std::size_t input = first_[k]; input != kNone; input = next_[input]) inputs.push_back(input);
    return inputs;
  }

private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> first_, last_;  // of each key
  std::vector<std::size_t> next_;          // of each input: the next with its key
};

// Lookup results as the lookup threads hand them over.
struct Arrivals {
  std::mutex mutex;
  std::condition_variable_any changed;
  std::vector<std::pair<std::size_t, HostLookupResult>> results;
};

// Of two results without an answer, the one that says more about the
// host: a router's word over silence, silence over a check that could not
// be made.
int Weight(TReplyOutcome outcome) {
  switch (outcome) {
    case roUnreachable: return 3;
    case roTtlExpired: return 2;
    case roTimedOut: return 1;
    case roEcho:
    case roError: break;
  }
  return 0;
}

// The checks of one run and what each came to, per distinct address: an
// address is settled by its first answer, or once all of its checks have
// ended without one. Each check's result counts once.
class ChecksOfRun {
public:
  using Settle = std::function<void(std::size_t address, const SweepResult&, Check by)>;

  ChecksOfRun(std::size_t addresses, Settle settle) : settle_(std::move(settle)) {
    addresses_.reserve(addresses);
    echo_.reserve(addresses);
  }

  // The next address's plan; the echo requests and connects it adds are
  // counted in the order of the addresses.
  void AddAddress(const CheckPlan& plan) {
    const std::size_t k = addresses_.size();
    addresses_.push_back({plan.size(), false});
    for (std::size_t position = 0; position < plan.size(); ++position)
      (plan[position].kind == Check::Kind::Icmp ? echo_ : tcp_).push_back({k, position, plan[position], false});
  }

  void EchoSettled(std::size_t j, const SweepResult& result) { Offer(echo_[j], result); }
  void TcpSettled(std::size_t j, const SweepResult& result) { Offer(tcp_[j], result); }

private:
  // One check: its address, its place in that address's plan, and itself.
  struct Of {
    std::size_t address = 0;
    std::size_t position = 0;
    Check check;
    bool done = false;
  };
  struct Address {
    std::size_t open = 0;  // checks without a result yet
    bool settled = false;
  };
  // The result that says most so far of an address whose other checks are
  // still open: kept apart, since most addresses have one check alone.
  struct Best {
    SweepResult result;
    std::size_t position = 0;
    Check by;
  };

  void Offer(Of& of, const SweepResult& result) {
    if (of.done) return;
    of.done = true;
    Address& address = addresses_[of.address];
    if (address.settled) return;
    --address.open;
    if (result.outcome == roEcho) {
      address.settled = true;
      best_.erase(of.address);
      settle_(of.address, result, of.check);
      return;
    }
    Best best{result, of.position, of.check};
    if (const auto earlier = best_.find(of.address); earlier != best_.end()) {
      // Between equals, the check earlier in the plan.
      const int weight = Weight(result.outcome), earlierWeight = Weight(earlier->second.result.outcome);
      if (earlierWeight > weight || (earlierWeight == weight && earlier->second.position < of.position))
        best = earlier->second;
      best_.erase(earlier);
    }
    if (address.open > 0) {
      best_.emplace(of.address, std::move(best));
      return;
    }
    address.settled = true;
    settle_(of.address, best.result, best.by);
  }

  Settle settle_;
  std::vector<Address> addresses_;
  std::vector<Of> echo_, tcp_;
  std::unordered_map<std::size_t, Best> best_;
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
    if (!run.hosts[i].address || run.hosts[i].result) continue;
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
  for (std::size_t k = 0; k < addresses.size(); ++k) {
    run.hosts[inputOf[k]].result = probed.hosts[k].result;
    run.hosts[inputOf[k]].by = probed.hosts[k].by;
  }
  run.socketError = probed.socketError;
  run.stopped = probed.stopped;
  return run;
}

ProbeOutcome OutcomeOf(const HostProbe& probe) {
  if (probe.lookupError) return {Reach::NotFound, 0, probe.lookupError};
  if (!probe.result) return {Reach::Failed, 0, {Fault::Other, 0}};
  const SweepResult& result = *probe.result;
  switch (result.outcome) {
    case roEcho: return {Reach::Answered, result.clockRoundTripMs, {}, probe.by};
    case roTimedOut: return {Reach::TimedOut, 0, {}, probe.by};
    case roUnreachable: return {Reach::Unreachable, 0, {}, probe.by};
    case roTtlExpired: return {Reach::TtlExpired, 0, {}, probe.by};
    case roError: break;
  }
  return {Reach::Failed, 0, result.error ? result.error : ErrorCode{Fault::Other, 0}, probe.by};
}

ProbePipelineRun ProbePipeline::Resolve(const std::vector<std::string>& hosts, const ProbePipelineOptions& options) {
  ProbePipelineRun run;
  run.hosts.resize(hosts.size());
  Grouped<std::string> texts(hosts);
  if (texts.keys.empty()) return run;

  Arrivals arrivals;
  std::size_t pending = texts.keys.size();
  // Declared before the lock, so that it is cancelled after the lock is
  // given up: a lookup thread may be waiting for the lock in its report.
  HostLookups lookups(
      std::move(texts.keys),  // not read here again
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
      const std::vector<std::size_t> inputs = texts.InputsOf(k);
      for (std::size_t i : inputs) run.hosts[i] = probe;
      if (probe.lookupError && options.onResult && !options.stop.stop_requested()) options.onResult(inputs, probe);
    }
    lock.lock();
  }
  return run;
}

ProbePipelineRun ProbePipeline::Probe(const std::vector<IPv4Bytes>& targets, const ProbePipelineOptions& options) {
  ProbePipelineRun run;
  run.hosts.resize(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) run.hosts[i].address = targets[i];
  const Grouped<IPv4Bytes, AddressHash> addresses(targets);
  if (addresses.keys.empty()) return run;

  ChecksOfRun checks(addresses.keys.size(), [&](std::size_t k, const SweepResult& result, Check by) {
    const std::vector<std::size_t> inputs = addresses.InputsOf(k);
    for (std::size_t i : inputs) {
      run.hosts[i].result = result;
      run.hosts[i].by = by;
    }
    if (options.onResult && !options.stop.stop_requested()) options.onResult(inputs, run.hosts[inputs.front()]);
  });
  // Every check of every address: the echo requests and the connects, each
  // in the addresses' order.
  std::vector<IPv4Bytes> echoTargets;
  std::vector<TcpTarget> tcpTargets;
  bool echoAlone = false;  // some address goes by the echo request alone
  for (std::size_t k = 0; k < addresses.keys.size(); ++k) {
    const IPv4Bytes& address = addresses.keys[k];
    const CheckPlan plan = DistinctChecks(options.checksFor ? options.checksFor(address) : CheckPlan{});
    echoAlone = echoAlone || plan == CheckPlan{Check::Icmp()};
    checks.AddAddress(plan);
    for (const Check& check : plan) {
      if (check.kind == Check::Kind::Icmp)
        echoTargets.push_back(address);
      else
        tcpTargets.push_back({address, check.port, k});
    }
  }

  const auto interval = SendInterval(options, addresses.keys.size());
  TcpConnectSettings connecting;
  connecting.timeoutMs = options.timeoutMs;
  connecting.interval = interval;
  connecting.onResult = [&](std::size_t j, const SweepResult& result) { checks.TcpSettled(j, result); };
  connecting.stopRequested = [&options] { return options.stop.stop_requested(); };
  TcpConnects connects(tcpTargets, connecting);

  if (!echoTargets.empty() && !sweep_) {
    try {
      sweep_ = std::make_unique<EchoSweep>();
    } catch (const KelvanoError& error) {
      // No ICMP socket: every echo request fails, and an address with
      // nothing else to go by with it.
      if (echoAlone) run.socketError = error.Error();
      for (std::size_t j = 0; j < echoTargets.size(); ++j) checks.EchoSettled(j, {roError, 0, {}, 0, error.Error()});
      echoTargets.clear();
    }
  }

  if (!echoTargets.empty()) {
    SweepOptions sweep;
    sweep.timeoutMs = options.timeoutMs;
    sweep.interval = interval;
    sweep.otherErrorsFail = options.otherErrorsFail;
    sweep.onResult = [&](std::size_t j, const SweepResult& result) { checks.EchoSettled(j, result); };
    sweep.stopRequested = [&options] { return options.stop.stop_requested(); };
    if (!tcpTargets.empty()) sweep.companion = &connects;
    // Every request is reported as it settles, a time-out when its time
    // is up.
    sweep_->Run(echoTargets, sweep);
    if (options.stop.stop_requested()) {
      run.stopped = true;
      return run;
    }
  }
  if (!connects.Done()) connects.Run();
  if (options.stop.stop_requested()) run.stopped = true;
  return run;
}
