// SPDX-License-Identifier: GPL-3.0-or-later
// The sender for real, on loopback: a receiving socket on 127.0.0.1 sees
// exactly what left.
#include "net/base/errors.h"
#include "net/wake/magic_packet.h"
#include "net/wake/udp_sender.h"
#include "support/udp_receiver.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// Sends datagrams through a real UdpSender and compares them with what a UdpReceiver on the same
// machine collected. The fixture is built anew for each test and points the sender at the
// receiver's port, so no socket carries over from one test to the next. A test sends first, then
// drains the receiver, and checks the count with ASSERT_EQ before it indexes the result. The
// failure tests go on to send with the same sender, to show that it still works after the
// exception.
class UdpSenderTest : public testing::Test {
protected:
  UdpSenderTest() {
    sender.Host = "127.0.0.1";
    sender.Port = receiver.Port();
  }

  UdpReceiver receiver;
  UdpSender sender;
};

// While alive, the process can open no new file descriptor.
class NoNewDescriptors {
public:
  NoNewDescriptors() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit none = saved_;
    // Only the soft limit drops. The hard limit stays as it was, so the destructor can raise the
    // soft one again without privileges. Descriptors already open, such as the receiver's, keep
    // working.
    none.rlim_cur = 0;
    setrlimit(RLIMIT_NOFILE, &none);
  }
  ~NoNewDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
  rlimit saved_{};
};

}  // namespace

TEST_F(UdpSenderTest, EveryDatagramLeavesWholeFromTheSameSourcePort) {
  const std::string first = MakeMagicPacket("00-11-22-33-44-55").packet;
  const std::string second = MakeMagicPacket("ff-00-ff-00-ff-00").packet;
  sender.SendDatagram(first);
  sender.SendDatagram(second);

  auto received = receiver.ReceiveAllSentBefore();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].payload, first);  // 102 bytes, zeros and 0xFF included
  EXPECT_EQ(received[1].payload, second);
  EXPECT_EQ(received[0].payload.size(), kMagicPacketSize);
  EXPECT_NE(received[0].sourcePort, 0);
  // Equal source ports show that both datagrams left through one socket kept between the calls.
  EXPECT_EQ(received[0].sourcePort, received[1].sourcePort);
  EXPECT_EQ(received[0].sourceAddress, "127.0.0.1");
}

TEST_F(UdpSenderTest, EveryLiteralFormAndLocalhostReachTheirAddress) {
  // Each form must come out as 127.0.0.1 at send time, with no lookup.
  for (const char* host : {"LOCALHOST", "localhost", "2130706433", "127.1", "127.0.1", "0x7f.0.0.1"}) {
    SCOPED_TRACE(host);
    // A sender of its own for each form, so no socket or address from the previous form is reused.
    // 2130706433 is 127 * 2^24 + 1, the whole address as one number; in 127.1 the last part fills
    // the remaining three bytes.
    UdpSender other;
    other.Host = host;
    other.Port = receiver.Port();
    other.SendDatagram(host);
    auto received = receiver.ReceiveAllSentBefore();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].payload, host);
    EXPECT_EQ(received[0].destinationAddress, "127.0.0.1");
  }
}

TEST_F(UdpSenderTest, InterfacesServeOnlyTheLimitedBroadcast) {
  // Loopback twice: a unicast destination still gets one datagram, where the
  // routing table sends it.
  sender.BroadcastInterfaces = {1, 1};
  sender.SendDatagram("once");
  auto received = receiver.ReceiveAllSentBefore();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].payload, "once");
}

TEST_F(UdpSenderTest, PortKeepsOnlyItsLow16Bits) {
  // Adding 65536 leaves the low 16 bits alone: port 40000 becomes 105536, which cuts back to
  // 40000.
  sender.Port = receiver.Port() + 0x10000;
  sender.SendDatagram("low bits");
  auto received = receiver.ReceiveAllSentBefore();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].payload, "low bits");
}

TEST_F(UdpSenderTest, OversizedDatagramFailsAndTheSocketStaysInUse) {
  sender.SendDatagram("before");
  try {
    // The limit is 65535 less 20 bytes of IPv4 header and 8 of UDP header, so 70000 cannot fit.
    sender.SendDatagram(std::string(70000, 'x'));
    FAIL() << "a datagram beyond 65507 bytes was accepted";
  } catch (const SocketError& error) {
    FAIL() << "expected the fixed text, got " << error.what();
  } catch (const KelvanoError& error) {
    EXPECT_STREQ(error.what(), "Package Size Too Big.");
  }
  sender.SendDatagram("after");

  auto received = receiver.ReceiveAllSentBefore();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].payload, "before");
  EXPECT_EQ(received[1].payload, "after");
  // The same port before and after means the failed send did not replace the socket.
  EXPECT_EQ(received[0].sourcePort, received[1].sourcePort);
}

TEST_F(UdpSenderTest, BroadcastSettingIsKeptBeforeTheSocketExists) {
  EXPECT_FALSE(sender.BroadcastEnabled());
  sender.SetBroadcastEnabled(true);  // no socket yet: nothing to refuse it
  EXPECT_TRUE(sender.BroadcastEnabled());
  sender.SendDatagram("on");
  sender.SetBroadcastEnabled(false);  // applied to the open socket
  EXPECT_FALSE(sender.BroadcastEnabled());
  sender.SendDatagram("off");
  EXPECT_EQ(receiver.ReceiveAllSentBefore().size(), 2u);
}

TEST_F(UdpSenderTest, NoSocketToBeHadFailsAndTheNextSendTriesAgain) {
  {
    // The sender has not sent yet and so holds no socket; with one already open, the limit would
    // not stop it. The inner block lifts the limit before the next send.
    NoNewDescriptors limit;
    try {
      sender.SendDatagram("lost");
      ADD_FAILURE() << "sent without a socket";
    } catch (const KelvanoError& error) {
      EXPECT_STREQ(error.what(), "Cannot allocate socket.");
    }
  }
  sender.SendDatagram("found");
  auto received = receiver.ReceiveAllSentBefore();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].payload, "found");
}
