// SPDX-License-Identifier: GPL-3.0-or-later
// The status refresh against a prober that answers from a table: which text
// each outcome writes, the order of statuses and boxes, results that follow
// their entries while the list is sorted or entries are deleted, and the
// refusal of a second refresh. No sockets: see tests/window for the real prober.
#include "list/model/computer_list.h"
#include "list/texts/text_codec.h"
#include "list/refresh/status_refresh.h"
#include "list/texts/language_table.h"
#include "net/base/errors.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace {

// The window's words in each language, from the language table.
StatusWords WordsOf(const char* language) {
  const int position = LanguagePosition(QString::fromLatin1(language));
  return {LanguageString(position, kTextStatusOnSuffix), LanguageString(position, kTextStatusOff),
          LanguageString(position, kTextStatusError)};
}
BoxTexts BoxesOf(const char* language) {
  const int position = LanguagePosition(QString::fromLatin1(language));
  return {LanguageString(position, kTextMsgHostMissingPrefix), LanguageString(position, kTextMsgHostMissingSuffix),
          LanguageString(position, kTextMsgNoPing), {}};
}

ProbeResult Echo(std::uint32_t ms) { return {{Reach::Answered, ms, {}}, {}}; }
const ProbeResult kSilent{{Reach::TimedOut, 0, {}}, {}};
const ProbeResult kFailed{{Reach::NotFound, 0, {Fault::Socket, kWsaHostNotFound}}, {}};
const ProbeResult kNoPing{{Reach::Failed, 0, {Fault::NoSocket, 0}}, {}};

// Answers each host from `answers` (silence for a host not in it), one
// result per turn of the event loop, in `order` (positions in the list as
// the refresh began; reverse list order when empty). `beforeDelivery` runs
// before each delivery with its number, from the event loop: there a test
// acts as the user would while a refresh runs.
class TableProber : public StatusProber {
public:
  std::map<QByteArray, ProbeResult> answers;
  std::vector<std::size_t> order;
  std::function<void(std::size_t delivery)> beforeDelivery;

  int starts = 0;
  QList<QByteArray> probed;
  bool runEnded = false;
  std::size_t delivered = 0;

private:
  class Run : public ProbeRun {
  public:
    Run(TableProber& prober, std::vector<std::pair<std::size_t, ProbeResult>> plan)
        : prober_(prober), plan_(std::move(plan)) {
      Next();
    }
    ~Run() override { prober_.runEnded = true; }

  private:
    void Next() {
      if (step_ == plan_.size()) return;
      // Tied to this run: once the run is gone nothing more is delivered.
      QTimer::singleShot(0, this, [this] {
        const std::size_t step = step_++;
        if (prober_.beforeDelivery) prober_.beforeDelivery(step);
        ++prober_.delivered;
        if (!Report({plan_[step].first}, plan_[step].second)) return;  // the refresh ended the run
        Next();
      });
    }

    TableProber& prober_;
    std::vector<std::pair<std::size_t, ProbeResult>> plan_;
    std::size_t step_ = 0;
  };

public:
  std::unique_ptr<ProbeRun> Start(const QList<QByteArray>& hosts) override {
    ++starts;
    probed = hosts;
    runEnded = false;
    std::vector<std::size_t> indexes = order;
    if (indexes.empty())
      for (std::size_t i = hosts.size(); i-- > 0;) indexes.push_back(i);
    std::vector<std::pair<std::size_t, ProbeResult>> plan;
    for (std::size_t i : indexes) {
      const auto found = answers.find(hosts[static_cast<int>(i)]);
      plan.emplace_back(i, found == answers.end() ? kSilent : found->second);
    }
    return std::make_unique<Run>(*this, std::move(plan));
  }
};

// Answers only when the test says so: Answer(i, result) delivers host i's
// result at once (as the event loop would).
class HeldProber : public StatusProber {
public:
  class Run : public ProbeRun {
  public:
    bool Answer(std::size_t index, const ProbeResult& result) { return Report({index}, result); }
  };

  std::unique_ptr<ProbeRun> Start(const QList<QByteArray>& hosts) override {
    probed = hosts;
    auto run = std::make_unique<Run>();
    run_ = run.get();
    QObject::connect(run.get(), &QObject::destroyed, [this] { run_ = nullptr; });
    return run;
  }
  // False when there is no run to answer through, or the answer ended it.
  bool Answer(std::size_t index, const ProbeResult& result) { return run_ && run_->Answer(index, result); }
  bool RunAlive() const { return run_ != nullptr; }

  QList<QByteArray> probed;

private:
  Run* run_ = nullptr;
};

class StatusRefreshTest : public testing::Test {
protected:
  // A refresh from start to end: started, then waited for in the event loop
  // until finished() (bounded, so a refresh that never ends fails instead of
  // hanging). Throws the error that ended it, as the window's guard sees it.
  void Run() {
    int finished = 0;
    QEventLoop loop;
    const QMetaObject::Connection connection = QObject::connect(&refresh_, &StatusRefresh::finished, [&] {
      ++finished;
      loop.quit();
    });
    refresh_.Start();
    if (finished == 0) {
      QTimer::singleShot(20000, &loop, &QEventLoop::quit);
      loop.exec();
    }
    QObject::disconnect(connection);
    ASSERT_EQ(finished, 1) << "the refresh ended with one finished()";
    EXPECT_FALSE(refresh_.Running());
    if (const std::exception_ptr failure = refresh_.Failure()) std::rethrow_exception(failure);
  }

  void Add(const QByteArray& host) { ASSERT_TRUE(list_.AddEntry(host, "B\xfcro", "00-11-22-33-44-55")); }
  QByteArray Status(int position) const { return list_.SubItem(position, kSubItemStatus); }
  int RowOf(const QByteArray& host) const {
    for (int row = 0; row < list_.Count(); ++row)
      if (list_.Entry(row).Caption() == host) return row;
    return -1;
  }
  void DeleteRows(std::initializer_list<int> rows) {
    list_.ClearSelection();
    for (int row : rows)
      list_.selectionModel()->select(list_.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list_.DeleteSelectedEntries();
  }

  // The user closes a box a few turns of the event loop after it opened,
  // as results go on arriving.
  void CloseLater(std::function<void()> closed, int turns) {
    QTimer::singleShot(0, &list_, [this, closed = std::move(closed), turns] {
      if (turns > 0) return CloseLater(closed, turns - 1);
      --openBoxes_;
      closed();
    });
  }

  ComputerList list_;
  QAbstractItemModelTester tester_{&list_, QAbstractItemModelTester::FailureReportingMode::Fatal};
  TableProber prober_;
  BoxTexts texts_ = BoxesOf(kLanguageGerman);
  QStringList boxes_;
  int openBoxes_ = 0;
  int mostBoxesOpen_ = 0;
  std::function<void(const QString&)> onBox_;
  StatusRefresh refresh_{list_, prober_, [this] { return texts_; },
                         [this](const QString& text, std::function<void()> closed) {
                           boxes_.append(text);
                           mostBoxesOpen_ = std::max(mostBoxesOpen_, ++openBoxes_);
                           if (onBox_) onBox_(text);
                           CloseLater(std::move(closed), 5);
                         }};
};

// --- Each outcome's text, in every language -----------------------------------------------

struct OutcomeRow {
  const char* what;
  ProbeResult result;
  // German, English, Polish
  std::array<const char*, 3> status;
  bool box;  // the computer is missing: "nicht vorhanden" comes first
  friend void PrintTo(const OutcomeRow& row, std::ostream* os) { *os << row.what; }
};

class OutcomeText : public StatusRefreshTest, public testing::WithParamInterface<OutcomeRow> {};

TEST_P(OutcomeText, DecidesTheTextInTheLanguageOfTheMomentAndABoxOnlyForAMissingComputer) {
  const OutcomeRow& row = GetParam();
  Add("pc-1");
  prober_.answers["pc-1"] = row.result;
  const char* languages[] = {kLanguageGerman, kLanguageEnglish, kLanguagePolish};
  const QString missing[] = {"Fehler: Computer pc-1 ist nicht vorhanden!", "Error: Computer pc-1 is not available!",
                             QString::fromUtf8("Błąd: Komputer pc-1 nie istnieje!")};
  for (int language = 0; language < 3; ++language) {
    SCOPED_TRACE(languages[language]);
    list_.SetStatusWords(WordsOf(languages[language]));
    texts_ = BoxesOf(languages[language]);
    boxes_.clear();
    Run();
    EXPECT_EQ(Status(0), TextCodec::System().Encode(QString::fromUtf8(row.status[language])));
    EXPECT_EQ(boxes_, row.box ? QStringList{missing[language]} : QStringList{});
  }
  // What was found is kept: another language re-words it without a probe.
  list_.SetStatusWords(WordsOf(kLanguageGerman));
  EXPECT_EQ(Status(0), TextCodec::System().Encode(QString::fromUtf8(row.status[0])));
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutcomeText,
    testing::Values(
        OutcomeRow{"an echo in under a millisecond", Echo(0), {"0 ms (An)", "0 ms (On)", "0 ms (On)"}, false},
        OutcomeRow{"an echo", Echo(12), {"12 ms (An)", "12 ms (On)", "12 ms (On)"}, false},
        OutcomeRow{"the longest round trip", Echo(4294967295u),
                   {"4294967295 ms (An)", "4294967295 ms (On)", "4294967295 ms (On)"}, false},
        OutcomeRow{"no answer", kSilent, {"NA (Aus)", "NA (Off)", "NA (Off)"}, false},
        OutcomeRow{"destination unreachable", {{Reach::Unreachable, 3, {}}, {}}, {"Fehler", "Error", "Błąd"}, false},
        OutcomeRow{"time to live expired", {{Reach::TtlExpired, 3, {}}, {}}, {"Fehler", "Error", "Błąd"}, false},
        OutcomeRow{"a computer that cannot be found", kFailed, {"Fehler", "Error", "Błąd"}, true},
        OutcomeRow{"a redirect about the request", {{Reach::Failed, 0, {Fault::NonEchoAnswer, 0}}, {}},
                   {"Fehler", "Error", "Błąd"}, true}));

// --- Order ------------------------------------------------------------------------------

TEST_F(StatusRefreshTest, StatusesAndBoxesComeInListOrderWhateverOrderTheResultsArriveIn) {
  for (const char* host : {"pc-0", "gone-1", "pc-2", "pc-3", "B\xfcro-PC", "pc-5"}) Add(host);
  prober_.answers = {{"pc-0", Echo(4)}, {"gone-1", kFailed}, {"pc-3", Echo(9)}, {"B\xfcro-PC", kFailed}};
  prober_.order = {5, 1, 4, 0, 3, 2};
  std::vector<int> written;
  QObject::connect(&list_, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from) { written.push_back(from.row()); });
  // A box stays open for some turns of the event loop; meanwhile more
  // results arrive, and no second box may open.
  std::vector<QByteArray> statusAtBox;
  onBox_ = [&](const QString&) {
    statusAtBox.push_back(Status(boxes_.size() == 1 ? 1 : 4));
    EXPECT_EQ(written.size(), boxes_.size() == 1 ? 1u : 4u) << "every entry before the box is written";
  };

  Run();
  EXPECT_EQ(mostBoxesOpen_, 1) << "one box at a time";
  EXPECT_EQ(written, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(boxes_, (QStringList{"Fehler: Computer gone-1 ist nicht vorhanden!",
                                 QString::fromUtf8("Fehler: Computer Büro-PC ist nicht vorhanden!")}));
  EXPECT_EQ(statusAtBox, (std::vector<QByteArray>{" ", " "})) << "each box comes before its entry's status";
  const std::vector<QByteArray> expected{"4 ms (An)", "Fehler", "NA (Aus)", "9 ms (An)", "Fehler", "NA (Aus)"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Status(i), expected[i]) << "entry " << i;
  EXPECT_TRUE(prober_.runEnded);
  EXPECT_FALSE(refresh_.Running());
}

TEST_F(StatusRefreshTest, HostsAreProbedByteForByteInListOrder) {
  const QList<QByteArray> hosts{"127.0.0.1", "LOCALHOST", QByteArray("nul\0inside", 10), "tab\there",
                                "B\xfcro-PC", "127.0.0.1"};
  for (const QByteArray& host : hosts) Add(host);
  Run();
  EXPECT_EQ(prober_.probed, hosts);
  EXPECT_EQ(prober_.starts, 1);
}

TEST_F(StatusRefreshTest, AnEmptyListStartsNoProbeAndShowsNothing) {
  Run();
  EXPECT_EQ(prober_.starts, 0);
  EXPECT_TRUE(boxes_.isEmpty());
  EXPECT_FALSE(refresh_.Running());
}

TEST_F(StatusRefreshTest, ALanguageChosenDuringTheRefreshRewordsWhatWasFoundAndTheBoxesToCome) {
  for (const char* host : {"pc-0", "pc-1", "pc-2"}) Add(host);
  prober_.order = {0, 1, 2};
  prober_.answers = {{"pc-0", kSilent}, {"pc-1", kSilent}, {"pc-2", kFailed}};
  // The user switches to English once the first status is written.
  QObject::connect(&list_, &QAbstractItemModel::dataChanged, [&] {
    list_.SetStatusWords(WordsOf(kLanguageEnglish));
    texts_ = BoxesOf(kLanguageEnglish);
  });
  Run();
  EXPECT_EQ(Status(0), "NA (Off)");
  EXPECT_EQ(Status(1), "NA (Off)");
  EXPECT_EQ(Status(2), "Error");
  EXPECT_EQ(boxes_, QStringList{"Error: Computer pc-2 is not available!"});
}

TEST_F(StatusRefreshTest, WithoutAnyWayToPingOneBoxSaysWhyAndEveryEntryReadsError) {
  for (const char* host : {"pc-0", "gone-1", "pc-2", "pc-3"}) Add(host);
  prober_.answers = {{"pc-0", kNoPing}, {"gone-1", kFailed}, {"pc-2", kNoPing}, {"pc-3", kNoPing}};
  Run();
  EXPECT_EQ(boxes_, (QStringList{BoxesOf(kLanguageGerman).noPing, "Fehler: Computer gone-1 ist nicht vorhanden!"}))
      << "the reason once, and a computer that cannot be found keeps its own box";
  EXPECT_TRUE(boxes_.front().contains("ping_group_range=\"0 2147483647\""));
  EXPECT_TRUE(boxes_.front().contains("kelvano-ping-helper"));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Status(i), "Fehler") << "entry " << i;
}

// --- The list changing meanwhile ---------------------------------------------------------

TEST_F(StatusRefreshTest, ResultsFollowTheirEntriesWhenTheListIsSortedMeanwhile) {
  for (const char* host : {"c-pc", "a-pc", "d-pc", "b-pc"}) Add(host);
  prober_.answers = {{"a-pc", Echo(1)}, {"b-pc", kFailed}, {"c-pc", Echo(3)}, {"d-pc", kSilent}};
  prober_.order = {0, 1, 2, 3};
  // Sorted by host before the first result, the other way after the second.
  prober_.beforeDelivery = [&](std::size_t delivery) {
    if (delivery == 0) list_.sort(0, Qt::AscendingOrder);
    if (delivery == 2) list_.sort(0, Qt::DescendingOrder);
  };
  std::vector<QByteArray> writtenHosts;
  QObject::connect(&list_, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& at) { writtenHosts.push_back(list_.Entry(at.row()).Caption().toByteArray()); });
  Run();

  ASSERT_EQ(list_.Count(), 4);
  EXPECT_EQ(list_.Entry(0).Caption(), "d-pc") << "the sort stays";
  EXPECT_EQ(Status(RowOf("a-pc")), "1 ms (An)");
  EXPECT_EQ(Status(RowOf("b-pc")), "Fehler");
  EXPECT_EQ(Status(RowOf("c-pc")), "3 ms (An)");
  EXPECT_EQ(Status(RowOf("d-pc")), "NA (Aus)");
  EXPECT_EQ(writtenHosts, (std::vector<QByteArray>{"c-pc", "a-pc", "d-pc", "b-pc"}))
      << "written in the order the list had when the refresh began";
  EXPECT_EQ(boxes_, QStringList{"Fehler: Computer b-pc ist nicht vorhanden!"});
}

TEST_F(StatusRefreshTest, DeletedEntriesGetNoResultAndNoBoxAndNoOtherEntryGetsTheirs) {
  for (const char* host : {"pc-0", "gone-1", "pc-2", "gone-3", "pc-4", "gone-5"}) Add(host);
  prober_.answers = {{"pc-0", Echo(10)},  {"gone-1", kFailed}, {"pc-2", kSilent},
                     {"gone-3", Echo(30)}, {"pc-4", Echo(40)}, {"gone-5", kFailed}};
  prober_.order = {0, 1, 2, 3, 4, 5};
  // Before any result "gone-1" goes, after two results "gone-3" and "gone-5".
  prober_.beforeDelivery = [&](std::size_t delivery) {
    if (delivery == 0) DeleteRows({1});
    if (delivery == 2) DeleteRows({2, 4});
  };
  Run();

  ASSERT_EQ(list_.Count(), 3);
  EXPECT_EQ(list_.Entry(0).Caption(), "pc-0");
  EXPECT_EQ(Status(0), "10 ms (An)");
  EXPECT_EQ(list_.Entry(1).Caption(), "pc-2");
  EXPECT_EQ(Status(1), "NA (Aus)");
  EXPECT_EQ(list_.Entry(2).Caption(), "pc-4");
  EXPECT_EQ(Status(2), "40 ms (An)");
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join('|').toStdString();
  EXPECT_FALSE(refresh_.Running());
}

TEST_F(StatusRefreshTest, AnEntryDeletedWhileItsBoxIsOpenGetsNoStatus) {
  for (const char* host : {"gone-0", "pc-1"}) Add(host);
  prober_.answers = {{"gone-0", kFailed}, {"pc-1", Echo(5)}};
  onBox_ = [&](const QString&) { DeleteRows({0}); };
  Run();
  ASSERT_EQ(list_.Count(), 1);
  EXPECT_EQ(list_.Entry(0).Caption(), "pc-1");
  EXPECT_EQ(Status(0), "5 ms (An)");
  EXPECT_EQ(boxes_.size(), 1);
}

// --- One refresh at a time, and the index error -----------------------------------------

TEST_F(StatusRefreshTest, ASecondRefreshWhileOneRunsIsRefused) {
  for (const char* host : {"pc-0", "pc-1"}) Add(host);
  prober_.answers = {{"pc-0", Echo(1)}, {"pc-1", Echo(2)}};
  bool nestedRan = false;
  prober_.beforeDelivery = [&](std::size_t delivery) {
    if (delivery != 0) return;
    nestedRan = true;
    EXPECT_TRUE(refresh_.Running());
    refresh_.Start();  // F5 again
    EXPECT_EQ(Status(0), " ") << "the refused refresh wrote nothing";
    EXPECT_EQ(Status(1), " ");
  };
  Run();
  ASSERT_TRUE(nestedRan);
  EXPECT_EQ(prober_.starts, 1);
  EXPECT_EQ(Status(0), "1 ms (An)");
  EXPECT_EQ(Status(1), "2 ms (An)");
  EXPECT_FALSE(refresh_.Running());

  prober_.beforeDelivery = nullptr;
  Run();  // and afterwards a refresh runs again
  EXPECT_EQ(prober_.starts, 2);
}

TEST_F(StatusRefreshTest, AnEntryWithoutAStatusEndsTheRefreshWithTheIndexErrorAndDropsTheRest) {
  Add("pc-0");
  list_.Append(ComputerEntry{"pc-short", {"B\xfcro", "00-11-22-33-44-55"}, CheckedMark::Unset});
  constexpr int kCount = 20;
  for (int i = 2; i < kCount; ++i) Add("pc-" + QByteArray::number(i));
  for (int i = 0; i < kCount; ++i) prober_.order.push_back(static_cast<std::size_t>(i));
  prober_.answers = {{"pc-0", Echo(1)}, {"pc-short", Echo(2)}};
  std::size_t deliveredAtTheEnd = 0;
  try {
    Run();
    ADD_FAILURE() << "the refresh did not fail";
  } catch (const KelvanoError& error) {
    deliveredAtTheEnd = prober_.delivered;
    EXPECT_STREQ(error.what(), "Der Index der Liste \xc3\xbc" "berschreitet das Maximum (2)");
  }
  EXPECT_FALSE(refresh_.Running());
  EXPECT_TRUE(prober_.runEnded) << "the probes still running are dropped";
  ASSERT_LT(deliveredAtTheEnd, static_cast<std::size_t>(kCount));
  for (int i = 0; i < 2 * kCount; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(prober_.delivered, deliveredAtTheEnd) << "nothing is delivered after the refresh has ended";
  EXPECT_EQ(Status(0), "1 ms (An)");
  for (int i = 2; i < kCount; ++i) EXPECT_EQ(Status(i), " ") << "entry " << i;
}

// --- No waiting inside the refresh ------------------------------------------------------

// A refresh against a prober that answers only when told: nothing in the
// refresh waits for a result, each status waits only for the entries before
// it, and a cancelled refresh drops the rest without a word.
class HeldRefreshTest : public testing::Test {
protected:
  void SetUp() override {
    for (const char* host : {"pc-0", "gone-1", "pc-2"})
      ASSERT_TRUE(list_.AddEntry(host, "B\xfcro", "00-11-22-33-44-55"));
    QObject::connect(&refresh_, &StatusRefresh::finished, [this] { ++finished_; });
  }
  QByteArray Status(int position) const { return list_.SubItem(position, kSubItemStatus); }
  QList<QByteArray> Statuses() const { return {Status(0), Status(1), Status(2)}; }

  ComputerList list_;
  HeldProber prober_;
  QStringList boxes_;
  std::function<void()> onBox_;
  int finished_ = 0;
  // The user closes each box in the next turn of the event loop.
  StatusRefresh refresh_{list_, prober_, [] { return BoxesOf(kLanguageGerman); },
                         [this](const QString& text, std::function<void()> closed) {
                           boxes_.append(text);
                           if (onBox_) onBox_();
                           QTimer::singleShot(0, &list_, std::move(closed));
                         }};
};

TEST_F(HeldRefreshTest, StartReturnsAtOnceAndEachStatusWaitsOnlyForTheEntriesBeforeIt) {
  refresh_.Start();
  EXPECT_TRUE(refresh_.Running()) << "the refresh runs on after Start() has returned";
  EXPECT_EQ(prober_.probed, (QList<QByteArray>{"pc-0", "gone-1", "pc-2"}));
  EXPECT_EQ(Statuses(), (QList<QByteArray>{" ", " ", " "}));

  // The last entry's result first: it waits for the two before it.
  ASSERT_TRUE(prober_.Answer(2, Echo(7)));
  EXPECT_EQ(Statuses(), (QList<QByteArray>{" ", " ", " "}));
  ASSERT_TRUE(prober_.Answer(0, kSilent));
  EXPECT_EQ(Statuses(), (QList<QByteArray>{"NA (Aus)", " ", " "}));
  EXPECT_EQ(finished_, 0);

  // The middle one fails: its box first, then its status and the one that
  // waited behind it.
  QList<QByteArray> statusesAtTheBox;
  onBox_ = [&] { statusesAtTheBox = Statuses(); };
  ASSERT_TRUE(prober_.Answer(1, kFailed));
  for (int turn = 0; turn < 10 && finished_ == 0; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(boxes_, QStringList{"Fehler: Computer gone-1 ist nicht vorhanden!"});
  EXPECT_EQ(statusesAtTheBox, (QList<QByteArray>{"NA (Aus)", " ", " "}));
  EXPECT_EQ(Statuses(), (QList<QByteArray>{"NA (Aus)", "Fehler", "7 ms (An)"}));
  EXPECT_EQ(finished_, 1);
  EXPECT_FALSE(refresh_.Running());
  EXPECT_FALSE(prober_.RunAlive()) << "the run is let go at the end";
}

TEST_F(HeldRefreshTest, ACancelledRefreshWritesAndShowsNothingMoreAndNeverFinishes) {
  struct Case {
    const char* when;
    bool duringTheBox;  // else after the first entry's status
    QList<QByteArray> statuses;
    int boxes;
  };
  const Case cases[] = {
      {"after the first status", false, {"1 ms (An)", " ", " "}, 0},
      {"while the first entry's box is open", true, {" ", " ", " "}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    for (int i = 0; i < 3; ++i) list_.SetSubItem(i, kSubItemStatus, " ");
    boxes_.clear();
    finished_ = 0;
    onBox_ = [this] { refresh_.Cancel(); };

    refresh_.Start();
    ASSERT_TRUE(prober_.Answer(2, Echo(7)));
    if (c.duringTheBox) {
      ASSERT_TRUE(prober_.Answer(1, Echo(5)));
      EXPECT_FALSE(prober_.Answer(0, kFailed)) << "cancelling drops the run";
    } else {
      ASSERT_TRUE(prober_.Answer(0, Echo(1)));
      refresh_.Cancel();
    }
    EXPECT_FALSE(refresh_.Running());
    EXPECT_FALSE(prober_.RunAlive()) << "the run is dropped, so its worker can stop";
    EXPECT_FALSE(prober_.Answer(1, kFailed)) << "nothing reaches the refresh any more";
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Statuses(), c.statuses);
    EXPECT_EQ(boxes_.size(), c.boxes);
    EXPECT_EQ(finished_, 0);
  }
}

}  // namespace
