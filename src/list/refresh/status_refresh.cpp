// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/refresh/status_refresh.h"

#include "list/model/computer_entry.h"
#include "list/model/computer_list.h"
#include "list/texts/text_codec.h"

#include <QPointer>

QString StatusText(const StatusTexts& texts, const ProbeResult& result) {
  switch (result.outcome) {
    case roEcho: return QString::number(result.roundTripMs) + texts.onSuffix;
    case roTimedOut: return texts.off;
    case roError:
    case roUnreachable:
    case roTtlExpired: break;
  }
  return texts.error;
}

bool ProbeRun::Report(const std::vector<std::size_t>& indexes, const ProbeResult& result) {
  const QPointer<ProbeRun> alive(this);
  for (std::size_t index : indexes) {
    emit Result(index, result);
    if (!alive) return false;
  }
  return true;
}

StatusRefresh::StatusRefresh(ComputerList& list, StatusProber& prober, std::function<StatusTexts()> texts,
                             std::function<void(const QString&)> showMessage, QObject* parent)
    : QObject(parent), list_(list), prober_(&prober), texts_(std::move(texts)), showMessage_(std::move(showMessage)) {}

StatusRefresh::~StatusRefresh() = default;

void StatusRefresh::Start() {
  // F5 can come while a refresh runs (the window stays usable, and a box's
  // own event loop runs handlers too): the running one goes on, the new
  // request is dropped.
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
  boxShown_ = false;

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
  // A step already waiting in the queue comes after what the user did
  // since the last one; this result waits for it.
  if (!stepPosted_) Step();
}

void StatusRefresh::PostStep() {
  if (stepPosted_) return;
  stepPosted_ = true;
  QMetaObject::invokeMethod(this, &StatusRefresh::Step, Qt::QueuedConnection);
}

void StatusRefresh::Step() {
  stepPosted_ = false;
  // A box is open further up: it runs an event loop of its own, in which
  // further results arrive. They wait in results_ until the box is closed,
  // so there is one box at a time, each before its entry's status.
  if (!running_ || writing_) return;
  // Entries deleted meanwhile: their results and boxes are dropped.
  while (next_ < entries_.size() && !entries_[next_].isValid()) {
    ++next_;
    boxShown_ = false;
  }
  if (next_ == entries_.size()) {
    End(nullptr);
    return;
  }
  const std::optional<ProbeResult>& result = results_[static_cast<std::size_t>(next_)];
  if (!result) return;  // Take() comes back here when it is in

  const TextCodec& codec = TextCodec::System();
  if (result->outcome == roError && !boxShown_) {
    boxShown_ = true;
    writing_ = true;
    const QPointer<StatusRefresh> alive(this);
    const StatusTexts texts = texts_();
    showMessage_(texts.hostMissingPrefix + codec.Decode(hosts_[next_]) + texts.hostMissingSuffix);
    if (!alive) return;  // the window went while the box was open
    writing_ = false;
    // The status after whatever the user did meanwhile (the entry may be
    // gone by then).
    PostStep();
    return;
  }
  try {
    list_.SetSubItem(entries_[next_].row(), kSubItemStatus, codec.Encode(StatusText(texts_(), *result)));
  } catch (...) {
    End(std::current_exception());
    return;
  }
  ++next_;
  boxShown_ = false;
  // One status per turn of the event loop: what the user does between two
  // of them (a delete, a sort, F5) is handled before the next one.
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
