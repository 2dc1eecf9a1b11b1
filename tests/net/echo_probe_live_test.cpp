// SPDX-License-Identifier: GPL-3.0-or-later
// The probe on this machine's loopback, in this process: the sequence
// numbers, the socket's life and the notification. Runs wherever a raw or
// an unprivileged datagram ICMP socket may be opened.

#include "net/base/errors.h"
#include "net/probe/echo_probe.h"
#include "net/icmp/icmp_socket.h"
#include "support/netns_lab.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

std::string ProbeSkipReason() {
  try {
    IcmpSocket socket(1);
    return {};
  } catch (const KelvanoError& error) {
    return std::string("no ICMP socket may be opened here (") + error.what() +
           "); run as root or allow the group by net.ipv4.ping_group_range";
  }
}

int OpenSockets() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec).string().starts_with("socket:")) ++count;
  }
  return count;
}

struct Probed {
  std::vector<TReplyStatus> replies;
  std::vector<std::uint16_t> sequenceDuringReply;
};

void Watch(EchoProbe& probe, Probed& probed) {
  probe.OnReply = [&probe, &probed](EchoProbe& sender, const TReplyStatus& status) {
    EXPECT_EQ(&sender, &probe);
    probed.replies.push_back(status);
    probed.sequenceDuringReply.push_back(sender.SequenceNumber());
  };
}

TEST(EchoProbeLoopback, AnswersWithEchoAndClosesTheSocket) {
  if (auto why = ProbeSkipReason(); !why.empty()) GTEST_SKIP() << why;
  EchoProbe probe;
  probe.Host = "127.0.0.1";
  probe.ReceiveTimeout = 2000;
  Probed probed;
  Watch(probe, probed);
  const int socketsBefore = OpenSockets();

  probe.Probe();

  const TReplyStatus& status = probe.ReplyStatus();
  EXPECT_EQ(status.Outcome, roEcho);
  EXPECT_EQ(status.SequenceNumber, 3489);
  EXPECT_EQ(status.SourceAddress, "127.0.0.1");
  EXPECT_EQ(status.ByteCount, 72);
  // A raw socket sees our own request on the loopback path first; it left
  // with our time-to-live. The datagram socket sees only the reply.
  if (status.IcmpType == 8)
    EXPECT_EQ(status.Ttl, 128);
  else
    EXPECT_EQ(status.IcmpType, 0);
  EXPECT_EQ(probe.SequenceNumber(), 3490);
  EXPECT_EQ(OpenSockets(), socketsBefore);

  ASSERT_EQ(probed.replies.size(), 1u);
  EXPECT_EQ(probed.replies[0].RoundTripMs, status.RoundTripMs);
  EXPECT_EQ(probed.replies[0].SequenceNumber, status.SequenceNumber);
  EXPECT_EQ(probed.sequenceDuringReply[0], 3489);  // advanced only after the notification
}

TEST(EchoProbeLoopback, SequenceNumbersFollowTheArgumentAndWrap) {
  if (auto why = ProbeSkipReason(); !why.empty()) GTEST_SKIP() << why;
  EchoProbe probe;
  probe.Host = "LOCALHOST";
  probe.ReceiveTimeout = 2000;
  struct Step {
    std::uint16_t argument;
    std::uint16_t sent;
    std::uint16_t next;
  } const steps[] = {{7, 7, 8}, {0, 8, 9}, {65535, 65535, 0}, {0, 0, 1}, {3, 3, 4}};
  for (const auto& step : steps) {
    probe.Probe("", step.argument);
    EXPECT_EQ(probe.ReplyStatus().Outcome, roEcho) << step.argument;
    EXPECT_EQ(probe.ReplyStatus().SequenceNumber, step.sent) << step.argument;
    EXPECT_EQ(probe.SequenceNumber(), step.next) << step.argument;
  }
}

// A probe that fails after making its socket leaves it open and the sequence
// number, last result and notification untouched; the next probe uses that
// socket, sends the same number again and closes it.
TEST(EchoProbeLoopback, FailedProbeKeepsSequenceResultAndSocket) {
  if (auto why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  NetnsLab lab;
  const std::string ns = lab.AddHost("solo");  // loopback only: no route anywhere else
  NetnsScope inside(ns);
  if (auto why = ProbeSkipReason(); !why.empty()) GTEST_SKIP() << why;

  EchoProbe probe;
  probe.ReceiveTimeout = 2000;
  Probed probed;
  Watch(probe, probed);
  probe.Host = "127.0.0.1";
  probe.Probe();
  const TReplyStatus before = probe.ReplyStatus();
  const int socketsBefore = OpenSockets();

  probe.Host = "198.18.0.1";
  try {
    probe.Probe();
    FAIL() << "a send without a route must fail";
  } catch (const SocketError& error) {
    EXPECT_EQ(error.Code(), 10051);
    EXPECT_STREQ(error.what(), "Socket Error # 10051\r\nNetwork is unreachable.");
  }
  EXPECT_EQ(probe.SequenceNumber(), 3490);
  EXPECT_EQ(probe.ReplyStatus().SequenceNumber, before.SequenceNumber);
  EXPECT_EQ(probe.ReplyStatus().RoundTripMs, before.RoundTripMs);
  EXPECT_EQ(probed.replies.size(), 1u);
  EXPECT_EQ(OpenSockets(), socketsBefore + 1);

  probe.Host = "127.0.0.1";
  probe.Probe();
  EXPECT_EQ(probe.ReplyStatus().Outcome, roEcho);
  EXPECT_EQ(probe.ReplyStatus().SequenceNumber, 3490);
  EXPECT_EQ(probe.SequenceNumber(), 3491);
  EXPECT_EQ(probed.replies.size(), 2u);
  EXPECT_EQ(OpenSockets(), socketsBefore);
}

}  // namespace
