// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/refresh/status_refresh.h"

#include "list/model/computer_entry.h"
#include "list/model/computer_list.h"
#include "list/texts/text_codec.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

namespace {

// No probe could be made at all: said once for the whole refresh.
bool NoPing(const ProbeOutcome& outcome) {
  return outcome.reach == Reach::Failed && outcome.error.fault == Fault::NoSocket;
}

// Its network's relay gave no status: the relay is named, once.
bool RelayFailed(const ProbeOutcome& outcome) {
  return outcome.reach == Reach::Failed && outcome.error.fault == Fault::RelayFailed;
}

// A computer that cannot be found, or whose probe failed: its own box.
bool HostMissing(const ProbeOutcome& outcome) {
  return (outcome.reach == Reach::NotFound || outcome.reach == Reach::Failed) && !NoPing(outcome) &&
         !RelayFailed(outcome);
}

}  // namespace

bool ProbeRun::Report(const std::vector<std::size_t>& indexes, const ProbeResult& result) {
  const QPointer<ProbeRun> alive(this);
  for (std::size_t index : indexes) {
    emit Result(index, result);
    if (!alive) return false;
  }
  return true;
}

StatusRefresh::StatusRefresh(ComputerList& list, StatusProber& prober, std::function<BoxTexts()> texts, ShowBox showBox,
                             QObject* parent)
    : QObject(parent), list_(list), prober_(&prober), texts_(std::move(texts)), showBox_(std::move(showBox)) {}

StatusRefresh::~StatusRefresh() = default;

void StatusRefresh::Start() {
  // F5 while a refresh runs: the running one goes on, the new request is
  // dropped.
  if (running_) return;
  failure_ = nullptr;
  const int count = list_.Count();
  if (count == 0) {
    emit finished();
    return;
  }

  entries_.clear();
  hosts_.clear();
  entries_.reserve(count);
  hosts_.reserve(count);
  for (int position = 0; position < count; ++position) {
    entries_.append(QPersistentModelIndex(list_.index(position, 0)));
    hosts_.append(list_.Entry(position).Caption().toByteArray());
  }
  results_.assign(static_cast<std::size_t>(count), std::nullopt);
  next_ = 0;
  atNext_ = AtNext::Waiting;
  noPingShown_ = false;
  relaysShown_.clear();
  ++generation_;

  run_ = prober_->Start(hosts_);
  running_ = true;
  connect(run_.get(), &ProbeRun::Result, this, &StatusRefresh::Take);
}

void StatusRefresh::Cancel() {
  if (!running_) return;
  running_ = false;
  run_.reset();
}

void StatusRefresh::Take(std::size_t index, const ProbeResult& result) {
  if (!running_ || index >= results_.size() || results_[index]) return;
  results_[index] = result;
  // The entry the refresh waits for: its step comes now.
  if (static_cast<qsizetype>(index) == next_ && atNext_ == AtNext::Waiting) Step();
}

void StatusRefresh::PostStep() {
  QMetaObject::invokeMethod(this, &StatusRefresh::Step, Qt::QueuedConnection);
}

void StatusRefresh::Step() {
  // A box is open: the refresh goes on when it is closed.
  if (!running_ || atNext_ == AtNext::BoxOpen) return;
  std::exception_ptr failure;
  QString box;
  Next next = Next::Wait;
  {
    // One Changed() for the slice, sent before the refresh ends or opens
    // a box, not one per status.
    const ComputerList::ChangeBatch batch(list_);
    next = WriteSlice(failure, box);
  }
  switch (next) {
    case Next::Wait: return;  // Take() comes back here when the result is in
    case Next::Turn: PostStep(); return;
    case Next::Box: {
      atNext_ = AtNext::BoxOpen;
      const QPointer<StatusRefresh> self(this);
      showBox_(box, [self, generation = generation_] {
        if (self) self->BoxClosed(generation);
      });
      return;
    }
    case Next::End: End(failure); return;
  }
}

StatusRefresh::Next StatusRefresh::WriteSlice(std::exception_ptr& failure, QString& box) {
  // The statuses that are in are written for a slice of time, then the
  // event loop turns: what the user does meanwhile (a delete, a sort, F5)
  // is handled before the next ones.
  const auto sliceEnd = std::chrono::steady_clock::now() + kStatusWriteSlice;
  for (bool wrote = false;; wrote = true) {
    // Entries deleted meanwhile: their results and boxes are dropped.
    while (next_ < entries_.size() && !entries_[next_].isValid()) {
      ++next_;
      atNext_ = AtNext::Waiting;
    }
    if (next_ == entries_.size()) return Next::End;
    const std::optional<ProbeResult>& result = results_[static_cast<std::size_t>(next_)];
    if (!result) return Next::Wait;

    if (atNext_ == AtNext::Waiting) {
      const bool noPing = NoPing(result->outcome) && !noPingShown_;
      const int relay = result->outcome.error.code;
      const bool relayBox = RelayFailed(result->outcome) &&
                            std::find(relaysShown_.begin(), relaysShown_.end(), relay) == relaysShown_.end();
      if (noPing || relayBox || HostMissing(result->outcome)) {
        // A box comes after a turn of the event loop, so what the user did
        // while the statuses before it were written is handled first.
        if (wrote) return Next::Turn;
        const BoxTexts texts = texts_();
        if (relayBox) relaysShown_.push_back(relay);
        box = noPing     ? texts.noPing
              : relayBox ? (texts.relayFailed ? texts.relayFailed(relay) : QString())
                         : texts.hostMissingPrefix + TextCodec::System().Decode(hosts_[next_]) +
                               texts.hostMissingSuffix;
        noPingShown_ = noPingShown_ || noPing;
        // A relay's box without words (none given): its status alone.
        if (!relayBox || noPing || !box.isEmpty()) return Next::Box;
      }
    }
    try {
      const ProbeOutcome& outcome = result->outcome;
      list_.SetStatus(entries_[next_].row(), outcome.reach, outcome.ms, result->sentAt);
    } catch (...) {
      failure = std::current_exception();
      return Next::End;
    }
    ++next_;
    atNext_ = AtNext::Waiting;
    if (!running_ || std::chrono::steady_clock::now() >= sliceEnd) return Next::Turn;
  }
}

void StatusRefresh::BoxClosed(std::uint64_t generation) {
  if (!running_ || generation != generation_ || atNext_ != AtNext::BoxOpen) return;
  atNext_ = AtNext::BoxClosed;
  // The status after whatever the user did meanwhile (the entry may be gone
  // by then).
  PostStep();
}

void StatusRefresh::End(std::exception_ptr failure) {
  if (!running_) return;
  running_ = false;
  failure_ = std::move(failure);
  // Drops whatever the prober still has on its way.
  run_.reset();
  emit finished();
}
