// SPDX-License-Identifier: GPL-3.0-or-later
// The sender where a limited broadcast may go: namespaces the test makes,
// joined by veth pairs on TEST-NET addresses.
#include "net/base/errors.h"
#include "net/rtnetlink/broadcast_interfaces.h"
#include "net/wake/udp_sender.h"
#include "support/netns_lab.h"
#include "support/udp_receiver.h"

#include <gtest/gtest.h>

#include <net/if.h>

#include <cerrno>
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

// "home" on two networks and no gateway: 192.0.2.1 -- 192.0.2.2 ("a") and
// 198.51.100.1 -- 198.51.100.2 ("b"); each far end receives on port 9.
struct TwoNetworks {
  std::string home, a, b;
  std::string homeLinkA, homeLinkB;  // home's interfaces
};
constexpr const char* kHomeA = "192.0.2.1";
constexpr const char* kFarA = "192.0.2.2";
constexpr const char* kHomeB = "198.51.100.1";
constexpr const char* kFarB = "198.51.100.2";

TwoNetworks MakeTwoNetworks(NetnsLab& lab) {
  TwoNetworks net;
  net.home = lab.AddHost("home");
  net.a = lab.AddHost("neta");
  net.b = lab.AddHost("netb");
  net.homeLinkA = lab.Link(net.home, std::string(kHomeA) + "/24", net.a, std::string(kFarA) + "/24").first;
  net.homeLinkB = lab.Link(net.home, std::string(kHomeB) + "/24", net.b, std::string(kFarB) + "/24").first;
  return net;
}

std::unique_ptr<UdpReceiver> ReceiverIn(const std::string& ns) {
  NetnsScope inside(ns);
  return std::make_unique<UdpReceiver>("0.0.0.0", 9);
}

std::vector<std::string> Payloads(const std::vector<ReceivedDatagram>& received) {
  std::vector<std::string> payloads;
  for (const auto& datagram : received) payloads.push_back(datagram.payload);
  return payloads;
}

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

TEST_F(UdpSenderNetnsTest, LimitedBroadcastReachesEveryNetworkWithoutAGateway) {
  const TwoNetworks net = MakeTwoNetworks(lab);
  auto atA = ReceiverIn(net.a);
  auto atB = ReceiverIn(net.b);

  NetnsScope inside(net.home);
  UdpSender sender;
  sender.SetBroadcastEnabled(true);
  sender.Host = kBroadcast;
  sender.Port = 9;
  // Left to the routing table, which has no route for it, the send fails as
  // it always has.
  ExpectSocketError(sender, "by the route", 10051);

  sender.BroadcastInterfaces = ReadBroadcastInterfaces();
  ASSERT_EQ(sender.BroadcastInterfaces,
            (std::vector<unsigned>{if_nametoindex(net.homeLinkA.c_str()), if_nametoindex(net.homeLinkB.c_str())}));
  sender.SendDatagram("first");
  sender.SendDatagram("second");

  const auto receivedA = atA->ReceiveAllSentBefore(kFarA);
  const auto receivedB = atB->ReceiveAllSentBefore(kFarB);
  EXPECT_EQ(Payloads(receivedA), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Payloads(receivedB), (std::vector<std::string>{"first", "second"}));
  ASSERT_EQ(receivedA.size(), 2u);
  ASSERT_EQ(receivedB.size(), 2u);
  // Each network sees the address home has there, and every datagram of the
  // run the one socket's source port.
  for (const auto& [received, source] : {std::pair{receivedA, kHomeA}, std::pair{receivedB, kHomeB}}) {
    for (const auto& datagram : received) {
      EXPECT_EQ(datagram.destinationAddress, kBroadcast);
      EXPECT_EQ(datagram.sourceAddress, source);
      EXPECT_EQ(datagram.sourcePort, receivedA[0].sourcePort);
    }
  }
}

TEST_F(UdpSenderNetnsTest, AnInterfaceThatFailsDoesNotStopTheOthers) {
  const TwoNetworks net = MakeTwoNetworks(lab);
  auto atB = ReceiverIn(net.b);
  NetnsScope inside(net.home);
  const unsigned down = if_nametoindex(net.homeLinkA.c_str());
  const unsigned up = if_nametoindex(net.homeLinkB.c_str());
  constexpr unsigned kGone = 0x7ffffff0;  // no interface has this index
  lab.Run(net.home, "ip link set " + net.homeLinkA + " down");
  EXPECT_EQ(ReadBroadcastInterfaces(), std::vector<unsigned>{up}) << "a network that is down is left out";

  struct Case {
    const char* what;
    std::vector<unsigned> interfaces;
    int error;  // the code of the error raised; 0 for none
  };
  const Case cases[] = {
      {"the first is down, the second takes it", {down, up}, 0},
      {"the second is down", {up, down}, 0},
      {"none takes it: the first's error", {down, kGone}, 10051},  // "Network is unreachable."
      {"none takes it, the other way round", {kGone, down}, WinsockCodeFromErrno(ENODEV)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UdpSender sender;
    sender.SetBroadcastEnabled(true);
    sender.Host = kBroadcast;
    sender.Port = 9;
    sender.BroadcastInterfaces = c.interfaces;
    if (c.error != 0)
      ExpectSocketError(sender, c.what, c.error);
    else
      sender.SendDatagram(c.what);
    const auto received = atB->ReceiveAllSentBefore(kFarB);
    EXPECT_EQ(Payloads(received), c.error != 0 ? std::vector<std::string>{} : std::vector<std::string>{c.what});
  }
}

TEST_F(UdpSenderNetnsTest, WithoutABroadcastNetworkTheRoutingTableDecidesAsBefore) {
  // Loopback alone: nothing to name, so the send goes by the routing table
  // and fails with its error, as it always did.
  auto ns = lab.AddHost("lonely");
  NetnsScope inside(ns);
  UdpSender sender;
  sender.SetBroadcastEnabled(true);
  sender.Host = kBroadcast;
  sender.Port = 9;
  sender.BroadcastInterfaces = ReadBroadcastInterfaces();
  EXPECT_TRUE(sender.BroadcastInterfaces.empty());
  ExpectSocketError(sender, "nowhere", 10051);
}
