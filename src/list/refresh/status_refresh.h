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
// All probes run together, so a refresh takes about one receive timeout
// however many entries there are, and the calling (UI) thread processes its
// events all the while. What the user sees stays in list order: statuses
// are written in the order the entries had when the refresh began, and the
// boxes come one at a time, each before its entry's status.
//
// Results follow their entries, not positions: an entry sorted elsewhere
// meanwhile gets its own result where it now stands; an entry deleted
// meanwhile gets nothing (nor its box), and no other entry gets its result.
// Entries added meanwhile are not probed.
//
// An entry with fewer than three sub-items makes its status write throw the
// list's index error; that ends the refresh, and the probes still running
// are dropped.

#include "icmp_reply_status.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class ComputerList;

// One entry's outcome. roError means the probe failed: the box comes first.
struct ProbeResult {
  TReplyOutcome outcome = roError;
  std::uint32_t roundTripMs = 0;  // read for roEcho only
};

// A run of probes that a prober has started. While it lives, its results
// keep coming; destroying it drops every result not yet delivered.
class ProbeRun {
public:
  virtual ~ProbeRun() = default;
};

// What probes the hosts. The window's is a SweepProber (echo requests
// through one ICMP socket); tests give one that answers from a table.
class StatusProber {
public:
  // Delivers one host's result. Called once per host, in any order, on the
  // thread that started the run, from its event loop (or before Start
  // returns), and never after the run has been destroyed.
  using Report = std::function<void(std::size_t index, const ProbeResult& result)>;

  virtual ~StatusProber() = default;
  // Probes all `hosts` (captions, as the list holds them) at once.
  virtual std::unique_ptr<ProbeRun> Start(const QList<QByteArray>& hosts, Report report) = 0;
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

class StatusRefresh {
public:
  // `texts` is asked at every write, so a language chosen meanwhile counts
  // from the next write on. `showMessage` shows a plain modal box and
  // returns when the user has closed it.
  StatusRefresh(ComputerList& list, StatusProber& prober, std::function<StatusTexts()> texts,
                std::function<void(const QString&)> showMessage);
  ~StatusRefresh();
  StatusRefresh(const StatusRefresh&) = delete;
  StatusRefresh& operator=(const StatusRefresh&) = delete;

  // The refresh. Returns when every entry's status is written (or dropped).
  // A call while one runs (F5 again, from the events processed meanwhile)
  // returns at once and changes nothing. Throws the list's index error.
  void Run();

  bool Running() const { return running_; }

private:
  ComputerList& list_;
  StatusProber& prober_;
  std::function<StatusTexts()> texts_;
  std::function<void(const QString&)> showMessage_;
  bool running_ = false;
};
