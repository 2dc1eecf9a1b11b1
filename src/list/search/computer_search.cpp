// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/search/computer_search.h"

#include "net/base/errors.h"
#include "net/rtnetlink/local_network_search.h"

#include <QMetaObject>

#include <cerrno>
#include <system_error>

namespace {

QStringList Describe(const std::vector<LocalSubnet>& subnets) {
  QStringList texts;
  for (const auto& subnet : subnets)
    texts.append(QString::fromStdString(FormatSubnet(subnet) + " (" + subnet.interfaceName + ")"));
  return texts;
}

}  // namespace

SearchWork NetworkSearch() {
  return [](const SearchSteps& report, const std::function<bool()>& stopRequested) {
    LocalSearchSteps steps;
    // The lambdas hold report by reference, which is enough because steps is local to this call.
    // planned, found and named are called without a check, so the caller must set all three.
    steps.planned = [&report](const SubnetPlan& plan) {
      report.planned(Describe(plan.searched), Describe(plan.tooLarge));
    };
    steps.found = [&report](const std::vector<DiscoveredComputer>& computers) {
      QList<FoundComputer> found;
      // The name stays empty here. Names follow through named and are matched by position, so this
      // order must be kept.
      for (const auto& computer : computers) found.append({computer.address, computer.mac, {}});
      report.found(found);
    };
    steps.missed = [&report](const DiscoveryMisses& misses) {
      // missed alone may be left unset. With no misses there is nothing to tell, and the step is
      // skipped.
      if (misses.Total() == 0 || !report.missed) return;
      // A nonzero error code is turned into its text; with code 0 the message in sendError is
      // used.
      const std::string reason =
          misses.sendErrorCode != 0 ? SocketError::TextFor(misses.sendErrorCode) : misses.sendError;
      report.missed(static_cast<int>(misses.tableFull), static_cast<int>(misses.notSent),
                    QString::fromStdString(reason.empty() ? misses.sendError : reason));
    };
    steps.named = [&report](const ReverseNameResults& names) {
      QStringList texts;
      for (const auto& name : names.names) texts.append(QString::fromStdString(name));
      report.named(texts, static_cast<int>(names.unfinished));
    };
    steps.stopRequested = stopRequested;
    SearchLocalNetworks({}, steps);
  };
}

ComputerSearch::ComputerSearch(SearchWork work, QObject* parent) : QObject(parent), work_(std::move(work)) {}

ComputerSearch::~ComputerSearch() = default;  // the job cancels a search still running

void ComputerSearch::Cancel() { job_.Cancel(); }

// The job gets its own copy of work_, so the worker reads no member of this object. The worker
// only carries this along for the posted functions, which use it on the starting thread.
void ComputerSearch::Start() {
  // Each step is emitted here, and only while this search is the job's
  // current one: a search cancelled and started again meanwhile is a new
  // one, which the old one's steps no longer concern.
  const bool started = job_.Run([this, work = work_](std::stop_token stop, const BackgroundJob::Post& post) {
    SearchSteps steps;
    // Arguments are captured by value, since a posted function may run after the worker's own
    // lists are gone.
    steps.planned = [this, post](const QStringList& searched, const QStringList& tooLarge) {
      post([this, searched, tooLarge] { emit planned(searched, tooLarge); });
    };
    steps.found = [this, post](const QList<FoundComputer>& computers) {
      post([this, computers] { emit found(computers); });
    };
    steps.named = [this, post](const QStringList& names, int unanswered) {
      post([this, names, unanswered] { emit named(names, unanswered); });
    };
    steps.missed = [this, post](int tableFull, int notAsked, const QString& reason) {
      post([this, tableFull, notAsked, reason] { emit missed(tableFull, notAsked, reason); });
    };
    // An exception from the work becomes the error text, so a failed search that was not cancelled
    // still ends with finished.
    QString error;
    try {
      work(steps, [stop] { return stop.stop_requested(); });
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
    return std::function<void()>([this, error] { emit finished(error); });
  });
  // No thread to search with: the search ends at once and says why.
  if (!started)
    QMetaObject::invokeMethod(
        this, [this] { emit finished(QString::fromStdString(std::system_category().message(EAGAIN))); },
        Qt::QueuedConnection);
}
