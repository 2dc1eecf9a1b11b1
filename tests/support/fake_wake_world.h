// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A world for the window's prober in a test (its probe engine and its clock
// at once). Tests that use it link the list layer.
//
// Hosts resolve from a table (others are not found); each answers from its
// own Nth probe on, and stops answering from its Mth on (a shutdown). Time
// moves only when the prober sleeps between rounds, so round r starts r-1
// seconds after the first. Every Probe() is a round, a refresh's too. A
// round can be held: the worker then waits inside it until Release(),
// whatever else happens.

#include "list/refresh/window_prober.h"
#include "net/base/errors.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class FakeWakeWorld final : public ProbeEngine, public ProberClock {
public:
  static constexpr TimePoint kStart{std::chrono::hours(1000)};

  struct Host {
    IPv4Bytes address;
    int answersOnProbe = 0;  // counted from 1; 0: never
    std::uint32_t roundTripMs = 0;
    int silentFromProbe = 0;  // counted from 1; 0: never
  };

  void Add(const std::string& host, Host h) {
    std::lock_guard lock(mutex_);
    hosts_[host] = h;
  }
  void FailSocket() {
    std::lock_guard lock(mutex_);
    socketFails_ = true;
  }
  void HoldRound(int round) {
    std::lock_guard lock(mutex_);
    holdAt_ = round;
  }
  // Waits (bounded, so a watch that never gets there fails instead of
  // hanging) until the worker is held.
  bool WaitHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return held_; });
  }
  bool Held() {
    std::lock_guard lock(mutex_);
    return held_;
  }
  // Lets a held round go on. A later round set with HoldRound() beforehand
  // is held in its turn.
  void Release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Waits (bounded) until no round is under way any more.
  bool WaitOutOfRound() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return !inRound_; });
  }

  int Rounds() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rounds_.size());
  }
  int ProbesOf(const std::string& host) {
    std::lock_guard lock(mutex_);
    return probes_[host];
  }
  std::chrono::seconds Elapsed() {
    std::lock_guard lock(mutex_);
    return std::chrono::duration_cast<std::chrono::seconds>(now_ - kStart);
  }
  std::vector<int> Timeouts() {
    std::lock_guard lock(mutex_);
    return timeouts_;
  }

  TimePoint Now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void SleepUntil(TimePoint until, std::stop_token) override {
    std::lock_guard lock(mutex_);
    now_ = std::max(now_, until);
  }

  ProbePipelineRun Resolve(const std::vector<std::string>& hosts, const ProbePipelineOptions& options) override {
    std::lock_guard lock(mutex_);
    ProbePipelineRun run;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      HostProbe probe;
      if (const auto found = hosts_.find(hosts[i]); found != hosts_.end()) probe.address = found->second.address;
      else probe.lookupError = {Fault::Socket, kWsaHostNotFound};
      if (probe.lookupError && options.onResult) options.onResult({i}, probe);
      run.hosts.push_back(probe);
    }
    return run;
  }

  ProbePipelineRun Probe(const std::vector<IPv4Bytes>& addresses, const ProbePipelineOptions& options) override {
    std::unique_lock lock(mutex_);
    inRound_ = true;
    std::vector<std::string> probed;
    ProbePipelineRun run;
    for (const IPv4Bytes& address : addresses) {
      const auto host = std::find_if(hosts_.begin(), hosts_.end(), [&](const auto& h) { return h.second.address == address; });
      HostProbe probe;
      probe.address = address;
      probe.result = SweepResult{};
      if (host == hosts_.end()) {  // nobody there: silence
        run.hosts.push_back(probe);
        continue;
      }
      probed.push_back(host->first);
      const int count = ++probes_[host->first];
      const Host& h = host->second;
      if (socketFails_) {
        probe.result->outcome = roError;
        probe.result->error = {Fault::NoSocket};
      } else if (h.answersOnProbe != 0 && count >= h.answersOnProbe && (h.silentFromProbe == 0 || count < h.silentFromProbe)) {
        probe.result->outcome = roEcho;
        probe.result->clockRoundTripMs = h.roundTripMs;
      }
      run.hosts.push_back(probe);
    }
    if (socketFails_) run.socketError = {Fault::NoSocket};
    rounds_.push_back(probed);
    timeouts_.push_back(options.timeoutMs);
    if (holdAt_ == static_cast<int>(rounds_.size())) {
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !held_; });
    }
    lock.unlock();
    // Reported as the pipeline reports, on the worker, before the round is
    // over; a stopped prober hears nothing.
    if (options.onResult && !options.stop.stop_requested())
      for (std::size_t i = 0; i < run.hosts.size(); ++i) options.onResult({i}, run.hosts[i]);
    if (options.stop.stop_requested()) run.stopped = true;
    lock.lock();
    inRound_ = false;
    changed_.notify_all();
    return run;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Host> hosts_;
  std::map<std::string, int> probes_;
  std::vector<std::vector<std::string>> rounds_;
  std::vector<int> timeouts_;
  TimePoint now_ = kStart;
  bool socketFails_ = false;
  int holdAt_ = 0;
  bool held_ = false;
  bool inRound_ = false;
};
