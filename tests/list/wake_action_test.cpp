// SPDX-License-Identifier: GPL-3.0-or-later
// The wake action end to end through a real sender: on loopback for the
// ways it stops, and as a real limited broadcast between two namespaces.
#include "list/model/computer_list.h"
#include "list/wake/wake_action.h"
#include "net/base/errors.h"
#include "net/wake/magic_packet.h"
#include "net/wake/udp_sender.h"
#include "support/netns_lab.h"
#include "support/udp_receiver.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kWakePort = 80;
constexpr const char* kBroadcast = "255.255.255.255";

std::string Bytes(const QByteArray& text) { return text.toStdString(); }

// A list of hosts with their MAC texts, nothing selected.
class WakeFixture : public testing::Test {
protected:
  void Fill(const std::vector<QByteArray>& macs) {
    for (std::size_t i = 0; i < macs.size(); ++i)
      list.AddEntry("PC-" + QByteArray::number(static_cast<int>(i)), "Raum " + QByteArray::number(static_cast<int>(i)),
                    macs[i]);
    // The list selects a first entry of its own when events run; let it,
    // then start from no selection.
    QCoreApplication::processEvents();
    list.ClearSelection();
  }

  void Select(int position) {
    list.selectionModel()->select(list.index(position, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  // The wake action's error message, or "" when it finished; the positions
  // it reported as sent go to `sent`.
  std::string WakeError() {
    sent.clear();
    try {
      WakeSelectedEntries(list, sender, [this](int position) { sent.push_back(position); });
      return {};
    } catch (const KelvanoError& error) {
      return error.what();
    }
  }

  ComputerList list;
  UdpSender sender;
  std::vector<int> sent;
};

class WakeOnLoopbackTest : public WakeFixture {
protected:
  WakeOnLoopbackTest() {
    sender.Host = "127.0.0.1";
    sender.Port = receiver.Port();
    sender.SetBroadcastEnabled(true);
  }

  // The MAC bytes (offset 6) of every datagram that arrived.
  std::vector<std::string> ReceivedMacs() {
    std::vector<std::string> macs;
    for (const auto& datagram : receiver.ReceiveAllSentBefore()) macs.push_back(datagram.payload.substr(6, 6));
    return macs;
  }

  UdpReceiver receiver;
};

}  // namespace

TEST_F(WakeOnLoopbackTest, NothingSelectedSendsNothing) {
  Fill({"00-11-22-33-44-55", "00-11-22-33-44-66"});
  EXPECT_EQ(WakeError(), "");
  EXPECT_TRUE(ReceivedMacs().empty());
  EXPECT_TRUE(sent.empty());
}

TEST_F(WakeOnLoopbackTest, BadMacStopsTheActionAfterTheEntriesBeforeIt) {
  Fill({"00-00-00-00-00-01", "bad", "00-11-22-33-44-5G", "00-00-00-00-00-03"});
  Select(0);
  Select(2);
  Select(3);  // the unselected "bad" between them is never read
  EXPECT_EQ(WakeError(), "'$5G' ist kein gültiger Integerwert");
  EXPECT_EQ(ReceivedMacs(), std::vector<std::string>{std::string("\0\0\0\0\0\1", 6)});
  EXPECT_EQ(sent, std::vector<int>{0}) << "the entry woken before the error is reported, no other";
}

TEST_F(WakeOnLoopbackTest, EntryWithoutMacGivesTheListsIndexError) {
  Fill({"00-00-00-00-00-01"});
  list.Append(ComputerEntry{"PC-X", {"nur Beschreibung"}, CheckedMark::Unset});
  list.AddEntry("PC-Y", "Raum", "00-00-00-00-00-03");
  Select(0);
  Select(1);
  Select(2);
  EXPECT_EQ(WakeError(), "Der Index der Liste überschreitet das Maximum (1)");
  EXPECT_EQ(ReceivedMacs(), std::vector<std::string>{std::string("\0\0\0\0\0\1", 6)});
  EXPECT_EQ(sent, std::vector<int>{0});
}

TEST_F(WakeOnLoopbackTest, MessagesQuoteTheMacInTheListsCodePage) {
  // The test's locale is German: the list's bytes are windows-1252, where
  // 0x80 is the euro sign.
  Fill({"00-11-22-33-44-5\x80", "--\x80"});
  Select(0);
  EXPECT_EQ(WakeError(), "'$5€' ist kein gültiger Integerwert");
  list.ClearSelection();
  Select(1);
  EXPECT_EQ(WakeError(), "MAC-Adresse '--€' ist zu kurz");
  EXPECT_TRUE(ReceivedMacs().empty());
}

TEST_F(WakeOnLoopbackTest, ShortMacSendsNothingForItsEntry) {
  Fill({"00-11-22-33-44---", "00-00-00-00-00-02"});
  Select(0);
  Select(1);
  EXPECT_EQ(WakeError(), "MAC-Adresse '00-11-22-33-44---' ist zu kurz");
  EXPECT_TRUE(ReceivedMacs().empty());
}

// The real thing: a limited broadcast to port 80 on a segment of two
// namespaces, seen by a socket in the peer.
class WakeBroadcastTest : public WakeFixture {
protected:
  void SetUp() override {
    if (auto why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
    segment = MakeBroadcastSegment(lab);
    NetnsScope inside(segment.receiverNs);
    receiver = std::make_unique<UdpReceiver>("0.0.0.0", kWakePort);
    // As the main window sets up its sender.
    sender.SetBroadcastEnabled(true);
    sender.Host = kBroadcast;
    sender.Port = kWakePort;
  }

  NetnsLab lab;
  BroadcastSegment segment;
  std::unique_ptr<UdpReceiver> receiver;
};

TEST_F(WakeBroadcastTest, SelectedEntriesAreWokenInListOrderFromOnePort) {
  const std::vector<QByteArray> macs = {"00-00-00-00-00-00", "00-11-22-33-44-55", "aa-bb-cc-dd-ee-ff",
                                        "01-02-03-04-05-06", "ff-ee-dd-cc-bb-aa"};
  Fill(macs);
  // Selected out of order; woken in list order.
  Select(4);
  Select(1);
  Select(3);

  std::vector<ReceivedDatagram> received;
  {
    // The sender's socket is made at its first send, so it belongs to the
    // sending namespace. The first broadcast must already be allowed.
    NetnsScope inside(segment.senderNs);
    WakeSelectedEntries(list, sender);
    WakeSelectedEntries(list, sender);  // a second press: the same socket
    received = receiver->ReceiveAllSentBefore(kSegmentReceiverAddress);
  }

  ASSERT_EQ(received.size(), 6u);
  const int expected[] = {1, 3, 4, 1, 3, 4};
  for (std::size_t i = 0; i < received.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& datagram = received[i];
    EXPECT_EQ(datagram.payload.size(), kMagicPacketSize);
    EXPECT_EQ(datagram.payload, BuildMagicPacket(Bytes(macs[expected[i]])));
    EXPECT_EQ(datagram.destinationAddress, kBroadcast);
    EXPECT_EQ(datagram.sourceAddress, kSegmentSenderAddress);
    EXPECT_EQ(datagram.sourcePort, received[0].sourcePort);
  }
  EXPECT_EQ(received[0].payload.substr(0, 12), std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x00\x11\x22\x33\x44\x55", 12));
}
