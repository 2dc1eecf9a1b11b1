// SPDX-License-Identifier: GPL-3.0-or-later
// The window's prober against a world of its own: hosts that answer from
// their Nth probe on (or stop answering), a clock that moves a second per
// round, and rounds the test can hold while it acts as the user would
// (sorts, deletes, wakes again, switches the language, refreshes, closes).
// Watches, refreshes and the two meeting run on its one worker. No sockets:
// the real probes are tested through the window in tests/e2e/wake_watch.sh.
#include "list/model/computer_list.h"
#include "list/refresh/status_refresh.h"
#include "list/refresh/window_prober.h"
#include "list_fixture.h"
#include "net/base/program_defaults.h"
#include "support/fake_wake_world.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

const StatusWords kGerman{" ms (An)", "NA (Aus)", "Fehler"};
const StatusWords kEnglish{" ms (On)", "NA (Off)", "Error"};

IPv4Bytes TestNet(int n) { return {198, 51, 100, static_cast<std::uint8_t>(n)}; }

class WakeWatchTest : public ListFixture {
public:
  WakeWatchTest() { list.SetStatusWords(kGerman); }

protected:
  // An entry that shows the off text, as one about to be woken does.
  void AddOff(const QByteArray& host) {
    ASSERT_TRUE(list.AddEntry(host, "Keller", "00-11-22-33-44-55"));
    list.SetSubItem(list.Count() - 1, kSubItemStatus, "NA (Aus)");
  }

  int RowOf(const QByteArray& host) const {
    for (int row = 0; row < list.Count(); ++row)
      if (list.Entry(row).Caption() == host) return row;
    return -1;
  }
  QByteArray StatusOf(const QByteArray& host) const { return list.SubItem(RowOf(host), kSubItemStatus); }

  void Wake(std::initializer_list<QByteArray> hosts, WatchTarget target = WatchTarget::Up) {
    QList<QPersistentModelIndex> entries;
    for (const QByteArray& host : hosts) entries.append(QPersistentModelIndex(list.index(RowOf(host), 0)));
    watch->Watch(entries, target);
  }

  // Lets the watch run until nothing is watched (bounded).
  bool WaitIdle() {
    QSignalSpy idle(watch.get(), &WindowProber::idle);
    return watch->Idle() || idle.wait(20000);
  }

  // A status refresh through the same prober, run to its end (bounded).
  bool Refresh() {
    StatusRefresh refresh(list, *watch, [] { return BoxTexts{}; }, [](const QString&, std::function<void()> closed) {
      closed();
    });
    QSignalSpy finished(&refresh, &StatusRefresh::finished);
    refresh.Start();
    return !finished.isEmpty() || finished.wait(20000);
  }

  std::shared_ptr<FakeWakeWorld> world = std::make_shared<FakeWakeWorld>();
  std::unique_ptr<WindowProber> watch = std::make_unique<WindowProber>(list, world, world);
};

// --- The answer's status -----------------------------------------------------------

struct AnswerRow {
  const char* what;
  int answersOnProbe;
  std::uint32_t roundTripMs;
  StatusWords textsAtAnswer;
  QByteArray expected;
  friend void PrintTo(const AnswerRow& row, std::ostream* os) { *os << row.what; }
};

class AnswerText : public WakeWatchTest, public testing::WithParamInterface<AnswerRow> {};

TEST_P(AnswerText, IsWrittenInTheLanguageOfTheMomentItComes) {
  const AnswerRow& row = GetParam();
  AddOff("quiet-pc");
  AddOff("woken-pc");
  AddOff("other-pc");
  world->Add("woken-pc", {TestNet(2), row.answersOnProbe, row.roundTripMs});
  world->HoldRound(row.answersOnProbe);
  Wake({"woken-pc"});
  EXPECT_TRUE(watch->IsWatched(list.index(RowOf("woken-pc"), 0)));

  ASSERT_TRUE(world->WaitHeld());
  QCoreApplication::processEvents();
  EXPECT_EQ(StatusOf("woken-pc"), "NA (Aus)") << "nothing changes while it waits";
  list.SetStatusWords(row.textsAtAnswer);  // the user switches the language meanwhile
  world->Release();
  ASSERT_TRUE(WaitIdle());

  EXPECT_EQ(StatusOf("woken-pc"), row.expected);
  EXPECT_EQ(StatusOf("quiet-pc"), "NA (Aus)");
  EXPECT_EQ(StatusOf("other-pc"), "NA (Aus)");
  EXPECT_FALSE(watch->IsWatched(list.index(RowOf("woken-pc"), 0)));
  EXPECT_EQ(world->ProbesOf("woken-pc"), row.answersOnProbe) << "an answer ends the watch";
  // Once a second: round r starts r-1 seconds after the wake.
  EXPECT_EQ(world->Elapsed(), std::chrono::seconds(row.answersOnProbe - 1));
}

INSTANTIATE_TEST_SUITE_P(
    WindowProberWatch, AnswerText,
    testing::Values(AnswerRow{"German, at once", 1, 12, kGerman, "12 ms (An)"},
                    AnswerRow{"English chosen while waiting, under a millisecond", 3, 0, kEnglish, "0 ms (On)"},
                    AnswerRow{"German after 40 silent seconds", 41, 250, kGerman, "250 ms (An)"}));

// --- Results follow their entries ----------------------------------------------------

TEST_F(WakeWatchTest, SortedEntriesGetTheirOwnResults) {
  for (const char* host : {"a-pc", "b-pc", "c-pc", "d-pc"}) AddOff(host);
  world->Add("a-pc", {TestNet(1), 2, 11});
  world->Add("b-pc", {TestNet(2), 2, 22});
  world->Add("c-pc", {TestNet(3), 3, 33});
  world->HoldRound(2);
  Wake({"a-pc", "b-pc", "c-pc"});
  ASSERT_TRUE(world->WaitHeld());
  list.sort(0, Qt::DescendingOrder);  // d c b a: every woken entry moves
  ASSERT_EQ(RowOf("a-pc"), 3);
  world->Release();
  ASSERT_TRUE(WaitIdle());

  EXPECT_EQ(StatusOf("a-pc"), "11 ms (An)");
  EXPECT_EQ(StatusOf("b-pc"), "22 ms (An)");
  EXPECT_EQ(StatusOf("c-pc"), "33 ms (An)");
  EXPECT_EQ(StatusOf("d-pc"), "NA (Aus)");
}

struct DeleteRow {
  const char* what;
  int deletedInRound;  // gone-pc answers on its 2nd probe
  friend void PrintTo(const DeleteRow& row, std::ostream* os) { *os << row.what; }
};

class DeletedEntry : public WakeWatchTest, public testing::WithParamInterface<DeleteRow> {};

TEST_P(DeletedEntry, IsNeitherWrittenNorProbedAgain) {
  const DeleteRow& row = GetParam();
  AddOff("gone-pc");   // row 0 ...
  AddOff("other-pc");  // ... which this one takes when gone-pc goes
  AddOff("kept-pc");
  world->Add("gone-pc", {TestNet(1), 2, 5});
  world->Add("kept-pc", {TestNet(3), 4, 7});
  world->HoldRound(row.deletedInRound);
  Wake({"gone-pc", "kept-pc"});
  ASSERT_TRUE(world->WaitHeld());
  list.ClearSelection();
  list.selectionModel()->select(list.index(RowOf("gone-pc"), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  list.DeleteSelectedEntries();
  ASSERT_EQ(RowOf("gone-pc"), -1);
  EXPECT_EQ(watch->Watching(), 1);
  world->Release();
  ASSERT_TRUE(WaitIdle());

  EXPECT_EQ(list.SubItem(0, kSubItemStatus), "NA (Aus)") << "other-pc, where gone-pc stood";
  EXPECT_EQ(StatusOf("other-pc"), "NA (Aus)");
  EXPECT_EQ(StatusOf("kept-pc"), "7 ms (An)");
  EXPECT_EQ(world->ProbesOf("gone-pc"), row.deletedInRound) << "no round after the one it was deleted in";
  EXPECT_EQ(world->ProbesOf("kept-pc"), 4);
}

INSTANTIATE_TEST_SUITE_P(WindowProberWatch, DeletedEntry,
                         testing::Values(DeleteRow{"before its answer", 1},
                                         DeleteRow{"while its answer is on its way", 2}));

// --- The time: 120 s from the wake -------------------------------------------------------

struct TimeRow {
  const char* what;
  int wokenAgainInRound;  // 0: woken once
  int probes;             // the silent computer's probes in all
  friend void PrintTo(const TimeRow& row, std::ostream* os) { *os << row.what; }
};

class WatchTime : public WakeWatchTest, public testing::WithParamInterface<TimeRow> {};

TEST_P(WatchTime, EndsTheWatchCountedFromTheLastWake) {
  const TimeRow& row = GetParam();
  AddOff("silent-pc");
  world->Add("silent-pc", {TestNet(9), 0, 0});
  world->HoldRound(row.wokenAgainInRound);
  Wake({"silent-pc"});
  if (row.wokenAgainInRound != 0) {
    ASSERT_TRUE(world->WaitHeld());
    Wake({"silent-pc"});  // at the start of that round: (round - 1) s after the first wake
    EXPECT_EQ(watch->Watching(), 1);
    world->Release();
  }
  ASSERT_TRUE(WaitIdle());

  EXPECT_EQ(world->ProbesOf("silent-pc"), row.probes);
  EXPECT_EQ(world->Rounds(), row.probes) << "one request per round, none after the time";
  const int lastWakeAt = row.wokenAgainInRound == 0 ? 0 : row.wokenAgainInRound - 1;
  EXPECT_EQ(world->Elapsed(), std::chrono::seconds(lastWakeAt) + kWakeWaitTime);
  EXPECT_EQ(StatusOf("silent-pc"), "NA (Aus)") << "no text of its own while it waits, nor when it gives up";
  EXPECT_FALSE(watch->IsWatched(list.index(0, 0)));
  for (int timeout : world->Timeouts()) EXPECT_EQ(timeout, kEchoTimeoutMs);
}

INSTANTIATE_TEST_SUITE_P(WindowProberWatch, WatchTime,
                         testing::Values(TimeRow{"woken once", 0, 120},
                                         TimeRow{"woken again after 49 s", 50, 49 + 120}));

// --- Nothing to probe: the watch ends in silence ---------------------------------------------

struct SilentEndRow {
  const char* what;
  bool resolvable;
  bool socketFails;
  bool statusSubItem;
  friend void PrintTo(const SilentEndRow& row, std::ostream* os) { *os << row.what; }
};

class SilentEnd : public WakeWatchTest, public testing::WithParamInterface<SilentEndRow> {};

TEST_P(SilentEnd, ChangesNothingAndThrowsNothing) {
  const SilentEndRow& row = GetParam();
  AddOff("before-pc");
  if (row.statusSubItem) AddOff("odd-pc");
  else list.Append(ComputerEntry{"odd-pc", {"Keller", "00-11-22-33-44-55"}, CheckedMark::Unset});
  AddOff("after-pc");
  if (row.resolvable) world->Add("odd-pc", {TestNet(4), 1, 3});
  if (row.socketFails) world->FailSocket();
  const QList<ComputerEntry> before = list.Entries();

  Wake({"odd-pc"});
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(list.Entries(), before);
  EXPECT_EQ(world->ProbesOf("odd-pc"), row.resolvable ? 1 : 0);

  // The watch still works for the next wake.
  world->Add("after-pc", {TestNet(5), 1, 8});
  Wake({"after-pc"});
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(StatusOf("after-pc"), row.socketFails ? "NA (Aus)" : "8 ms (An)");
}

INSTANTIATE_TEST_SUITE_P(
    WindowProberWatch, SilentEnd,
    testing::Values(SilentEndRow{"a host that cannot be found", false, false, true},
                    SilentEndRow{"no ICMP socket", true, true, true},
                    SilentEndRow{"an answer for an entry without a status", true, false, false}));

// --- A refresh writes the same column ------------------------------------------------------

TEST_F(WakeWatchTest, ARefreshThatFindsAWatchedEntryAnsweringEndsItsWatch) {
  AddOff("up-pc");
  world->Add("up-pc", {TestNet(1), 2, 4});
  world->HoldRound(1);
  Wake({"up-pc"});
  ASSERT_TRUE(world->WaitHeld());
  QSignalSpy idle(watch.get(), &WindowProber::idle);
  StatusRefresh refresh(list, *watch, [] { return BoxTexts{}; }, [](const QString&, std::function<void()> closed) {
    closed();
  });
  QSignalSpy finished(&refresh, &StatusRefresh::finished);
  refresh.Start();
  world->Release();
  ASSERT_TRUE(finished.wait(20000));  // its request is the second: answered
  EXPECT_EQ(StatusOf("up-pc"), "4 ms (An)");
  EXPECT_FALSE(watch->IsWatched(list.index(RowOf("up-pc"), 0)));
  EXPECT_GE(idle.count(), 1);
  ASSERT_TRUE(world->WaitOutOfRound());
  EXPECT_LE(world->ProbesOf("up-pc"), 3) << "at most the round already due when the refresh ended";
}

TEST_F(WakeWatchTest, ARefreshThatFindsAWatchedEntrySilentLeavesTheWatchRunning) {
  AddOff("slow-pc");
  AddOff("late-pc");
  world->Add("slow-pc", {TestNet(1), 3, 9});
  world->Add("late-pc", {TestNet(2), 3, 6});
  world->HoldRound(1);
  Wake({"slow-pc", "late-pc"});
  ASSERT_TRUE(world->WaitHeld());
  // The refresh's requests are the second of each: silent.
  StatusRefresh refresh(list, *watch, [] { return BoxTexts{}; }, [](const QString&, std::function<void()> closed) {
    closed();
  });
  QSignalSpy finished(&refresh, &StatusRefresh::finished);
  refresh.Start();
  world->HoldRound(3);  // the watch's next, after the refresh's
  world->Release();
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_EQ(StatusOf("slow-pc"), "NA (Aus)");
  EXPECT_EQ(watch->Watching(), 2);
  ASSERT_TRUE(world->WaitHeld());
  world->Release();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(StatusOf("slow-pc"), "9 ms (An)");
  EXPECT_EQ(StatusOf("late-pc"), "6 ms (An)");
}

// A watch and an F5 that meet: the refresh's requests leave first and find
// pc-1 silent, but its status waits behind a box the user keeps open; the
// watch's later request finds it up. The newer request wins, whichever
// result is written last; the next F5 is newer again.
TEST_F(WakeWatchTest, AWatchAndARefreshThatMeetKeepTheNewerRequestsResult) {
  AddOff("gone-pc");  // cannot be found: its box comes first
  AddOff("pc-1");
  world->Add("pc-1", {TestNet(1), 3, 5, 4});  // answers on its 3rd probe, silent again from its 4th
  world->HoldRound(1);
  Wake({"pc-1"});
  ASSERT_TRUE(world->WaitHeld());

  std::function<void()> closeBox;
  StatusRefresh refresh(list, *watch, [] { return BoxTexts{"Fehler: Computer ", " ist nicht vorhanden!", {}, {}}; },
                        [&](const QString&, std::function<void()> closed) { closeBox = std::move(closed); });
  QSignalSpy finished(&refresh, &StatusRefresh::finished);
  refresh.Start();
  world->Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(closeBox); }, 20000)) << "gone-pc's box";
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(StatusOf("pc-1"), "5 ms (An)") << "the watch's answer, while the refresh waits";

  closeBox();
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_EQ(StatusOf("gone-pc"), "Fehler");
  EXPECT_EQ(StatusOf("pc-1"), "5 ms (An)") << "the refresh's older silence does not put it back to off";
  EXPECT_EQ(world->ProbesOf("pc-1"), 3);

  ASSERT_TRUE(Refresh());
  EXPECT_EQ(StatusOf("pc-1"), "NA (Aus)") << "a newer refresh's finding stands";
}

// A run that breaks midway (a socket that fails after the first answer):
// what it found stays, the rest fail once, and the refresh ends.
class BreakingEngine final : public ProbeEngine {
public:
  ProbePipelineRun Resolve(const std::vector<std::string>& hosts, const ProbePipelineOptions&) override {
    ProbePipelineRun run;
    run.hosts.resize(hosts.size());
    for (std::size_t i = 0; i < hosts.size(); ++i) run.hosts[i].address = TestNet(static_cast<int>(i) + 1);
    return run;
  }
  ProbePipelineRun Probe(const std::vector<IPv4Bytes>& addresses, const ProbePipelineOptions& options) override {
    HostProbe answered;
    answered.address = addresses.front();
    answered.result = SweepResult{};
    answered.result->outcome = roEcho;
    answered.result->clockRoundTripMs = 7;
    options.onResult({0}, answered);
    throw std::runtime_error("the socket broke");
  }
};

TEST_F(WakeWatchTest, ARefreshWhoseRunBreaksKeepsTheAnswersItHadAndFailsTheRest) {
  AddOff("first-pc");
  AddOff("second-pc");
  AddOff("third-pc");
  // The real clock: the failure comes later than the answer's request left.
  watch = std::make_unique<WindowProber>(list, std::make_shared<BreakingEngine>(), SteadyProberClock());
  ASSERT_TRUE(Refresh());
  EXPECT_EQ(StatusOf("first-pc"), "7 ms (An)");
  EXPECT_EQ(StatusOf("second-pc"), "Fehler");
  EXPECT_EQ(StatusOf("third-pc"), "Fehler");
}

TEST_F(WakeWatchTest, AWatchUntilDownEndsWhenTheEntryStopsAnsweringAndWritesOff) {
  AddOff("server");
  AddOff("other");
  world->Add("server", {TestNet(1), 1, 3, 4});  // answers on probes 1 to 3
  world->Add("other", {TestNet(2), 0, 0});
  ASSERT_TRUE(Refresh());
  ASSERT_EQ(StatusOf("server"), "3 ms (An)");
  Wake({"server"}, WatchTarget::Down);
  EXPECT_TRUE(watch->IsWatched(list.index(RowOf("server"), 0)));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(StatusOf("server"), "NA (Aus)");
  EXPECT_EQ(StatusOf("other"), "NA (Aus)");
  EXPECT_EQ(world->ProbesOf("server"), 4) << "answering rounds do not end it; the first silent one does";
  EXPECT_EQ(world->Elapsed(), std::chrono::seconds(2));
  EXPECT_FALSE(watch->IsWatched(list.index(RowOf("server"), 0)));
}

// --- Stopping ---------------------------------------------------------------------------

struct StopRow {
  const char* what;
  bool destroy;  // the window goes; otherwise Stop(), as a close does
  friend void PrintTo(const StopRow& row, std::ostream* os) { *os << row.what; }
};

class Stopping : public WakeWatchTest, public testing::WithParamInterface<StopRow> {};

TEST_P(Stopping, WritesNothingMoreAndDoesNotWaitForTheWorker) {
  AddOff("pc-1");
  world->Add("pc-1", {TestNet(1), 1, 2});
  world->HoldRound(1);
  Wake({"pc-1"});
  ASSERT_TRUE(world->WaitHeld());
  if (GetParam().destroy) watch.reset();
  else watch->Stop();
  // Returned while the worker is still inside its round: nothing waited.
  EXPECT_TRUE(world->Held());
  world->Release();
  // The worker has ended once it has let go of the world (the prober, while
  // it lives, keeps it as its clock): whatever it posted is queued by then.
  const long others = GetParam().destroy ? 1 : 2;
  ASSERT_TRUE(QTest::qWaitFor([&] { return world.use_count() == others; }, 20000));
  QCoreApplication::processEvents();
  EXPECT_EQ(StatusOf("pc-1"), "NA (Aus)") << "the answer of that round is dropped";
  EXPECT_EQ(world->Rounds(), 1);
  if (!GetParam().destroy) {
    Wake({"pc-1"});
    EXPECT_EQ(watch->Watching(), 0) << "a stopped prober takes no new watch";
  }
}

INSTANTIATE_TEST_SUITE_P(WindowProberWatch, Stopping,
                         testing::Values(StopRow{"stopped", false}, StopRow{"destroyed", true}));

}  // namespace
