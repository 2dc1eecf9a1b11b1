// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status refresh: every computer of the list probed at once, each
// entry's "Ping" column written from its outcome.
//
//   outcome                               status text          box first
//   echo (roEcho), N ms                   "N" + onSuffix       -
//   no answer (roTimedOut)                off                  -
//   unreachable, TTL expired              error                -
//   the probe failed (roError): a name    error                hostMissingPrefix
//     that cannot be resolved, no socket,                      + host +
//     a redirect or the like about it                          hostMissingSuffix
//
// All probes run together on the prober's worker, so a refresh takes about
// one receive timeout however many entries there are. Start() returns at
// once; each result reaches the refresh as a signal from the event loop of
// the thread that started it, and finished() follows the last status. What
// the user sees stays in list order: statuses are written in the order the
// entries had when the refresh began, and the boxes come one at a time,
// each before its entry's status.
//
// Results follow their entries, not positions: an entry sorted elsewhere
// meanwhile gets its own result where it now stands; an entry deleted
// meanwhile gets nothing (nor its box), and no other entry gets its result.
// Entries added meanwhile are not probed.
//
// An entry with fewer than three sub-items makes its status write fail with
// the list's index error; that ends the refresh (Failure() holds the error
// when finished() comes), and the probes still running are dropped.

#include "net/icmp/icmp_reply_status.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ComputerList;

// One entry's outcome. roError means the probe failed: the box comes first.
struct ProbeResult {
  TReplyOutcome outcome = roError;
  std::uint32_t roundTripMs = 0;  // read for roEcho only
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

// What probes the hosts. The window's is a SweepProber (echo requests
// through one ICMP socket on a worker thread); tests give ones that answer
// from a table or when they are told to.
class StatusProber {
public:
  virtual ~StatusProber() = default;
  // Probes all `hosts` (captions, as the list holds them) at once.
  virtual std::unique_ptr<ProbeRun> Start(const QList<QByteArray>& hosts) = 0;
};

// The texts of the current language that the refresh writes and shows.
struct StatusTexts {
  QString onSuffix;           // StatusOnSuffix, " ms (An)"
  QString off;                // StatusOff, "NA (Aus)"
  QString error;              // StatusError, "Fehler"
  QString hostMissingPrefix;  // MsgHostMissingPrefix, "Fehler: Computer "
  QString hostMissingSuffix;  // MsgHostMissingSuffix, " ist nicht vorhanden!"
};

// The status text for a result (the table above).
QString StatusText(const StatusTexts& texts, const ProbeResult& result);

class StatusRefresh : public QObject {
  Q_OBJECT

public:
  // `texts` is asked at every write, so a language chosen meanwhile counts
  // from the next write on. `showMessage` shows a plain modal box and
  // returns when the user has closed it (the one modal wait of a refresh,
  // and the toolkit's own).
  StatusRefresh(ComputerList& list, StatusProber& prober, std::function<StatusTexts()> texts,
                std::function<void(const QString&)> showMessage, QObject* parent = nullptr);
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
  void Take(std::size_t index, const ProbeResult& result);
  // The next step in list order, once its result is in: the entry's box,
  // or its status. Each step comes in a turn of the event loop of its own.
  void Step();
  void PostStep();
  void End(std::exception_ptr failure);

  ComputerList& list_;
  StatusProber* prober_;
  std::function<StatusTexts()> texts_;
  std::function<void(const QString&)> showMessage_;

  bool running_ = false;
  bool writing_ = false;     // a box of Step() is open further up the stack
  bool stepPosted_ = false;  // a Step() waits in the event queue
  bool boxShown_ = false;    // the box of entry next_ has been shown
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
