// SPDX-License-Identifier: GPL-3.0-or-later
// The watch of woken computers against a world of its own: hosts that answer
// from their Nth probe on, a clock that moves a second per round, and rounds
// the test can hold while it acts as the user would (sorts, deletes, wakes
// again, switches the language, refreshes, closes). No sockets: the real
// probes are tested through the window in tests/e2e/wake_watch.sh.
#include "list/model/computer_list.h"
#include "list/wake/wake_watch.h"
#include "list_fixture.h"
#include "net/base/program_defaults.h"
#include "support/fake_wake_world.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

// Drives a WakeWatch over a real ComputerList while a FakeWakeWorld supplies answers, time and
// rounds. A typical test adds entries with the off text, tells the world which probe a host
// answers, holds a round, wakes, acts on the list while the round is held, then releases it and
// waits for idle. Results reach the list through the event loop, so a test has to let events run
// before it reads a status. The status texts are shared with the watch, which asks for them when
// it writes.
const StatusTexts kGerman{" ms (An)", "NA (Aus)", "Fehler", "Fehler: Computer ", " ist nicht vorhanden!"};
const StatusTexts kEnglish{" ms (On)", "NA (Off)", "Error", "Error: Computer ", " is not available!"};

IPv4Bytes TestNet(int n) { return {198, 51, 100, static_cast<std::uint8_t>(n)}; }

class WakeWatchTest : public ListFixture {
protected:
  // An entry that shows the off text, as one about to be woken does.
  void AddOff(const QByteArray& host) {
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(list.AddEntry(host, "Keller", "00-11-22-33-44-55"));
    list.SetSubItem(list.Count() - 1, kSubItemStatus, "NA (Aus)");
  }

  // Gives the first row with this caption, or -1 once the entry is gone; hosts within one test
  // therefore need different names.
  int RowOf(const QByteArray& host) const {
    for (int row = 0; row < list.Count(); ++row)
      if (list.Entry(row).Caption() == host) return row;
    return -1;
  }
  QByteArray StatusOf(const QByteArray& host) const { return list.SubItem(RowOf(host), kSubItemStatus); }

  // Looks the rows up at the moment of the wake and hands over persistent indexes, which Qt moves
  // along when rows are sorted and makes invalid when their row is removed.
  void Wake(std::initializer_list<QByteArray> hosts) {
    QList<QPersistentModelIndex> entries;
    for (const QByteArray& host : hosts) entries.append(QPersistentModelIndex(list.index(RowOf(host), 0)));
    watch->Watch(entries);
  }

  // Lets the watch run until nothing is watched (bounded).
  bool WaitIdle() {
    // The count is checked first because wait() needs a new signal: with nothing left to watch it
    // would sit out the full 20 seconds and fail.
    QSignalSpy idle(watch.get(), &WakeWatch::idle);
    return watch->Watching() == 0 || idle.wait(20000);
  }

  // Shared because a round can still be running after the watch is destroyed. The one object fills
  // both of the watch's last two parameters, so a host is added in a single place.
  std::shared_ptr<FakeWakeWorld> world = std::make_shared<FakeWakeWorld>();
  StatusTexts texts = kGerman;
  // Declared after world and texts since its initialiser uses both; being last, it is also
  // destroyed before them, so the lambda does not outlive the texts it reads.
  std::unique_ptr<WakeWatch> watch =
      std::make_unique<WakeWatch>(list, [this] { return texts; }, world, world);
};

// --- The answer's status -----------------------------------------------------------

struct AnswerRow {
  const char* what;
  // Counted from 1; the world takes 0 for a host that stays silent.
  int answersOnProbe;
  std::uint32_t roundTripMs;
  StatusTexts textsAtAnswer;
  QByteArray expected;
  friend void PrintTo(const AnswerRow& row, std::ostream* os) { *os << row.what; }
};

class AnswerText : public WakeWatchTest, public testing::WithParamInterface<AnswerRow> {};

TEST_P(AnswerText, IsWrittenInTheLanguageOfTheMomentItComes) {
  const AnswerRow& row = GetParam();
  // The woken entry stands between two that are not woken, so a result written one row off would
  // show.
  AddOff("quiet-pc");
  AddOff("woken-pc");
  AddOff("other-pc");
  world->Add("woken-pc", {TestNet(2), row.answersOnProbe, row.roundTripMs});
  // Holds the very round that brings the answer, so the language changes after the wake but before
  // the result is written.
  world->HoldRound(row.answersOnProbe);
  Wake({"woken-pc"});
  EXPECT_TRUE(watch->IsWatched(list.index(RowOf("woken-pc"), 0)));

  ASSERT_TRUE(world->WaitHeld());
  // Delivers whatever earlier rounds have queued; without it the check below could pass just
  // because nothing had been processed yet.
  QCoreApplication::processEvents();
  EXPECT_EQ(StatusOf("woken-pc"), "NA (Aus)") << "nothing changes while it waits";
  texts = row.textsAtAnswer;  // the user switches the language meanwhile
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
    WakeWatch, AnswerText,
    testing::Values(AnswerRow{"German, at once", 1, 12, kGerman, "12 ms (An)"},
                    AnswerRow{"English chosen while waiting, under a millisecond", 3, 0, kEnglish, "0 ms (On)"},
                    AnswerRow{"German after 40 silent seconds", 41, 250, kGerman, "250 ms (An)"}));

// --- Results follow their entries ----------------------------------------------------

TEST_F(WakeWatchTest, SortedEntriesGetTheirOwnResults) {
  for (const char* host : {"a-pc", "b-pc", "c-pc", "d-pc"}) AddOff(host);
  world->Add("a-pc", {TestNet(1), 2, 11});
  world->Add("b-pc", {TestNet(2), 2, 22});
  world->Add("c-pc", {TestNet(3), 3, 33});
  // In round 2 the answers of a-pc and b-pc are under way when the rows move, while c-pc is probed
  // once more after the sort. Both a waiting result and a later one must find the new row.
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
  // Round 1 deletes the entry before its answering probe, round 2 while that probe is running.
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
  // DeleteSelectedEntries takes the whole selection, so it is cleared to leave gone-pc as the one
  // entry removed.
  list.ClearSelection();
  list.selectionModel()->select(list.index(RowOf("gone-pc"), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  list.DeleteSelectedEntries();
  ASSERT_EQ(RowOf("gone-pc"), -1);
  // The count drops from 2 to 1 while the round is still held, so the deletion takes effect
  // without the worker's help.
  EXPECT_EQ(watch->Watching(), 1);
  world->Release();
  ASSERT_TRUE(WaitIdle());

  // Row 0 now belongs to other-pc; a result kept by row number would land here.
  EXPECT_EQ(list.SubItem(0, kSubItemStatus), "NA (Aus)") << "other-pc, where gone-pc stood";
  EXPECT_EQ(StatusOf("other-pc"), "NA (Aus)");
  EXPECT_EQ(StatusOf("kept-pc"), "7 ms (An)");
  EXPECT_EQ(world->ProbesOf("gone-pc"), row.deletedInRound) << "no round after the one it was deleted in";
  EXPECT_EQ(world->ProbesOf("kept-pc"), 4);
}

INSTANTIATE_TEST_SUITE_P(WakeWatch, DeletedEntry,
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
  // Rounds count from 1, so 0 holds none and the watch runs through.
  world->HoldRound(row.wokenAgainInRound);
  Wake({"silent-pc"});
  if (row.wokenAgainInRound != 0) {
    ASSERT_TRUE(world->WaitHeld());
    Wake({"silent-pc"});  // at the start of that round: (round - 1) s after the first wake
    // A second wake renews the running watch instead of adding another for the same entry.
    EXPECT_EQ(watch->Watching(), 1);
    world->Release();
  }
  ASSERT_TRUE(WaitIdle());

  EXPECT_EQ(world->ProbesOf("silent-pc"), row.probes);
  EXPECT_EQ(world->Rounds(), row.probes) << "one request per round, none after the time";
  // Round 50 starts 49 s after the first wake, so the second wake moves the end to 49 + 120 = 169
  // s, with 169 probes in all. Woken once, the end is at 120 s after 120 probes.
  const int lastWakeAt = row.wokenAgainInRound == 0 ? 0 : row.wokenAgainInRound - 1;
  EXPECT_EQ(world->Elapsed(), std::chrono::seconds(lastWakeAt) + kWakeWaitTime);
  EXPECT_EQ(StatusOf("silent-pc"), "NA (Aus)") << "no text of its own while it waits, nor when it gives up";
  EXPECT_FALSE(watch->IsWatched(list.index(0, 0)));
  for (int timeout : world->Timeouts()) EXPECT_EQ(timeout, kEchoTimeoutMs);
}

INSTANTIATE_TEST_SUITE_P(WakeWatch, WatchTime,
                         testing::Values(TimeRow{"woken once", 0, 120},
                                         TimeRow{"woken again after 49 s", 50, 49 + 120}));

// --- Nothing to probe: the watch ends in silence ---------------------------------------------

struct SilentEndRow {
  const char* what;
  bool resolvable;
  bool socketFails;
  // False leaves the entry with two sub-items, so there is no status column to write an answer to.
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
  // A copy of the whole list, so a change to a neighbour or an added sub-item is noticed as well
  // as a changed status.
  const QList<ComputerEntry> before = list.Entries();

  Wake({"odd-pc"});
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(list.Entries(), before);
  // A host that is found counts one probe even when the socket fails, and no second round follows;
  // a host that is not found is not probed at all.
  EXPECT_EQ(world->ProbesOf("odd-pc"), row.resolvable ? 1 : 0);

  // The watch still works for the next wake.
  world->Add("after-pc", {TestNet(5), 1, 8});
  // The socket failure stays in force for this wake too, so after-pc keeps its off text in that
  // case, and the watch must still become idle again.
  Wake({"after-pc"});
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(StatusOf("after-pc"), row.socketFails ? "NA (Aus)" : "8 ms (An)");
}

INSTANTIATE_TEST_SUITE_P(
    WakeWatch, SilentEnd,
    testing::Values(SilentEndRow{"a host that cannot be found", false, false, true},
                    SilentEndRow{"no ICMP socket", true, true, true},
                    SilentEndRow{"an answer for an entry without a status", true, false, false}));

// --- A refresh writes the same column ------------------------------------------------------

TEST_F(WakeWatchTest, ARefreshThatFindsAWatchedEntryAnsweringEndsItsWatch) {
  AddOff("up-pc");
  world->Add("up-pc", {TestNet(1), 5, 4});
  // Keeps the first probe running while the refresh writes, so its result comes in after the watch
  // for this entry has ended.
  world->HoldRound(1);
  Wake({"up-pc"});
  ASSERT_TRUE(world->WaitHeld());
  watch->RefreshStarted();
  list.SetSubItem(RowOf("up-pc"), kSubItemStatus, "3 ms (An)");
  watch->RefreshEnded();
  EXPECT_FALSE(watch->IsWatched(list.index(RowOf("up-pc"), 0)));
  world->Release();
  ASSERT_TRUE(WaitIdle());
  // WaitIdle returns at once here because nothing is watched any more, though the worker may still
  // be in its round. Waiting for the round and then running events gives a late result its chance
  // to overwrite the refresh's text.
  ASSERT_TRUE(world->WaitOutOfRound());
  QCoreApplication::processEvents();
  EXPECT_EQ(StatusOf("up-pc"), "3 ms (An)");
  EXPECT_EQ(world->ProbesOf("up-pc"), 1);
}

TEST_F(WakeWatchTest, ARefreshThatFindsAWatchedEntrySilentLeavesTheWatchRunning) {
  AddOff("slow-pc");
  AddOff("bad-pc");
  world->Add("slow-pc", {TestNet(1), 3, 9});
  world->Add("bad-pc", {TestNet(2), 3, 6});
  world->HoldRound(1);
  Wake({"slow-pc", "bad-pc"});
  ASSERT_TRUE(world->WaitHeld());
  watch->RefreshStarted();
  list.SetSubItem(RowOf("slow-pc"), kSubItemStatus, "NA (Aus)");
  // The error text is no sign of life either: like the off text, it leaves the watch to go on
  // until the third probe answers.
  list.SetSubItem(RowOf("bad-pc"), kSubItemStatus, "Fehler");
  watch->RefreshEnded();
  EXPECT_EQ(watch->Watching(), 2);
  world->Release();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(StatusOf("slow-pc"), "9 ms (An)");
  EXPECT_EQ(StatusOf("bad-pc"), "6 ms (An)");
}

TEST_F(WakeWatchTest, AnAnswerSeenDuringARefreshOutlivesThatRefreshsOlderOffText) {
  AddOff("pc-1");
  AddOff("pc-2");
  world->Add("pc-1", {TestNet(1), 1, 14});
  // Has to come before the wake: the answer must be newer than the requests of this refresh for it
  // to win over their result.
  watch->RefreshStarted();  // its requests leave now
  Wake({"pc-1"});
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(StatusOf("pc-1"), "14 ms (An)");

  // The refresh's request got no answer: it left before the computer was up.
  list.SetSubItem(RowOf("pc-1"), kSubItemStatus, "NA (Aus)");
  // No events run between the write and this read, so the answer is put back within the SetSubItem
  // call itself.
  EXPECT_EQ(StatusOf("pc-1"), "14 ms (An)");
  list.SetSubItem(RowOf("pc-2"), kSubItemStatus, "Fehler");
  EXPECT_EQ(StatusOf("pc-2"), "Fehler") << "only the entry the watch saw answering";
  texts = kEnglish;
  // The kept answer is the 14 ms, not its finished German text; the line is built again from the
  // texts in force now.
  list.SetSubItem(RowOf("pc-1"), kSubItemStatus, "NA (Off)");
  EXPECT_EQ(StatusOf("pc-1"), "14 ms (On)") << "in the language of the moment";
  watch->RefreshEnded();

  // The next refresh is newer than the answer: what it finds stands.
  watch->RefreshStarted();
  // Starting a new refresh drops the protection of the earlier answer, so the same off text that
  // was replaced above now stays.
  list.SetSubItem(RowOf("pc-1"), kSubItemStatus, "NA (Off)");
  watch->RefreshEnded();
  EXPECT_EQ(StatusOf("pc-1"), "NA (Off)");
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
  // After reset() the pointer is null, so the rest of the test may use the watch only in the
  // Stop() case.
  if (GetParam().destroy) watch.reset();
  else watch->Stop();
  // Returned while the worker is still inside its round: nothing waited.
  EXPECT_TRUE(world->Held());
  world->Release();
  ASSERT_TRUE(world->WaitOutOfRound());
  // There is no signal for something that must not happen, so events are run for about 100 ms to
  // let a stray result arrive.
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(StatusOf("pc-1"), "NA (Aus)") << "the answer of that round is dropped";
  // Also shows that the worker starts no further round once it is released.
  EXPECT_EQ(world->Rounds(), 1);
  if (!GetParam().destroy) {
    Wake({"pc-1"});
    // The new wake is ignored outright, so no entry is left waiting for a worker that no longer
    // runs rounds.
    EXPECT_EQ(watch->Watching(), 0) << "a stopped watch takes no new wake";
  }
}

INSTANTIATE_TEST_SUITE_P(WakeWatch, Stopping,
                         testing::Values(StopRow{"stopped", false}, StopRow{"destroyed", true}));

}  // namespace
