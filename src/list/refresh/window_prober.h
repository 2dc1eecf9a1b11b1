// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's one prober (its IdIcmpClient): the one place the window asks
// "is it up?". One long-lived worker thread owns one probe engine (the
// probe pipeline that kelvano-cli uses too) and serves, one after another:
//
//   a refresh   every host of the list once, all at the same time
//               (StatusProber::Start); starting one ends the one before,
//               which then reports nothing more;
//   watches     these entries once a second (ProbeUntil), until each
//               reaches its target (up, or down) or its time is up
//               (kWakeWaitTime from its watch).
//
// Results carry a typed outcome and the time their requests left; the
// list keeps the outcome and derives its text, and of two results for an
// entry the newer request wins (ComputerList::SetStatus). So a watch and a
// refresh may meet in any order: an answer the watch saw is never put back
// to off by an older refresh, and a refresh newer than the answer stands.
//
// A watch writes its entry's status only when the target is reached, and
// nothing else: a host that cannot be found, or no ICMP socket for an
// entry with nothing but the echo request to go by, ends the watch in
// silence (the next F5 says what is wrong). An entry whose status
// reaches the target by other means (a refresh found it up) is watched no
// more. Watches follow their entries (persistent indexes); a deleted entry
// is watched no more, and a second watch of an entry starts its time again.
//
// Threads. The worker knows entries only by number; results come to the UI
// thread as queued calls, and the list is touched there alone. Stop() (and
// the destructor) never waits for the worker: it is told to stop, leaves
// within milliseconds where it can (a lookup inside the resolver, or a
// stuck ping helper, ends on its own), and posts nothing more; it holds
// only a small block it shares with the prober, so it is safely detached.

#include "list/refresh/status_refresh.h"
#include "net/probe/probe_pipeline.h"
#include "net/probe/probe_until.h"

#include <QList>
#include <QObject>
#include <QPersistentModelIndex>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

class ComputerList;

// The worker's sense of time: when a watch began and when the next round
// is due. Now() is asked on both threads.
class ProberClock {
public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~ProberClock() = default;
  virtual TimePoint Now() = 0;
  // Returns at `until`, or at once when `stop` is requested.
  virtual void SleepUntil(TimePoint until, std::stop_token stop) = 0;
};

std::shared_ptr<ProberClock> SteadyProberClock();
std::shared_ptr<ProbeEngine> PipelineEngine();

class WindowProber final : public QObject, public StatusProber {
  Q_OBJECT

public:
  // Requests of a refresh leave 1 ms apart (as kelvano-cli sends them),
  // closer together for lists so long that this would take longer than
  // kSendSpread; a watch's round spreads its requests the same way.
  static constexpr std::chrono::microseconds kLongestSendInterval{1000};
  static constexpr std::chrono::milliseconds kSendSpread{250};

  explicit WindowProber(ComputerList& list, std::shared_ptr<ProbeEngine> engine = PipelineEngine(),
                        std::shared_ptr<ProberClock> clock = SteadyProberClock(), QObject* parent = nullptr);
  ~WindowProber() override;  // Stop()
  WindowProber(const WindowProber&) = delete;
  WindowProber& operator=(const WindowProber&) = delete;

  // Longest wait for each request of a refresh, counted from its own send.
  std::int32_t ReceiveTimeout = kEchoTimeoutMs;

  // A refresh of `hosts` (captions, byte for byte).
  std::unique_ptr<ProbeRun> Start(const QList<QByteArray>& hosts) override;

  // Watches `entries` from now on until each reaches `target`; an entry
  // watched already starts its time (and takes its target) anew. Invalid
  // indexes are passed over. Never throws: without a thread to probe on,
  // nothing is watched.
  void Watch(const QList<QPersistentModelIndex>& entries, WatchTarget target = WatchTarget::Up);

  // What counts as an answer from each address (probe_check.h), from the
  // next refresh and watch round on; empty, as at first: the echo request
  // alone. Called on the worker thread, so it holds copies, not references.
  void SetChecks(ChecksFor checks);

  // Ends every refresh and watch for good, posts nothing more (the window
  // is closing). Later calls start nothing.
  void Stop();

  int Watching() const { return static_cast<int>(watched_.size()); }
  // Nothing watched, and every status a watch found is written.
  bool Idle() const { return watched_.empty() && writing_ == 0; }
  bool IsWatched(const QModelIndex& entry) const;

  // The interval between two requests of a sweep over `targets` addresses.
  static std::chrono::microseconds SendInterval(std::size_t targets);

signals:
  // Idle() again: the last watched entry has reached its target and its
  // status is written, or its watch has ended.
  void idle();

private:
  struct Shared;
  class Run;
  using Id = ProbeUntil::Id;
  struct Watched {
    QPersistentModelIndex entry;
    WatchTarget target;
  };

  bool EnsureWorker();
  void EndRun(Run* run);
  // From the worker, on the UI thread.
  void Deliver(std::uint64_t generation, const std::vector<std::size_t>& indexes, const ProbeResult& result);
  void Reached(const std::vector<ProbeUntil::Reaching>& reached);
  struct ReachedStatus {
    QPersistentModelIndex entry;
    ProbeOutcome outcome;
    SentAt sentAt;
  };
  void WriteReached(std::shared_ptr<const std::vector<ReachedStatus>> writes, std::size_t from);
  void Ended(const std::vector<Id>& ids);
  // The list's own changes.
  void StatusesChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
  void EntriesRemoved();
  void Drop(std::map<Id, Watched>::iterator watched);
  void NoteIdle();

  ComputerList& list_;
  std::shared_ptr<ProberClock> clock_;
  std::shared_ptr<Shared> shared_;  // null once stopped
  std::thread worker_;
  std::map<Id, Watched> watched_;
  Id nextId_ = 0;
  Run* run_ = nullptr;  // the refresh being delivered to, if any
  int writing_ = 0;     // batches of reached statuses still being written
  std::uint64_t generation_ = 0;
};
