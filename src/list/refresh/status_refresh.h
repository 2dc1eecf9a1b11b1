// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status refresh: every computer of the list probed at once, each
// entry's status set from what its probe found (the list derives the text,
// status_words.h).
//
//   found                                  box first
//   answered, no answer, unreachable,      -
//     TTL expired
//   not found, or the probe failed (a      hostMissingPrefix + host + hostMissingSuffix
//     redirect or the like about it, a
//     request that could not leave)
//   no probe could be made at all (no      noPing, once for the whole refresh
//     ICMP socket, no usable helper)
//   its network's relay gave no status     relayFailed(code), once per relay; the
//     (Fault::RelayFailed)                   entry is "Fehler"
//
// All probes run together on the prober's worker, so a refresh takes about
// one receive timeout however many entries there are. Start() returns at
// once; each result reaches the refresh as a signal from the event loop of
// the thread that started it, and finished() follows the last status. What
// the user sees stays in list order: statuses are written in the order the
// entries had when the refresh began, and the boxes come one at a time,
// each before its entry's status. A box is opened and the refresh goes on
// when it is closed; nothing waits in a loop of its own.
//
// Results follow their entries, not positions: an entry sorted elsewhere
// meanwhile gets its own result where it now stands; an entry deleted
// meanwhile gets nothing (nor its box), and no other entry gets its result.
// Entries added meanwhile are not probed.
//
// An entry with fewer than three sub-items makes its status write fail with
// the list's index error; that ends the refresh (Failure() holds the error
// when finished() comes), and the probes still running are dropped.

#include "net/probe/probe_outcome.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// How long statuses that are in are written before the event loop turns
// (a refresh's, a watch's): well below what a user notices as a stutter,
// and ten thousand of them cost no ten thousand turns.
inline constexpr std::chrono::milliseconds kStatusWriteSlice{4};

class ComputerList;

// One entry's result: what its probe found, and when its request left.
struct ProbeResult {
  ProbeOutcome outcome;
  SentAt sentAt;
};

// A run of probes that a prober has started, living on the thread that
// started it. Each host's result comes as Result(), from that thread's event
// loop, never before Start() has returned. Destroying the run drops every
// result not yet delivered; the prober's worker may go on for a while, but
// nothing of it reaches anyone any more. A receiver of Result() may destroy
// the run there and then.
class ProbeRun : public QObject {
  Q_OBJECT

public:
  ~ProbeRun() override = default;

signals:
  // Once per host, in any order; `index` is the host's position in the list
  // of hosts given to Start().
  void Result(std::size_t index, ProbeResult result);

protected:
  // Emits Result() for each of `indexes`. False when a receiver destroyed
  // the run meanwhile: then the caller must not touch it any more.
  bool Report(const std::vector<std::size_t>& indexes, const ProbeResult& result);
};

// What probes the hosts. The window's is its WindowProber (echo requests
// through one ICMP socket on a worker thread); tests give ones that answer
// from a table or when they are told to.
class StatusProber {
public:
  virtual ~StatusProber() = default;
  // Probes all `hosts` (captions, as the list holds them) at once.
  virtual std::unique_ptr<ProbeRun> Start(const QList<QByteArray>& hosts) = 0;
};

// The boxes' texts of the current language.
struct BoxTexts {
  QString hostMissingPrefix;  // MsgHostMissingPrefix, "Fehler: Computer "
  QString hostMissingSuffix;  // MsgHostMissingSuffix, " ist nicht vorhanden!"
  QString noPing;             // MsgNoPing: why nothing could be probed, and how to allow it
  // The box for the relay a Fault::RelayFailed code names (its computers
  // are "Fehler"); none: no box.
  std::function<QString(int code)> relayFailed;
};

class StatusRefresh : public QObject {
  Q_OBJECT

public:
  // Shows a plain box with `text` and returns at once; `closed` is called
  // (from the event loop) when the user has closed it.
  using ShowBox = std::function<void(const QString& text, std::function<void()> closed)>;

  // `texts` is asked at each box, so the language of that moment counts.
  StatusRefresh(ComputerList& list, StatusProber& prober, std::function<BoxTexts()> texts, ShowBox showBox,
                QObject* parent = nullptr);
  ~StatusRefresh() override;
  StatusRefresh(const StatusRefresh&) = delete;
  StatusRefresh& operator=(const StatusRefresh&) = delete;

  // Starts the refresh and returns at once; finished() comes when every
  // entry's status is written (or dropped), for an empty list before Start()
  // returns. A call while one runs (F5 again) changes nothing.
  void Start();

  // Ends a running refresh where it stands, without finished(): results
  // still to come and the boxes they would raise are dropped (the window is
  // closing). The prober's worker is not waited for.
  void Cancel();

  bool Running() const { return running_; }

  // The error that ended the last refresh (the list's index error), or null.
  std::exception_ptr Failure() const { return failure_; }

  // Probes through `prober` from the next refresh on.
  void SetProber(StatusProber& prober) { prober_ = &prober; }

signals:
  void finished();

private:
  // Where the refresh stands with the entry at next_.
  enum class AtNext { Waiting, BoxOpen, BoxClosed };

  // What comes after a slice of statuses.
  enum class Next { Wait, Turn, Box, End };

  void Take(std::size_t index, const ProbeResult& result);
  // The next steps in list order, as far as their results are in: an
  // entry's box, or statuses for kStatusWriteSlice, then the
  // event loop turns before the rest.
  void Step();
  // Writes the statuses that are in, up to a box (its text in `box`), the
  // end (a failure in `failure`) or the end of the slice.
  Next WriteSlice(std::exception_ptr& failure, QString& box);
  void PostStep();
  void BoxClosed(std::uint64_t generation);
  void End(std::exception_ptr failure);

  ComputerList& list_;
  StatusProber* prober_;
  std::function<BoxTexts()> texts_;
  ShowBox showBox_;

  bool running_ = false;
  std::uint64_t generation_ = 0;  // of the running refresh, so a late box close finds it gone
  AtNext atNext_ = AtNext::Waiting;
  bool noPingShown_ = false;  // the one box for no probe at all
  std::vector<int> relaysShown_;  // the relays named already, by code: each once
  std::exception_ptr failure_;
  std::unique_ptr<ProbeRun> run_;
  // Each entry by identity (a persistent index moves with its entry when the
  // list is sorted and becomes invalid when the entry is deleted), the host
  // it was probed for, and its result once it has come.
  QList<QPersistentModelIndex> entries_;
  QList<QByteArray> hosts_;
  std::vector<std::optional<ProbeResult>> results_;
  qsizetype next_ = 0;  // the first entry whose status is not yet written
};
