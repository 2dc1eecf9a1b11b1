// SPDX-License-Identifier: GPL-3.0-or-later
// The search's worker: its steps reach the starting thread in order as
// signals, an error ends it with its message, and a cancelled search (or one
// whose object is gone) reports nothing more and is told to stop.
#include "list/search/computer_search.h"
#include "net/base/errors.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A search that reports fixed steps.
SearchWork Steps(QStringList searched, QList<FoundComputer> computers, QStringList names) {
  return [=](const SearchSteps& report, const std::function<bool()>&) {
    report.planned(searched, {"198.18.32.0/20 (eth1)"});
    if (searched.isEmpty()) return;
    report.found(computers);
    report.named(names, 1);
  };
}

// A search that waits until it is told to stop, then notes that it was and
// reports once more (which nobody must receive).
struct Stoppable {
  std::atomic<bool> started{false};
  std::atomic<bool> stopped{false};

  SearchWork Work() {
    return [this](const SearchSteps& report, const std::function<bool()>& stopRequested) {
      report.planned({"192.0.2.0/24 (eth0)"}, {});
      started = true;
      // Bounded: a search never stopped ends the test with a failure, not a hang.
      for (int i = 0; i < 1000 && !stopRequested(); ++i) std::this_thread::sleep_for(10ms);
      stopped = stopRequested();
      report.found({FoundComputer{}});
      throw KelvanoError("after the stop");
    };
  }

  // Waits (bounded) for the worker to reach `flag`.
  static bool Reached(const std::atomic<bool>& flag) {
    for (int i = 0; i < 1000 && !flag; ++i) std::this_thread::sleep_for(10ms);
    return flag;
  }
};

// Lets queued events arrive for a while.
void Drain() {
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace

TEST(ComputerSearch, StepsArriveInOrderOnTheStartingThread) {
  const QList<FoundComputer> computers{{{192, 0, 2, 5}, {2, 0, 0, 0, 0, 5}, {}},
                                       {{192, 0, 2, 6}, {2, 0, 0, 0, 0, 6}, {}}};
  ComputerSearch search(Steps({"192.0.2.0/24 (eth0)"}, computers, {"fünf.example", ""}));
  QStringList order;
  QThread* const uiThread = QThread::currentThread();
  QObject::connect(&search, &ComputerSearch::planned, [&](const QStringList& searched, const QStringList& tooLarge) {
    EXPECT_EQ(QThread::currentThread(), uiThread);
    EXPECT_EQ(searched, QStringList{"192.0.2.0/24 (eth0)"});
    EXPECT_EQ(tooLarge, QStringList{"198.18.32.0/20 (eth1)"});
    order.append("planned");
  });
  QObject::connect(&search, &ComputerSearch::found, [&](const QList<FoundComputer>& got) {
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1].address, (IPv4Bytes{192, 0, 2, 6}));
    order.append("found");
  });
  QObject::connect(&search, &ComputerSearch::named, [&](const QStringList& names, int unanswered) {
    EXPECT_EQ(names, (QStringList{"fünf.example", ""}));
    EXPECT_EQ(unanswered, 1);
    order.append("named");
  });
  QSignalSpy finished(&search, &ComputerSearch::finished);
  search.Start();
  EXPECT_TRUE(search.Running());
  ASSERT_TRUE(finished.wait(5000));
  EXPECT_EQ(order, (QStringList{"planned", "found", "named"}));
  EXPECT_EQ(finished.at(0).at(0).toString(), "");
  EXPECT_FALSE(search.Running());
}

TEST(ComputerSearch, NothingToSearchAndFailuresEndTheSearch) {
  struct Case {
    const char* what;
    SearchWork work;
    int plannedSignals;
    QString error;
  };
  const Case cases[] = {
      {"no network", Steps({}, {}, {}), 1, ""},
      {"an error", [](const SearchSteps&, const std::function<bool()>&) {
         throw KelvanoError("Cannot read the network tables of the kernel (socket: Permission denied)");
       },
       0, "Cannot read the network tables of the kernel (socket: Permission denied)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComputerSearch search(c.work);
    QSignalSpy planned(&search, &ComputerSearch::planned);
    QSignalSpy found(&search, &ComputerSearch::found);
    QSignalSpy finished(&search, &ComputerSearch::finished);
    search.Start();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(planned.count(), c.plannedSignals);
    EXPECT_EQ(found.count(), 0);
    EXPECT_EQ(finished.at(0).at(0).toString(), c.error);
  }
}

TEST(ComputerSearch, ACancelledSearchIsToldToStopAndReportsNothingMore) {
  Stoppable worker;
  ComputerSearch search(worker.Work());
  QSignalSpy planned(&search, &ComputerSearch::planned);
  QSignalSpy found(&search, &ComputerSearch::found);
  QSignalSpy finished(&search, &ComputerSearch::finished);
  search.Start();
  ASSERT_TRUE(Stoppable::Reached(worker.started));
  search.Cancel();
  EXPECT_FALSE(search.Running());
  ASSERT_TRUE(Stoppable::Reached(worker.stopped));
  Drain();
  // What it posted before the cancel is dropped as well.
  EXPECT_EQ(planned.count(), 0);
  EXPECT_EQ(found.count(), 0);
  EXPECT_EQ(finished.count(), 0);

  // A new start is a new search, with signals of its own.
  Stoppable second;
  ComputerSearch again(second.Work());
  QSignalSpy secondFinished(&again, &ComputerSearch::finished);
  again.Start();
  ASSERT_TRUE(Stoppable::Reached(second.started));
  again.Start();  // cancels the first run of `again` and starts another
  ASSERT_TRUE(Stoppable::Reached(second.stopped));
  again.Cancel();
  Drain();
  EXPECT_EQ(secondFinished.count(), 0);
}

TEST(ComputerSearch, ASearchThatGoesAwayLeavesItsWorkerToEndAlone) {
  Stoppable worker;
  {
    ComputerSearch search(worker.Work());
    search.Start();
    ASSERT_TRUE(Stoppable::Reached(worker.started));
  }  // destroyed while the worker runs: no wait, no crash
  ASSERT_TRUE(Stoppable::Reached(worker.stopped));
  Drain();
}
