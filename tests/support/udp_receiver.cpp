// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/udp_receiver.h"

#include "support/netns_lab.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// Receives UDP datagrams together with the destination address each was sent to, and can collect
// everything queued up to a given moment. The constructor binds the socket and learns its real
// port; Receive takes one datagram from it. ReceiveAllSentBefore sends a marker to that port and
// calls Receive until the marker comes back. MakeBroadcastSegment builds a pair of linked
// namespaces for broadcast tests.
constexpr std::size_t kLargestDatagram = 65536;
// A tested datagram with exactly this payload would end ReceiveAllSentBefore early.
constexpr const char* kMarker = "kelvano-test-marker";

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string Dotted(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

}  // namespace

UdpReceiver::UdpReceiver(const std::string& address, std::uint16_t port) {
  socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) Fail("receiver socket");
  const int on = 1;
  // Has the kernel attach the destination address to each datagram, which Receive reads from the
  // control data.
  if (setsockopt(socket_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) Fail("IP_PKTINFO");
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  // inet_pton sets no errno for malformed text, so this does not go through Fail.
  if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) throw std::runtime_error("bad address " + address);
  if (bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) Fail("bind " + address);
  socklen_t length = sizeof local;
  // For port 0 the kernel picks a free port, and only this call tells which.
  if (getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length) != 0) Fail("getsockname");
  port_ = ntohs(local.sin_port);
}

UdpReceiver::~UdpReceiver() {
  if (socket_ >= 0) close(socket_);
}

std::optional<ReceivedDatagram> UdpReceiver::Receive(int timeoutMs) {
  pollfd ready{socket_, POLLIN, 0};
  // A timeout and a failed poll both give nullopt.
  if (poll(&ready, 1, timeoutMs) <= 0) return std::nullopt;

  // Larger than any UDP payload over IPv4 (65507 bytes), so nothing is cut off.
  std::string buffer(kLargestDatagram, '\0');
  sockaddr_in source{};
  iovec part{buffer.data(), buffer.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr message{};
  message.msg_name = &source;
  message.msg_namelen = sizeof source;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // Linux can drop a datagram with a bad checksum after poll reported it; MSG_DONTWAIT then makes
  // this fail instead of blocking past the timeout. A result of 0 is a valid, empty datagram.
  const ssize_t n = recvmsg(socket_, &message, MSG_DONTWAIT);
  if (n < 0) Fail("recvmsg");

  ReceivedDatagram datagram;
  datagram.payload = buffer.substr(0, static_cast<std::size_t>(n));
  datagram.sourceAddress = Dotted(source.sin_addr);
  datagram.sourcePort = ntohs(source.sin_port);
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      // Copied out because the control data need not be aligned for in_pktinfo.
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      datagram.destinationAddress = Dotted(info.ipi_addr);
    }
  }
  return datagram;
}

std::vector<ReceivedDatagram> UdpReceiver::ReceiveAllSentBefore(const std::string& address) {
  // This socket belongs to the caller's current namespace, while socket_ stays in the one it was
  // created in, so `address` must reach the receiver from where the caller is now.
  const int marker = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (marker < 0) Fail("marker socket");
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port_);
  inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  const ssize_t sent = sendto(marker, kMarker, std::strlen(kMarker), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(marker);
  if (sent < 0) Fail("marker sendto");

  std::vector<ReceivedDatagram> before;
  // Bounded: the marker is the last thing in the queue.
  for (int i = 0; i < 10000; ++i) {
    auto datagram = Receive();
    if (!datagram) throw std::runtime_error("the marker datagram did not arrive");
    // With A, B and the marker queued, this returns {A, B}. The marker is consumed too, so the
    // next call starts after it.
    if (datagram->payload == kMarker) return before;
    before.push_back(std::move(*datagram));
  }
  throw std::runtime_error("no marker among 10000 datagrams");
}

BroadcastSegment MakeBroadcastSegment(NetnsLab& lab) {
  BroadcastSegment segment;
  segment.senderNs = lab.AddHost("bsend");
  segment.receiverNs = lab.AddHost("brecv");
  // Link returns the interface names of both ends; the route below needs the sender's.
  auto [senderLink, receiverLink] = lab.Link(segment.senderNs, std::string(kSegmentSenderAddress) + "/24",
                                             segment.receiverNs, std::string(kSegmentReceiverAddress) + "/24");
  (void)receiverLink;
  // 255.255.255.255 is routed like any other destination: without a route
  // the send fails with "network is unreachable".
  lab.Run(segment.senderNs, "ip route add default dev " + senderLink);
  return segment;
}
