// SPDX-License-Identifier: GPL-3.0-or-later
// The wake button and the watch of woken computers in the main window, with
// the prober given a world of its own (fake_wake_world.h) and the magic
// packets sent to a receiver on loopback: what the user sees while a woken
// computer comes up, which entries are watched, no box, F5 meanwhile
// (through the same prober) and the close. The real probes are
// tested end to end in tests/e2e/wake_watch.sh.
#include "list/model/computer_list.h"
#include "support/fake_wake_world.h"
#include "support/udp_receiver.h"
#include "ui_test_support.h"
#include "window/MessageBoxes.h"
#include "window/Unit1.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace {

class WakeWatchWindowTest : public testing::Test {
protected:
  WakeWatchWindowTest() {
    form_.UDP.Host = "127.0.0.1";
    form_.UDP.Port = receiver_.Port();
    form_.SetProbeWorld(world_, world_);
  }

  void AddOff(const char* host, const char* mac = "00-11-22-33-44-55") {
    ASSERT_TRUE(form_.AddEntry(host, "Keller", mac));
    form_.List().SetSubItem(form_.List().Count() - 1, kSubItemStatus, "NA (Aus)");
  }
  void Select(std::initializer_list<int> rows) {
    form_.List().ClearSelection();
    for (int row : rows)
      form_.List().selectionModel()->select(form_.List().index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  QByteArray Status(int row) const { return form_.List().SubItem(row, kSubItemStatus); }
  QPushButton* Button() { return form_.findChild<QPushButton*>("ButtonWOL"); }
  bool WaitIdle() {
    QSignalSpy idle(&form_.Prober(), &WindowProber::idle);
    return form_.Prober().Idle() || idle.wait(20000);
  }

  ScratchWorkingDirectory workingDirectory_;
  MessageBoxRecorder boxes_;
  UdpReceiver receiver_;
  TForm1 form_;
  std::shared_ptr<FakeWakeWorld> world_ = std::make_shared<FakeWakeWorld>();
};

}  // namespace

TEST_F(WakeWatchWindowTest, AWokenComputerTurnsOnWithoutF5AndIsSavedSo) {
  AddOff("nas");
  AddOff("printer");
  world_->Add("nas", {{198, 51, 100, 7}, 3, 6});
  world_->HoldRound(2);
  Select({0});
  ASSERT_TRUE(Button()->isEnabled());
  Button()->click();
  EXPECT_TRUE(form_.Prober().IsWatched(form_.List().index(0, 0)));
  EXPECT_FALSE(form_.Prober().IsWatched(form_.List().index(1, 0))) << "not selected, not woken";

  ASSERT_TRUE(world_->WaitHeld());
  QCoreApplication::processEvents();
  EXPECT_EQ(Status(0), "NA (Aus)") << "no new text while it waits";
  EXPECT_TRUE(Button()->isEnabled());
  world_->Release();
  ASSERT_TRUE(WaitIdle());

  EXPECT_EQ(Status(0), "6 ms (An)");
  EXPECT_FALSE(Button()->isEnabled()) << "the wake button rule ran on the new status";
  EXPECT_EQ(Status(1), "NA (Aus)");
  EXPECT_TRUE(boxes_.Shown().isEmpty());

  ASSERT_TRUE(form_.close());
  const QByteArray saved = ReadFile("MAC.ini");
  EXPECT_TRUE(saved.contains(QByteArray("\x09\x00" "6 ms (An)", 11))) << saved.toHex().toStdString();
}

TEST_F(WakeWatchWindowTest, EntriesWokenBeforeABadMacAreWatchedAndNoOtherBoxComes) {
  AddOff("first-pc");
  AddOff("unknown-pc");
  AddOff("bad-pc", "00-11-22-33-44-5G");
  AddOff("after-pc");
  world_->Add("first-pc", {{198, 51, 100, 1}, 2, 1});
  // unknown-pc is found by no lookup: its watch ends in silence.
  Select({0, 1, 2, 3});
  Button()->click();
  ASSERT_EQ(boxes_.Shown().size(), 1);
  EXPECT_EQ(boxes_.Shown()[0].kind, MessageBoxKind::Error);
  EXPECT_EQ(boxes_.Shown()[0].text, "'$5G' ist kein gültiger Integerwert.");
  EXPECT_EQ(form_.Prober().Watching(), 2);
  EXPECT_FALSE(form_.Prober().IsWatched(form_.List().index(3, 0))) << "never woken";
  ASSERT_TRUE(WaitIdle());

  EXPECT_EQ(Status(0), "1 ms (An)");
  EXPECT_EQ(Status(1), "NA (Aus)");
  EXPECT_EQ(Status(3), "NA (Aus)");
  EXPECT_EQ(boxes_.Shown().size(), 1) << "the watch shows nothing";
  EXPECT_EQ(world_->ProbesOf("after-pc"), 0);
}

TEST_F(WakeWatchWindowTest, ClosingSavesTheListAsItStandsWithoutWaitingForTheWatch) {
  AddOff("nas");
  world_->Add("nas", {{198, 51, 100, 7}, 1, 4});
  world_->HoldRound(1);
  Select({0});
  Button()->click();
  ASSERT_TRUE(world_->WaitHeld());

  ASSERT_TRUE(form_.close());
  EXPECT_TRUE(world_->Held()) << "the close did not wait for the round";
  const QByteArray saved = ReadFile("MAC.ini");
  EXPECT_TRUE(saved.contains("NA (Aus)")) << saved.toHex().toStdString();

  // The round's answer comes after the save: it changes nothing any more.
  world_->Release();
  // The worker has ended once it has let go of the world (the window's
  // prober keeps it as its clock): whatever it posted is queued by then.
  ASSERT_TRUE(QTest::qWaitFor([this] { return world_.use_count() == 2; }, 20000));
  QCoreApplication::processEvents();
  EXPECT_EQ(Status(0), "NA (Aus)");
  EXPECT_EQ(ReadFile("MAC.ini"), saved);
  EXPECT_TRUE(boxes_.Shown().isEmpty());
}

TEST_F(WakeWatchWindowTest, F5MeanwhileEndsTheWatchOfWhatItFindsUpAndLeavesTheRest) {
  AddOff("nas");
  AddOff("pc-up");
  // The watch's first round finds both silent; F5 comes next and finds
  // pc-up answering, nas not yet; the watch's third request finds nas.
  world_->Add("nas", {{198, 51, 100, 7}, 3, 5});
  world_->Add("pc-up", {{198, 51, 100, 8}, 2, 2});
  world_->HoldRound(1);
  Select({0, 1});
  Button()->click();
  ASSERT_TRUE(world_->WaitHeld());

  QSignalSpy refreshed(&form_, &TForm1::RefreshFinished);
  form_.FormShow();  // F5
  ASSERT_TRUE(form_.Refreshing());
  world_->HoldRound(3);  // the watch's round after F5's
  world_->Release();
  ASSERT_TRUE(refreshed.wait(20000));
  EXPECT_EQ(Status(0), "NA (Aus)");
  EXPECT_EQ(Status(1), "2 ms (An)");
  EXPECT_FALSE(form_.Prober().IsWatched(form_.List().index(1, 0))) << "F5 found pc-up answering";
  EXPECT_TRUE(form_.Prober().IsWatched(form_.List().index(0, 0))) << "F5 found nas silent: the watch goes on";

  ASSERT_TRUE(world_->WaitHeld());
  world_->Release();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Status(0), "5 ms (An)") << "without another F5";
  EXPECT_EQ(Status(1), "2 ms (An)");
  EXPECT_LE(world_->ProbesOf("pc-up"), 3) << "at most the round already due when F5 ended";
  EXPECT_TRUE(boxes_.Shown().isEmpty());
}
