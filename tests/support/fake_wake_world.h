// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A world for the watch of woken computers in a test (WakeWatchProbes and
// WakeWatchClock at once). Tests that use it link the list layer.
//
// Hosts resolve from a table (others are not found); each answers from its
// own Nth probe on. Time moves only when the watch sleeps between rounds,
// so round r starts r-1 seconds after the first. A round can be held: the
// worker then waits inside it until Release(), whatever else happens.

#include "list/wake/wake_watch.h"
#include "net/base/errors.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class FakeWakeWorld final : public WakeWatchProbes, public WakeWatchClock {
public:
  static constexpr TimePoint kStart{std::chrono::hours(1000)};

  struct Host {
    IPv4Bytes address;
    int answersOnProbe = 0;  // counted from 1; 0: never
    std::uint32_t roundTripMs = 0;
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

  ProbePipelineRun Resolve(const std::vector<std::string>& hosts, std::stop_token) override {
    std::lock_guard lock(mutex_);
    ProbePipelineRun run;
    for (const std::string& host : hosts) {
      HostProbe probe;
      if (const auto found = hosts_.find(host); found != hosts_.end()) probe.address = found->second.address;
      else probe.lookupError = "Host not found";
      run.hosts.push_back(probe);
    }
    return run;
  }

  ProbePipelineRun Probe(const std::vector<IPv4Bytes>& addresses, int timeoutMs, std::stop_token) override {
    std::unique_lock lock(mutex_);
    inRound_ = true;
    std::vector<std::string> probed;
    ProbePipelineRun run;
    for (const IPv4Bytes& address : addresses) {
      const auto host = std::find_if(hosts_.begin(), hosts_.end(), [&](const auto& h) { return h.second.address == address; });
      probed.push_back(host->first);
      const int probe = ++probes_[host->first];
      HostProbe result;
      result.address = address;
      result.echo = SweepResult{};
      if (socketFails_) {
        result.echo->outcome = roError;
      } else if (host->second.answersOnProbe != 0 && probe >= host->second.answersOnProbe) {
        result.echo->outcome = roEcho;
        result.echo->clockRoundTripMs = host->second.roundTripMs;
      }
      run.hosts.push_back(result);
    }
    if (socketFails_) run.socketError = std::make_exception_ptr(KelvanoError("Cannot allocate socket."));
    rounds_.push_back(probed);
    timeouts_.push_back(timeoutMs);
    if (holdAt_ == static_cast<int>(rounds_.size())) {
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !held_; });
    }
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
