// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A prober for the window's tests whose worker thread stops at a gate until
// the test opens it, then answers every host from a table (silence for the
// others). Like the window's own prober, each result is posted to the run's
// thread, the worker shares only a small block with its run, and nobody
// waits for it: a run that has ended gets nothing more.
//
// The gate is the test's handle, shared with the workers, so it outlives
// the prober and the window that owns it.

#include "list/refresh/status_refresh.h"
#include "list/worker/receiver_link.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ProbeGate {
public:
  // Lets every worker, waiting or still to come, go on.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits until `count` workers have stood at the gate; false after 20 s.
  bool WaitForWorkersAtGate(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kLongest, [&] { return arrived_ >= count; });
  }
  // Waits until every worker has finished its work; false after 20 s.
  bool WaitForWorkersEnded() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kLongest, [&] { return running_ == 0; });
  }
  // Runs that were dropped while their worker was still shut in.
  int RunsEndedBehindTheGate() const {
    std::lock_guard lock(mutex_);
    return endedBehindGate_;
  }

private:
  friend class GatedProber;
  static constexpr std::chrono::seconds kLongest{20};

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int arrived_ = 0;
  int running_ = 0;
  int endedBehindGate_ = 0;
};

class GatedProber : public StatusProber {
public:
  GatedProber(std::shared_ptr<ProbeGate> gate, std::map<QByteArray, ProbeResult> answers)
      : gate_(std::move(gate)), answers_(std::move(answers)) {}

  std::unique_ptr<ProbeRun> Start(const QList<QByteArray>& hosts) override {
    auto shared = std::make_shared<Shared>();
    auto run = std::make_unique<Run>(shared, gate_);
    shared->run.Attach(run.get());
    std::vector<ProbeResult> results;
    for (const QByteArray& host : hosts) {
      const auto found = answers_.find(host);
      results.push_back(found == answers_.end() ? ProbeResult{{Reach::TimedOut, 0, {}}, {}} : found->second);
    }
    {
      std::lock_guard lock(gate_->mutex_);
      ++gate_->running_;
    }
    std::thread(Work, shared, gate_, std::move(results)).detach();
    return run;
  }

private:
  class Run;
  struct Shared {
    ReceiverLink<Run> run;  // detached once the run has ended
  };

  class Run : public ProbeRun {
  public:
    Run(std::shared_ptr<Shared> shared, std::shared_ptr<ProbeGate> gate)
        : shared_(std::move(shared)), gate_(std::move(gate)) {}
    ~Run() override {
      shared_->run.Detach();
      std::lock_guard lock(gate_->mutex_);
      if (!gate_->open_) ++gate_->endedBehindGate_;
    }
    void Deliver(std::size_t index, const ProbeResult& result) { Report({index}, result); }

  private:
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<ProbeGate> gate_;
  };

  static void Work(const std::shared_ptr<Shared>& shared, const std::shared_ptr<ProbeGate>& gate,
                   std::vector<ProbeResult> results) {
    {
      std::unique_lock lock(gate->mutex_);
      ++gate->arrived_;
      gate->changed_.notify_all();
      gate->changed_.wait(lock, [&] { return gate->open_; });
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
      const ProbeResult result = results[i];
      if (!shared->run.Post([i, result](Run& run) { run.Deliver(i, result); })) break;
    }
    std::lock_guard lock(gate->mutex_);
    --gate->running_;
    gate->changed_.notify_all();
  }

  std::shared_ptr<ProbeGate> gate_;
  std::map<QByteArray, ProbeResult> answers_;
};
