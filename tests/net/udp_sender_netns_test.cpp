// The sender where a limited broadcast may go: namespaces the test makes,
// joined by a veth pair on TEST-NET addresses.
#include "errors.h"
#include "netns_lab.h"
#include "udp_receiver.h"
#include "udp_sender.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr const char* kBroadcast = "255.255.255.255";

class UdpSenderNetnsTest : public testing::Test {
protected:
  void SetUp() override {
    if (auto why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  }

  NetnsLab lab;
};

void ExpectSocketError(UdpSender& sender, const std::string& data, int code) {
  try {
    sender.SendDatagram(data);
    ADD_FAILURE() << "the send succeeded";
  } catch (const SocketError& error) {
    EXPECT_EQ(error.Code(), code);
    EXPECT_EQ(error.what(), SocketErrorMessage(code));
  }
}

}  // namespace

TEST_F(UdpSenderNetnsTest, BroadcastSettingReachesTheOpenSocketAtOnce) {
  auto segment = MakeBroadcastSegment(lab);
  std::unique_ptr<UdpReceiver> receiver;
  {
    NetnsScope inside(segment.receiverNs);
    receiver = std::make_unique<UdpReceiver>("0.0.0.0", 9);
  }

  NetnsScope inside(segment.senderNs);
  UdpSender sender;
  sender.Host = kBroadcast;
  sender.Port = 9;
  // Off: the system refuses the broadcast ("Access denied."), and the
  // socket is open from then on.
  ExpectSocketError(sender, "refused", 10013);
  sender.SetBroadcastEnabled(true);
  sender.SendDatagram("allowed");
  sender.SetBroadcastEnabled(false);
  ExpectSocketError(sender, "refused again", 10013);

  auto received = receiver->ReceiveAllSentBefore(kSegmentReceiverAddress);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].payload, "allowed");
  EXPECT_EQ(received[0].destinationAddress, kBroadcast);
  EXPECT_EQ(received[0].sourceAddress, kSegmentSenderAddress);
}

TEST_F(UdpSenderNetnsTest, SendErrorsCarryTheirSocketCodeAndKeepTheSocket) {
  // A namespace with loopback only: no route to anything else.
  auto ns = lab.AddHost("lonely");
  NetnsScope inside(ns);
  UdpReceiver receiver;
  UdpSender sender;
  sender.SetBroadcastEnabled(true);
  sender.Port = receiver.Port();
  sender.Host = "127.0.0.1";
  sender.SendDatagram("before");
  sender.Host = "192.0.2.99";
  ExpectSocketError(sender, "nowhere", 10051);  // "Network is unreachable."
  sender.Host = kBroadcast;
  ExpectSocketError(sender, "nowhere", 10051);
  sender.Host = "127.0.0.1";
  sender.SendDatagram("after");

  auto received = receiver.ReceiveAllSentBefore();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].payload, "before");
  EXPECT_EQ(received[1].payload, "after");
  EXPECT_EQ(received[0].sourcePort, received[1].sourcePort);
}
