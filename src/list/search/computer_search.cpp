// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/search/computer_search.h"

#include "list/worker/receiver_link.h"
#include "net/base/errors.h"
#include "net/rtnetlink/local_network_search.h"

#include <atomic>
#include <system_error>
#include <thread>

// What a search's worker shares with the search that started it.
struct ComputerSearch::Shared {
  // The search, on its thread; detached once the search is cancelled or gone.
  ReceiverLink<ComputerSearch> receiver;
  std::atomic<bool> stop{false};
};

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
    steps.planned = [&report](const SubnetPlan& plan) {
      report.planned(Describe(plan.searched), Describe(plan.tooLarge));
    };
    steps.found = [&report](const std::vector<DiscoveredComputer>& computers) {
      QList<FoundComputer> found;
      for (const auto& computer : computers) found.append({computer.address, computer.mac, {}});
      report.found(found);
    };
    steps.missed = [&report](const DiscoveryMisses& misses) {
      if (misses.Total() == 0 || !report.missed) return;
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

ComputerSearch::~ComputerSearch() { Cancel(); }

void ComputerSearch::Cancel() {
  if (!current_) return;
  current_->receiver.Detach();
  current_->stop = true;
  current_.reset();
}

void ComputerSearch::Post(const std::shared_ptr<Shared>& shared, std::function<void(ComputerSearch&)> deliver) {
  // Queued behind everything the worker posted before; a search cancelled
  // and started again meanwhile is a new one, which this no longer concerns.
  shared->receiver.Post([shared, deliver = std::move(deliver)](ComputerSearch& search) {
    if (search.current_ == shared) deliver(search);
  });
}

void ComputerSearch::Start() {
  Cancel();
  auto shared = std::make_shared<Shared>();
  shared->receiver.Attach(this);
  current_ = shared;

  auto worker = [shared, work = work_] {
    SearchSteps steps;
    steps.planned = [shared](const QStringList& searched, const QStringList& tooLarge) {
      Post(shared, [searched, tooLarge](ComputerSearch& search) { emit search.planned(searched, tooLarge); });
    };
    steps.found = [shared](const QList<FoundComputer>& computers) {
      Post(shared, [computers](ComputerSearch& search) { emit search.found(computers); });
    };
    steps.named = [shared](const QStringList& names, int unanswered) {
      Post(shared, [names, unanswered](ComputerSearch& search) { emit search.named(names, unanswered); });
    };
    steps.missed = [shared](int tableFull, int notAsked, const QString& reason) {
      Post(shared, [tableFull, notAsked, reason](ComputerSearch& search) {
        emit search.missed(tableFull, notAsked, reason);
      });
    };
    QString error;
    try {
      work(steps, [shared] { return shared->stop.load(); });
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
    Post(shared, [error](ComputerSearch& search) {
      search.current_.reset();
      emit search.finished(error);
    });
  };
  try {
    std::thread(std::move(worker)).detach();
  } catch (const std::system_error& e) {
    // No thread to search with: the search ends at once and says why.
    Post(shared, [error = QString::fromUtf8(e.what())](ComputerSearch& search) {
      search.current_.reset();
      emit search.finished(error);
    });
  }
}
