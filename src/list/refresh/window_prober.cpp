// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/refresh/window_prober.h"

#include "list/model/computer_entry.h"
#include "list/model/computer_list.h"
#include "list/worker/receiver_link.h"

#include <QHash>
#include <QMetaObject>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

namespace {

using TimePoint = ProberClock::TimePoint;

class SteadyClock final : public ProberClock {
public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }

  void SleepUntil(TimePoint until, std::stop_token stop) override {
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    stopped.wait_until(lock, stop, until, [] { return false; });
  }
};

ProbePipelineOptions SpreadOptions() {
  ProbePipelineOptions options;
  options.sendInterval = WindowProber::kLongestSendInterval;
  options.sendSpread = WindowProber::kSendSpread;
  return options;
}

}  // namespace

std::shared_ptr<ProberClock> SteadyProberClock() { return std::make_shared<SteadyClock>(); }
std::shared_ptr<ProbeEngine> PipelineEngine() { return std::make_shared<ProbePipeline>(); }

// What the prober and its worker share. The worker owns a share of it, so it
// stays valid however long the worker takes to notice a stop.
struct WindowProber::Shared {
  struct Refresh {
    std::uint64_t generation = 0;
    std::vector<std::string> hosts;
    int timeoutMs = kEchoTimeoutMs;
  };
  struct Added {
    Id id;
    std::string host;  // byte for byte
    TimePoint deadline;
    WatchTarget target;
  };

  ReceiverLink<WindowProber> receiver;  // detached once stopped: nothing more is posted
  std::mutex mutex;                     // guards everything down to the engine
  std::condition_variable_any work;
  std::optional<Refresh> refresh;    // waiting for the worker
  std::stop_source refreshStop;      // of the refresh the worker runs or will run
  std::vector<Added> added;          // watches the worker has not taken yet
  std::vector<Id> dropped;           // watches it has taken and must end
  std::stop_source nap;              // ends the worker's sleep between rounds
  std::stop_source stop;
  ChecksFor checks;                  // of every address; copied for each refresh and round
  // Used by the worker alone.
  std::shared_ptr<ProbeEngine> engine;
  std::shared_ptr<ProberClock> clock;

  // Queues `deliver` on the prober's thread, unless it has stopped.
  void Post(std::function<void(WindowProber&)> deliver) { receiver.Post(std::move(deliver)); }
  void PostEnded(std::vector<Id> ids) {
    if (!ids.empty()) Post([ids = std::move(ids)](WindowProber& prober) { prober.Ended(ids); });
  }
  // Tells the worker there is something new.
  void Nudge() {
    nap.request_stop();
    work.notify_all();
  }

  static void Work(const std::shared_ptr<Shared>& shared) noexcept;
  void RunRefresh(const Refresh& refresh, std::stop_token stop, const ChecksFor& checks);
  void TakeWatches(ProbeUntil& until, const std::vector<Added>& added);
  void RunRound(ProbeUntil& until, const ChecksFor& checks);
};

void WindowProber::Shared::Work(const std::shared_ptr<Shared>& shared) noexcept {
  Shared& s = *shared;
  ProbeUntil until;
  const std::stop_token stop = s.stop.get_token();
  for (;;) {
    std::optional<Refresh> refresh;
    std::stop_token refreshStop;
    std::vector<Added> added;
    std::stop_token nap;
    ChecksFor checks;
    {
      std::unique_lock lock(s.mutex);
      s.work.wait(lock, stop, [&] { return s.refresh || !s.added.empty() || !s.dropped.empty() || !until.Empty(); });
      if (stop.stop_requested()) return;
      refresh = std::exchange(s.refresh, std::nullopt);
      refreshStop = s.refreshStop.get_token();
      added = std::exchange(s.added, {});
      for (Id id : std::exchange(s.dropped, {})) until.Drop(id);
      checks = s.checks;
      if (!refresh && added.empty()) {
        s.nap = std::stop_source();
        nap = s.nap.get_token();
      }
    }
    try {
      if (refresh) s.RunRefresh(*refresh, refreshStop, checks);
      if (!added.empty()) s.TakeWatches(until, added);
      if (!refresh && added.empty() && !until.Empty()) {
        if (s.clock->Now() < until.NextRound()) s.clock->SleepUntil(until.NextRound(), nap);
        else s.RunRound(until, checks);
      }
    } catch (...) {
      // Whatever went wrong in taking the watches (no thread for a lookup):
      // they end as silently as a host not found. The refresh has ended
      // by now, whole, whatever happened inside it (RunRefresh).
      std::vector<Id> ended;
      for (const Added& a : added) ended.push_back(a.id);
      s.PostEnded(std::move(ended));
    }
  }
}

void WindowProber::Shared::RunRefresh(const Refresh& refresh, std::stop_token stop, const ChecksFor& checks) {
  const SentAt sentAt = clock->Now();
  std::vector<bool> reported(refresh.hosts.size(), false);
  auto post = [&](const std::vector<std::size_t>& indexes, const ProbeResult& result) {
    for (std::size_t index : indexes) reported[index] = true;
    Post([generation = refresh.generation, indexes, result](WindowProber& prober) {
      prober.Deliver(generation, indexes, result);
    });
  };
  // Names that cannot be resolved fail as soon as that is known, echo
  // results follow as they come; no ICMP socket fails every entry.
  ProbePipelineOptions options = SpreadOptions();
  options.timeoutMs = refresh.timeoutMs;
  // A redirect or the like about a request fails its entry, as it fails a
  // single probe.
  options.otherErrorsFail = true;
  options.stop = stop;
  options.checksFor = checks;
  options.onResult = [&](const std::vector<std::size_t>& inputs, const HostProbe& probe) {
    post(inputs, {OutcomeOf(probe), sentAt});
  };
  ProbePipelineRun run;
  try {
    run = engine->Run(refresh.hosts, options);
  } catch (...) {
    // Whatever went wrong (no thread for a lookup, a socket that failed
    // midway): the entries without a result fail, so the refresh ends; the
    // answers it has written stay, since a failure of the same request is
    // no newer news than they are.
    if (stop.stop_requested()) return;
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < reported.size(); ++i)
      if (!reported[i]) rest.push_back(i);
    if (!rest.empty()) post(rest, {{Reach::Failed, 0, {Fault::Other, 0}}, sentAt});
    return;
  }
  if (run.stopped || stop.stop_requested()) return;
  // Every entry has its result by now; should one have been missed, it gets
  // what the run knows, so the refresh ends.
  for (std::size_t i = 0; i < reported.size(); ++i)
    if (!reported[i]) post({i}, {OutcomeOf(run.hosts[i]), sentAt});
}

void WindowProber::Shared::TakeWatches(ProbeUntil& until, const std::vector<Added>& added) {
  // Names are looked up once per watch, all together, as `wake --wait`
  // does; one that cannot be found ends its watch.
  std::vector<std::string> hosts;
  hosts.reserve(added.size());
  for (const Added& a : added) hosts.push_back(a.host);
  ProbePipelineOptions options;
  options.stop = stop.get_token();
  const ProbePipelineRun resolved = engine->Resolve(hosts, options);
  if (resolved.stopped) return;
  std::vector<Id> unknown;
  for (std::size_t i = 0; i < added.size(); ++i) {
    if (resolved.hosts[i].address)
      until.Add({added[i].id, *resolved.hosts[i].address, added[i].deadline, added[i].target});
    else
      unknown.push_back(added[i].id);
  }
  PostEnded(std::move(unknown));
}

void WindowProber::Shared::RunRound(ProbeUntil& until, const ChecksFor& checks) {
  ProbePipelineOptions options = SpreadOptions();
  options.stop = stop.get_token();
  options.checksFor = checks;
  ProbeUntil::Round round = until.RunRound(*engine, clock->Now(), options);
  if (round.stopped) return;
  // No ICMP socket: what has nothing but the echo request to go by cannot
  // be watched, silently.
  PostEnded(std::move(round.expired));
  PostEnded(std::move(round.ended));
  if (!round.reached.empty())
    Post([reached = std::move(round.reached)](WindowProber& prober) { prober.Reached(reached); });
}

// A refresh as StatusRefresh holds it. Results for it are delivered while it
// is the prober's current one; when it goes, its refresh is ended.
class WindowProber::Run final : public ProbeRun {
public:
  Run(WindowProber& prober, std::uint64_t generation) : prober_(&prober), generation_(generation) {}
  ~Run() override {
    if (prober_) prober_->EndRun(this);
  }

  std::uint64_t Generation() const { return generation_; }
  void Deliver(const std::vector<std::size_t>& indexes, const ProbeResult& result) { Report(indexes, result); }
  void Forget() { prober_ = nullptr; }

private:
  WindowProber* prober_;
  std::uint64_t generation_;
};

WindowProber::WindowProber(ComputerList& list, std::shared_ptr<ProbeEngine> engine, std::shared_ptr<ProberClock> clock,
                           QObject* parent)
    : QObject(parent), list_(list), clock_(clock), shared_(std::make_shared<Shared>()) {
  shared_->receiver.Attach(this);
  shared_->engine = std::move(engine);
  shared_->clock = std::move(clock);
  connect(&list_, &ComputerList::dataChanged, this, &WindowProber::StatusesChanged);
  connect(&list_, &ComputerList::rowsRemoved, this, &WindowProber::EntriesRemoved);
  connect(&list_, &ComputerList::modelReset, this, &WindowProber::EntriesRemoved);
}

WindowProber::~WindowProber() {
  Stop();
  if (run_) run_->Forget();
}

std::chrono::microseconds WindowProber::SendInterval(std::size_t targets) {
  return ProbePipeline::SendInterval(SpreadOptions(), targets);
}

bool WindowProber::EnsureWorker() {
  if (!shared_) return false;
  if (worker_.joinable()) return true;
  try {
    worker_ = std::thread(Shared::Work, shared_);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void WindowProber::Stop() {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->receiver.Detach();
    shared_->refresh.reset();
    shared_->added.clear();
    shared_->refreshStop.request_stop();
    shared_->stop.request_stop();
    shared_->Nudge();
  }
  // Never waited for: it may be inside the resolver or an exchange with a
  // stuck ping helper, and it holds nothing but its share of shared_.
  if (worker_.joinable()) worker_.detach();
  shared_.reset();
  watched_.clear();
}

std::unique_ptr<ProbeRun> WindowProber::Start(const QList<QByteArray>& hosts) {
  if (run_) {
    run_->Forget();
    run_ = nullptr;
  }
  auto run = std::make_unique<Run>(*this, ++generation_);
  run_ = run.get();
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(hosts.size()));
  // Byte for byte, a NUL inside included: the lookup refuses such a name.
  for (const QByteArray& host : hosts) texts.emplace_back(host.constData(), static_cast<std::size_t>(host.size()));
  if (EnsureWorker()) {
    std::lock_guard lock(shared_->mutex);
    shared_->refreshStop.request_stop();  // the refresh before, if one runs
    shared_->refreshStop = std::stop_source();
    shared_->refresh = Shared::Refresh{generation_, std::move(texts), ReceiveTimeout};
    shared_->Nudge();
    return run;
  }
  // No thread to probe on: every probe fails, as without a socket (from the
  // event loop, as results always come).
  std::vector<std::size_t> all(texts.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const ProbeResult failed{{Reach::Failed, 0, {Fault::Other, 0}}, clock_->Now()};
  QMetaObject::invokeMethod(
      this, [this, generation = generation_, all, failed] { Deliver(generation, all, failed); }, Qt::QueuedConnection);
  return run;
}

void WindowProber::SetChecks(ChecksFor checks) {
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->checks = std::move(checks);
}

void WindowProber::EndRun(Run* run) {
  if (run != run_) return;
  run_ = nullptr;
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->refresh.reset();
  shared_->refreshStop.request_stop();
}

void WindowProber::Deliver(std::uint64_t generation, const std::vector<std::size_t>& indexes,
                           const ProbeResult& result) {
  if (run_ && run_->Generation() == generation) run_->Deliver(indexes, result);
}

void WindowProber::Watch(const QList<QPersistentModelIndex>& entries, WatchTarget target) {
  if (!shared_) return;
  const TimePoint deadline = clock_->Now() + kWakeWaitTime;
  std::vector<Shared::Added> requests;
  std::vector<Id> restarted;
  // The watches by entry, so that a thousand woken entries cost no more
  // than a thousand look-ups.
  QHash<QPersistentModelIndex, Id> watchedEntries;
  for (const auto& [id, w] : watched_) watchedEntries.insert(w.entry, id);
  QSet<QPersistentModelIndex> taken;
  for (const QPersistentModelIndex& entry : entries) {
    if (!entry.isValid() || entry.model() != &list_) continue;
    // The same entry twice in one call is watched once.
    if (taken.contains(entry)) continue;
    taken.insert(entry);
    if (const auto old = watchedEntries.constFind(entry); old != watchedEntries.cend()) {
      restarted.push_back(old.value());
      watched_.erase(old.value());
    }
    const Id id = ++nextId_;
    watched_.emplace(id, Watched{entry, target});
    const QByteArrayView host = list_.Entry(entry.row()).Caption();
    requests.push_back({id, std::string(host.begin(), host.end()), deadline, target});
  }
  if (requests.empty()) return;
  if (!EnsureWorker()) {
    // No thread to probe on: the entries were woken all the same, and the
    // user can still press F5.
    for (const Shared::Added& r : requests) watched_.erase(r.id);
    NoteIdle();
    return;
  }
  std::lock_guard lock(shared_->mutex);
  for (Id id : restarted) {
    // Not taken by the worker yet: simply replaced.
    if (std::erase_if(shared_->added, [id](const Shared::Added& r) { return r.id == id; }) == 0)
      shared_->dropped.push_back(id);
  }
  shared_->added.insert(shared_->added.end(), requests.begin(), requests.end());
  shared_->Nudge();
}

bool WindowProber::IsWatched(const QModelIndex& entry) const {
  return std::any_of(watched_.begin(), watched_.end(), [&entry](const auto& w) { return w.second.entry == entry; });
}

void WindowProber::Reached(const std::vector<ProbeUntil::Reaching>& reached) {
  // Every watch that ended is forgotten before the first status is written:
  // each write comes back through StatusesChanged, which then has only the
  // others to look at (a thousand computers come up in one round).
  auto writes = std::make_shared<std::vector<ReachedStatus>>();
  writes->reserve(reached.size());
  for (const ProbeUntil::Reaching& r : reached) {
    const auto found = watched_.find(r.id);
    // Dropped meanwhile: deleted, watched anew, or found there by a refresh.
    if (found == watched_.end()) continue;
    writes->push_back({found->second.entry, r.outcome, r.sentAt});
    watched_.erase(found);
  }
  ++writing_;
  WriteReached(std::move(writes), 0);
}

void WindowProber::WriteReached(std::shared_ptr<const std::vector<ReachedStatus>> writes, std::size_t from) {
  // A slice at a time, as a refresh writes, so that a thousand computers
  // coming up together do not hold the event loop.
  const auto sliceEnd = std::chrono::steady_clock::now() + kStatusWriteSlice;
  {
    // One Changed() for the slice, not one per status.
    const ComputerList::ChangeBatch batch(list_);
    for (std::size_t at = from; at < writes->size(); ++at) {
      if (at > from && std::chrono::steady_clock::now() >= sliceEnd) {
        QMetaObject::invokeMethod(
            this, [this, writes, at] { WriteReached(writes, at); }, Qt::QueuedConnection);
        return;
      }
      const ReachedStatus& r = (*writes)[at];
      // An entry without a status (only a hand-made list file has one) has
      // nowhere to show it; the refresh names that fault, the watch stays
      // silent. An entry deleted meanwhile is gone; a newer finding stands.
      if (!r.entry.isValid() || list_.Entry(r.entry.row()).SubItemCount() <= kSubItemStatus) continue;
      list_.SetStatus(r.entry.row(), r.outcome.reach, r.outcome.ms, r.sentAt);
    }
  }
  --writing_;
  NoteIdle();
}

void WindowProber::Ended(const std::vector<Id>& ids) {
  bool any = false;
  for (Id id : ids) any = watched_.erase(id) > 0 || any;
  if (any) NoteIdle();
}

void WindowProber::StatusesChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
  const int column = kSubItemStatus + 1;
  if (topLeft.column() > column || bottomRight.column() < column || watched_.empty()) return;
  bool dropped = false;
  for (auto w = watched_.begin(); w != watched_.end();) {
    const QPersistentModelIndex& entry = w->second.entry;
    const int row = entry.isValid() ? entry.row() : -1;
    std::optional<ComputerEntry::Found> found;
    if (row >= topLeft.row() && row <= bottomRight.row()) found = list_.Entry(row).FoundStatus();
    // Found there by another probe (a refresh): nothing is left to wait for.
    if (found && ::Reached(w->second.target, ProbeOutcome{found->reach, found->ms, {}})) {
      Drop(w++);
      dropped = true;
    } else {
      ++w;
    }
  }
  if (dropped) NoteIdle();
}

void WindowProber::EntriesRemoved() {
  bool dropped = false;
  for (auto w = watched_.begin(); w != watched_.end();) {
    if (w->second.entry.isValid()) {
      ++w;
      continue;
    }
    Drop(w++);
    dropped = true;
  }
  if (dropped) NoteIdle();
}

void WindowProber::Drop(std::map<Id, Watched>::iterator watched) {
  const Id id = watched->first;
  watched_.erase(watched);
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  if (std::erase_if(shared_->added, [id](const Shared::Added& r) { return r.id == id; }) == 0)
    shared_->dropped.push_back(id);
  shared_->Nudge();
}

void WindowProber::NoteIdle() {
  if (Idle()) emit idle();
}
