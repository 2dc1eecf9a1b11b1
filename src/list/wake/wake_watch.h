// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Watching woken computers come up: after the wake button, every woken entry
// is probed once a second (kWakeProbeInterval) until it answers, for at most
// kWakeWaitTime counted from its wake, as `kelvano-cli wake --wait` waits.
// The moment it answers its status becomes "N ms (An)" in the language of
// that moment, the round trip measured as the refresh measures it.
//
// Until then nothing shows: no status text changes, and no box comes for
// anything. A host that cannot be looked up, or no ICMP socket, ends the
// watch of the entries concerned in silence; the next F5 says what is wrong,
// as it always has.
//
// Results follow their entries (persistent indexes): an entry sorted
// elsewhere gets its own result where it now stands, a deleted entry is
// watched no more and gets nothing. A second wake of an entry starts its
// time again.
//
// A status refresh writes the same column:
//   - a refresh that finds a watched entry answering ends its watch: the
//     computer is up, and the refresh has said so;
//   - one that finds it silent or failing leaves the watch running, so the
//     entry still turns "N ms (An)" without another F5;
//   - an answer the watch saw while a refresh ran is newer than that
//     refresh's "NA (Aus)" for the entry (its request left before the
//     answer came): the answer is written again at once, so a computer seen
//     up never falls back to off because of an older probe.
//
// Threads. The probes run on a worker of their own, through the probe
// pipeline (names looked up once per wake, all together; then one echo
// request per distinct address per round). The worker knows entries only by
// a number: persistent indexes live and die on the UI thread, which maps the
// numbers back. Results come as queued calls; the list is touched on the UI
// thread alone. Stopping (or destroying) the watch never waits for the
// worker: it is told to stop, ends within milliseconds on its own (a lookup
// still inside the resolver finishes there by itself), shares nothing with
// the watch but a small block and the probes it runs, and posts nothing more.

#include "list/refresh/status_refresh.h"
#include "net/icmp/probe_pipeline.h"

#include <QList>
#include <QObject>
#include <QPersistentModelIndex>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

class ComputerList;

// The probes of the watch, as its worker runs them: the two halves of the
// probe pipeline. Called on the worker thread only, one call at a time.
class WakeWatchProbes {
public:
  virtual ~WakeWatchProbes() = default;
  // Every host text looked up: an address or a lookup error per host.
  virtual ProbePipelineRun Resolve(const std::vector<std::string>& hosts, std::stop_token stop) = 0;
  // One echo request per distinct address, each waiting at most timeoutMs.
  virtual ProbePipelineRun Probe(const std::vector<IPv4Bytes>& addresses, int timeoutMs, std::stop_token stop) = 0;
};

// The real probes: one ProbePipeline, which keeps its ICMP socket from one
// round to the next.
std::shared_ptr<WakeWatchProbes> PipelineProbes();

// The watch's sense of time: when a wake happened and when the next round
// is due. Now() is asked on both threads.
class WakeWatchClock {
public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~WakeWatchClock() = default;
  virtual TimePoint Now() = 0;
  // Returns at `until`, or at once when `stop` is requested.
  virtual void SleepUntil(TimePoint until, std::stop_token stop) = 0;
};

// The machine's steady clock.
std::shared_ptr<WakeWatchClock> SteadyWakeWatchClock();

class WakeWatch : public QObject {
  Q_OBJECT

public:
  // `texts` is asked at each write, so the language current at the answer
  // counts.
  WakeWatch(ComputerList& list, std::function<StatusTexts()> texts,
            std::shared_ptr<WakeWatchProbes> probes = PipelineProbes(),
            std::shared_ptr<WakeWatchClock> clock = SteadyWakeWatchClock(), QObject* parent = nullptr);
  ~WakeWatch() override;  // Stop()
  WakeWatch(const WakeWatch&) = delete;
  WakeWatch& operator=(const WakeWatch&) = delete;

  // Watches `entries`, just woken, from now on; an entry watched already
  // starts its time again. Invalid indexes are passed over. Never throws:
  // without a thread to probe on, nothing is watched.
  void Watch(const QList<QPersistentModelIndex>& entries);

  // Ends every watch for good and posts nothing more (the window is
  // closing). Later calls of Watch() do nothing.
  void Stop();

  // The refresh tells the watch when it starts and ends (see above).
  void RefreshStarted();
  void RefreshEnded();

  // How many entries are watched, and whether `entry` is.
  int Watching() const { return static_cast<int>(watched_.size()); }
  bool IsWatched(const QModelIndex& entry) const;

signals:
  // The last watched entry has answered, or its watch has ended.
  void idle();

private:
  struct Shared;
  using Id = std::uint64_t;

  // From the worker, on the UI thread.
  void Answered(Id id, std::uint32_t roundTripMs);
  void Ended(const std::vector<Id>& ids);

  // The list's own changes.
  void StatusesChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
  void EntriesRemoved();

  // Forgets a watch on the UI thread and tells the worker.
  void Drop(std::map<Id, QPersistentModelIndex>::iterator watched);
  void Write(const QPersistentModelIndex& entry, std::uint32_t roundTripMs);
  void NoteIdle();

  ComputerList& list_;
  std::function<StatusTexts()> texts_;
  std::shared_ptr<WakeWatchClock> clock_;
  std::shared_ptr<Shared> shared_;  // null once stopped
  std::map<Id, QPersistentModelIndex> watched_;
  Id nextId_ = 0;
  bool writing_ = false;  // the list's change signals come from Write()

  // Answers seen while a refresh runs, with their round trips: the refresh
  // must not put them back to off (see above).
  bool refreshRunning_ = false;
  QList<std::pair<QPersistentModelIndex, std::uint32_t>> answeredDuringRefresh_;
};
