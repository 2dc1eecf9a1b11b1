// SPDX-License-Identifier: GPL-3.0-or-later
// The listener on loopback: which datagrams it reports, from where, and
// that a port it cannot have leaves the others listening.
#include "net/wake/magic_packet.h"
#include "net/wake/wake_listener.h"
#include "net/wake/wake_payload.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// A UDP socket on 127.0.0.1 with a port of its own, to send from (and to
// learn a port that is free).
class Socket {
public:
  Socket() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    bind(fd_, reinterpret_cast<sockaddr*>(&local), length);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
  }
  ~Socket() { close(fd_); }
  std::uint16_t Port() const { return port_; }
  void SendTo(std::uint16_t port, const std::string& data) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(data.size()));
  }

private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

std::uint16_t FreePort() { return Socket().Port(); }

std::vector<HeardWake> WaitFor(WakeListener& listener, std::size_t count) {
  std::vector<HeardWake> heard;
  for (int round = 0; round < 20 && heard.size() < count; ++round)
    for (auto& wake : listener.Wait(100)) heard.push_back(std::move(wake));
  return heard;
}

TEST(WakeListener, ReportsOnlyWakePacketsWithTheirSenderAndPort) {
  Socket taken;  // a port another program holds
  const std::uint16_t free = FreePort();
  WakeListener listener({taken.Port(), free}, false);
  ASSERT_EQ(listener.Ports().size(), 2u);
  EXPECT_EQ(listener.Ports()[0].error, EADDRINUSE);
  EXPECT_EQ(listener.Ports()[1].error, 0);
  EXPECT_TRUE(listener.ListensAnywhere());
  EXPECT_FALSE(listener.WatchingEthernet());

  Socket sender;
  const std::string packet = MakeMagicPacket("02-00-5E-10-20-30").packet;
  sender.SendTo(free, "hello");
  sender.SendTo(free, packet + "x");               // a byte too many
  sender.SendTo(free, std::string(3000, '\xFF'));  // longer than any wake payload
  sender.SendTo(free, packet + "\x01\x02\x03\x04");
  sender.SendTo(free, packet);
  auto heard = WaitFor(listener, 2);
  ASSERT_EQ(heard.size(), 2u);
  for (const auto& wake : heard) {
    EXPECT_EQ(wake.via, HeardWake::Via::Udp);
    EXPECT_EQ(wake.localPort, free);
    EXPECT_EQ(wake.source, "127.0.0.1");
    EXPECT_EQ(wake.sourcePort, sender.Port());
    EXPECT_EQ(FormatMacDashes(wake.payload.target), "02-00-5E-10-20-30");
  }
  EXPECT_EQ(heard[0].payload.password, "\x01\x02\x03\x04");
  EXPECT_EQ(heard[1].payload.password, "");
  EXPECT_TRUE(listener.Wait(0).empty());
}

TEST(WakeListener, AReadableStopDescriptorEndsTheWait) {
  WakeListener listener({FreePort()}, false);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
  EXPECT_TRUE(listener.Wait(-1, pipeFds[0]).empty());  // returns at once instead of waiting for ever
  close(pipeFds[0]);
  close(pipeFds[1]);
}

}  // namespace
