// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding the computers of the local networks for the window, the way
// kelvano-cli discover finds them: every directly connected IPv4 subnet of
// at most /22 that is searched there too, the neighbour table read after
// each address was poked, then the reverse names looked up side by side
// (at most kReverseNameTimeLimit).
//
// The search runs on a worker thread of its own and hands each step to the
// thread that started it, through that thread's event queue, as the
// signals below. Cancelling (or destroying the search) is instant: no
// signal of that search comes any more, and its worker ends on its own,
// within a poll of the neighbour table or, inside the name lookups, at
// their time limit. Nothing waits for it.

#include "list/search/found_computers.h"
#include "list/worker/background_job.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Where a search's work reports its steps; called on the worker thread.
struct SearchSteps {
  // The networks searched and those left out for their size, each as
  // "192.0.2.0/24 (eth0)". Nothing searched: nothing more is reported.
  std::function<void(const QStringList& searched, const QStringList& tooLarge)> planned;
  // The computers found, in network and address order, without names.
  std::function<void(const QList<FoundComputer>& computers)> found;
  // Their names in the same order ("" for none), and how many lookups the
  // time limit cut off.
  std::function<void(const QStringList& names, int unanswered)> named;
  // Between found and named, when some addresses never got the chance to
  // answer (DiscoveryMisses): how many for a full neighbour table, how many
  // could not be asked, and the first reason for that.
  std::function<void(int tableFull, int notAsked, const QString& reason)> missed;
};

// One search, run on the worker. It polls `stopRequested` between short
// waits and returns soon once that answers true. Throws KelvanoError.
using SearchWork = std::function<void(const SearchSteps& report, const std::function<bool()>& stopRequested)>;

// The search of the machine's own networks.
SearchWork NetworkSearch();

class ComputerSearch : public QObject {
  Q_OBJECT

public:
  explicit ComputerSearch(SearchWork work = NetworkSearch(), QObject* parent = nullptr);
  ~ComputerSearch() override;  // cancels a search still running, without waiting for it
  ComputerSearch(const ComputerSearch&) = delete;
  ComputerSearch& operator=(const ComputerSearch&) = delete;

  // Starts a search; one still running is cancelled first.
  void Start();
  void Cancel();
  // From Start() to finished(), unless cancelled.
  bool Running() const { return job_.Running(); }

signals:
  void planned(const QStringList& searched, const QStringList& tooLarge);
  void found(const QList<FoundComputer>& computers);
  void named(const QStringList& names, int unanswered);
  void missed(int tableFull, int notAsked, const QString& reason);
  // The last signal of a search: an empty error when it ran to its end,
  // otherwise what went wrong.
  void finished(const QString& error);

private:
  SearchWork work_;
  BackgroundJob job_;
};
