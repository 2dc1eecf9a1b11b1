// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/wake/wake_watch.h"

#include "list/model/computer_entry.h"
#include "list/model/computer_list.h"
#include "list/texts/text_codec.h"
#include "list/worker/receiver_link.h"
#include "net/base/program_defaults.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace {

using TimePoint = WakeWatchClock::TimePoint;

// All requests of a round leave within this, however many computers were
// woken together (as the refresh spreads its requests).
constexpr std::chrono::milliseconds kRoundSendSpread{250};

class Pipeline final : public WakeWatchProbes {
public:
  ProbePipelineRun Resolve(const std::vector<std::string>& hosts, std::stop_token stop) override {
    ProbePipelineOptions options;
    options.stop = std::move(stop);
    return pipeline_.Resolve(hosts, options);
  }

  ProbePipelineRun Probe(const std::vector<IPv4Bytes>& addresses, int timeoutMs, std::stop_token stop) override {
    ProbePipelineOptions options;
    options.timeoutMs = timeoutMs;
    options.sendSpread = kRoundSendSpread;
    options.stop = std::move(stop);
    return pipeline_.Probe(addresses, options);
  }

private:
  ProbePipeline pipeline_;
};

class SteadyClock final : public WakeWatchClock {
public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }

  void SleepUntil(TimePoint until, std::stop_token stop) override {
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    stopped.wait_until(lock, stop, until, [] { return false; });
  }
};

// A status that says the computer answered: a number of milliseconds and the
// suffix of the current language, as the refresh and the watch write it.
bool IsAnswer(const QByteArray& status, const StatusTexts& texts) {
  const QByteArray suffix = TextCodec::System().Encode(texts.onSuffix);
  if (suffix.isEmpty() || !status.endsWith(suffix) || status.size() == suffix.size()) return false;
  const QByteArrayView number = QByteArrayView(status).first(status.size() - suffix.size());
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::shared_ptr<WakeWatchProbes> PipelineProbes() { return std::make_shared<Pipeline>(); }

std::shared_ptr<WakeWatchClock> SteadyWakeWatchClock() { return std::make_shared<SteadyClock>(); }

// What the watch and its worker share. The worker owns a share of it, so it
// stays valid however long the worker takes to notice a stop.
struct WakeWatch::Shared {
  struct Request {
    Id id;
    std::string host;  // the entry's host text, byte for byte
    TimePoint deadline;
  };

  // The watch, on its thread; detached once it has stopped.
  ReceiverLink<WakeWatch> receiver;
  std::mutex mutex;  // guards added, dropped, working
  std::vector<Request> added;  // watches the worker has not taken yet
  std::vector<Id> dropped;     // watches it has taken and must end
  bool working = false;        // a worker runs (one at a time)
  std::stop_source stop;
  // Used by the running worker alone.
  std::shared_ptr<WakeWatchProbes> probes;
  std::shared_ptr<WakeWatchClock> clock;

  void PostEnded(std::vector<Id> ids) {
    if (!ids.empty()) receiver.Post([ids = std::move(ids)](WakeWatch& watch) { watch.Ended(ids); });
  }

  static void Work(const std::shared_ptr<Shared>& shared) noexcept;
};

void WakeWatch::Shared::Work(const std::shared_ptr<Shared>& shared) noexcept {
  struct Watched {
    Id id;
    IPv4Bytes address;
    TimePoint deadline;
  };
  std::vector<Watched> watched;
  std::vector<Request> added;
  const std::stop_token stop = shared->stop.get_token();
  WakeWatchProbes& probes = *shared->probes;
  WakeWatchClock& clock = *shared->clock;

  try {
    for (;;) {
      {
        std::lock_guard lock(shared->mutex);
        for (Id id : shared->dropped) std::erase_if(watched, [id](const Watched& w) { return w.id == id; });
        shared->dropped.clear();
        added = std::exchange(shared->added, {});
        if (stop.stop_requested() || (watched.empty() && added.empty())) {
          shared->working = false;
          return;
        }
      }

      // Names are looked up once per wake, all together, as `wake --wait`
      // does; one that cannot be found ends its watch.
      if (!added.empty()) {
        std::vector<std::string> hosts;
        hosts.reserve(added.size());
        for (const Request& request : added) hosts.push_back(request.host);
        const ProbePipelineRun resolved = probes.Resolve(hosts, stop);
        if (stop.stop_requested()) continue;
        std::vector<Id> unknown;
        for (std::size_t i = 0; i < added.size(); ++i) {
          if (resolved.hosts[i].address)
            watched.push_back({added[i].id, *resolved.hosts[i].address, added[i].deadline});
          else
            unknown.push_back(added[i].id);
        }
        added.clear();
        shared->PostEnded(std::move(unknown));
      }

      const TimePoint roundStart = clock.Now();
      std::vector<Id> expired;
      std::erase_if(watched, [&](const Watched& w) {
        if (w.deadline > roundStart) return false;
        expired.push_back(w.id);
        return true;
      });
      shared->PostEnded(std::move(expired));
      if (watched.empty()) continue;

      std::vector<IPv4Bytes> addresses;
      TimePoint last = roundStart;
      for (const Watched& w : watched) {
        addresses.push_back(w.address);
        last = std::max(last, w.deadline);
      }
      // No request waits beyond the last watch's time, as `wake --wait`
      // stops waiting when its time is up.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(last - roundStart).count();
      const int timeoutMs = static_cast<int>(std::clamp<long long>(left, 1, kEchoTimeoutMs));
      const ProbePipelineRun run = probes.Probe(addresses, timeoutMs, stop);
      if (stop.stop_requested()) continue;
      if (run.socketError) {
        // No ICMP socket: nothing can be watched. The next F5 says so.
        std::vector<Id> all;
        for (const Watched& w : watched) all.push_back(w.id);
        watched.clear();
        shared->PostEnded(std::move(all));
        continue;
      }
      std::vector<bool> answered(watched.size(), false);
      for (std::size_t k = 0; k < watched.size(); ++k) {
        const std::optional<SweepResult>& echo = run.hosts[k].echo;
        if (!echo || echo->outcome != roEcho) continue;
        answered[k] = true;
        shared->receiver.Post(
            [id = watched[k].id, ms = echo->clockRoundTripMs](WakeWatch& watch) { watch.Answered(id, ms); });
      }
      std::size_t k = 0;
      std::erase_if(watched, [&](const Watched&) { return answered[k++]; });
      if (watched.empty()) continue;
      clock.SleepUntil(roundStart + kWakeProbeInterval, stop);
    }
  } catch (...) {
    // Whatever went wrong (no thread for a lookup, a socket that failed
    // midway), the watches end as silently as a host not found.
    std::vector<Id> all;
    for (const Watched& w : watched) all.push_back(w.id);
    for (const Request& request : added) all.push_back(request.id);
    {
      std::lock_guard lock(shared->mutex);
      for (const Request& request : shared->added) all.push_back(request.id);
      shared->added.clear();
      shared->dropped.clear();
      shared->working = false;
    }
    shared->PostEnded(std::move(all));
  }
}

WakeWatch::WakeWatch(ComputerList& list, std::function<StatusTexts()> texts, std::shared_ptr<WakeWatchProbes> probes,
                     std::shared_ptr<WakeWatchClock> clock, QObject* parent)
    : QObject(parent), list_(list), texts_(std::move(texts)), clock_(clock), shared_(std::make_shared<Shared>()) {
  shared_->receiver.Attach(this);
  shared_->probes = std::move(probes);
  shared_->clock = std::move(clock);
  connect(&list_, &ComputerList::dataChanged, this, &WakeWatch::StatusesChanged);
  connect(&list_, &ComputerList::rowsRemoved, this, &WakeWatch::EntriesRemoved);
  connect(&list_, &ComputerList::modelReset, this, &WakeWatch::EntriesRemoved);
}

WakeWatch::~WakeWatch() { Stop(); }

void WakeWatch::Watch(const QList<QPersistentModelIndex>& entries) {
  if (!shared_) return;
  const TimePoint deadline = clock_->Now() + kWakeWaitTime;
  std::vector<Shared::Request> requests;
  std::vector<Id> restarted;
  for (const QPersistentModelIndex& entry : entries) {
    if (!entry.isValid() || entry.model() != &list_) continue;
    // The same entry twice in one wake is watched once.
    if (std::any_of(requests.begin(), requests.end(), [this, &entry](const Shared::Request& r) {
          return watched_.at(r.id) == entry;
        }))
      continue;
    const auto old = std::find_if(watched_.begin(), watched_.end(), [&entry](const auto& w) { return w.second == entry; });
    if (old != watched_.end()) {
      restarted.push_back(old->first);
      watched_.erase(old);
    }
    const Id id = ++nextId_;
    watched_.emplace(id, entry);
    const QByteArrayView host = list_.Entry(entry.row()).Caption();
    requests.push_back({id, std::string(host.begin(), host.end()), deadline});
  }
  if (requests.empty()) return;

  bool start = false;
  {
    std::lock_guard lock(shared_->mutex);
    for (Id id : restarted) {
      // Not taken by the worker yet: simply replaced.
      if (std::erase_if(shared_->added, [id](const Shared::Request& r) { return r.id == id; }) == 0)
        shared_->dropped.push_back(id);
    }
    shared_->added.insert(shared_->added.end(), requests.begin(), requests.end());
    start = !std::exchange(shared_->working, true);
  }
  if (!start) return;
  try {
    std::thread(Shared::Work, shared_).detach();
  } catch (const std::system_error&) {
    // No thread to probe on: the entries were woken all the same, and the
    // user can still press F5. Nothing else is watched now either.
    {
      std::lock_guard lock(shared_->mutex);
      shared_->added.clear();
      shared_->dropped.clear();
      shared_->working = false;
    }
    watched_.clear();
    NoteIdle();
  }
}

void WakeWatch::Stop() {
  if (!shared_) return;
  shared_->receiver.Detach();
  {
    std::lock_guard lock(shared_->mutex);
    shared_->added.clear();
  }
  shared_->stop.request_stop();
  shared_.reset();
  watched_.clear();
  answeredDuringRefresh_.clear();
}

void WakeWatch::RefreshStarted() {
  refreshRunning_ = true;
  answeredDuringRefresh_.clear();
}

void WakeWatch::RefreshEnded() {
  refreshRunning_ = false;
  answeredDuringRefresh_.clear();
}

bool WakeWatch::IsWatched(const QModelIndex& entry) const {
  return std::any_of(watched_.begin(), watched_.end(), [&entry](const auto& w) { return w.second == entry; });
}

void WakeWatch::Answered(Id id, std::uint32_t roundTripMs) {
  const auto found = watched_.find(id);
  // Dropped meanwhile: deleted, woken again, or found answering by a refresh.
  if (found == watched_.end()) return;
  const QPersistentModelIndex entry = found->second;
  watched_.erase(found);
  if (entry.isValid()) {
    if (refreshRunning_) answeredDuringRefresh_.append({entry, roundTripMs});
    Write(entry, roundTripMs);
  }
  NoteIdle();
}

void WakeWatch::Ended(const std::vector<Id>& ids) {
  bool any = false;
  for (Id id : ids) any = watched_.erase(id) > 0 || any;
  if (any) NoteIdle();
}

void WakeWatch::Write(const QPersistentModelIndex& entry, std::uint32_t roundTripMs) {
  const int row = entry.row();
  // An entry without a status (only a hand-made list file has one) has
  // nowhere to show the answer; the refresh names that fault, the watch
  // stays silent.
  if (list_.Entry(row).SubItemCount() <= kSubItemStatus) return;
  const QScopedValueRollback<bool> writing(writing_, true);
  list_.SetSubItem(row, kSubItemStatus, TextCodec::System().Encode(StatusText(texts_(), {roEcho, roundTripMs})));
}

void WakeWatch::StatusesChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
  if (writing_) return;
  const int column = kSubItemStatus + 1;
  if (topLeft.column() > column || bottomRight.column() < column) return;
  // The status of a row within the change, if it has one.
  auto status = [&](const QPersistentModelIndex& entry) -> std::optional<QByteArray> {
    if (!entry.isValid() || entry.row() < topLeft.row() || entry.row() > bottomRight.row()) return std::nullopt;
    if (list_.Entry(entry.row()).SubItemCount() <= kSubItemStatus) return std::nullopt;
    return list_.SubItem(entry.row(), kSubItemStatus);
  };
  const StatusTexts texts = texts_();

  bool dropped = false;
  for (auto w = watched_.begin(); w != watched_.end();) {
    const std::optional<QByteArray> now = status(w->second);
    if (now && IsAnswer(*now, texts)) {
      // A refresh found it up: nothing is left to wait for.
      Drop(w++);
      dropped = true;
    } else {
      ++w;
    }
  }
  // Copied: writing changes the list, whose signals come back here.
  const auto answers = answeredDuringRefresh_;
  for (const auto& [entry, roundTripMs] : answers) {
    const std::optional<QByteArray> now = status(entry);
    if (now && !IsAnswer(*now, texts)) Write(entry, roundTripMs);
  }
  if (dropped) NoteIdle();
}

void WakeWatch::EntriesRemoved() {
  bool dropped = false;
  for (auto w = watched_.begin(); w != watched_.end();) {
    if (w->second.isValid()) {
      ++w;
      continue;
    }
    Drop(w++);
    dropped = true;
  }
  answeredDuringRefresh_.removeIf([](const auto& answer) { return !answer.first.isValid(); });
  if (dropped) NoteIdle();
}

void WakeWatch::Drop(std::map<Id, QPersistentModelIndex>::iterator watched) {
  const Id id = watched->first;
  watched_.erase(watched);
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  if (std::erase_if(shared_->added, [id](const Shared::Request& r) { return r.id == id; }) == 0)
    shared_->dropped.push_back(id);
}

void WakeWatch::NoteIdle() {
  if (watched_.empty()) emit idle();
}
