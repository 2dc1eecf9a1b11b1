// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/wake/wake_listener.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace {

// Larger than any wake payload, so a longer datagram is seen to be longer
// instead of being cut to a size that would pass.
constexpr std::size_t kReceiveBufferSize = 2048;
// Reads per socket and wait, so a flood on one port cannot starve the others.
constexpr int kMaxReadsPerWait = 64;

// A UDP socket bound to every address at `port`: IPv6 with IPv4 mapped in,
// or plain IPv4 where the system has no IPv6. None, with errno set, when it
// cannot be had.
Descriptor BindUdp(std::uint16_t port) {
  Descriptor fd(socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd) {
    const int off = 0;
    sockaddr_in6 local{};
    local.sin6_family = AF_INET6;
    local.sin6_port = htons(port);
    local.sin6_addr = in6addr_any;
    if (setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) == 0 &&
        bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0)
      return fd;
    const int error = errno;
    fd.Reset();
    // IPv6 switched off for every interface refuses the address, not the port.
    if (error != EADDRNOTAVAIL && error != EAFNOSUPPORT) {
      errno = error;
      return fd;
    }
  } else if (errno != EAFNOSUPPORT) {
    return fd;
  }
  fd.Reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return fd;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) return fd;
  const int error = errno;
  fd.Reset();
  errno = error;
  return fd;
}

// The sender's address as people write it: an IPv4 address mapped into IPv6
// as the dotted quad, a link-local IPv6 address with its interface.
std::string AddressText(const sockaddr_storage& from) {
  char text[INET6_ADDRSTRLEN + IF_NAMESIZE + 1] = {};
  if (from.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(from);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    return text;
  }
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(from);
  if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
    inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
    return text;
  }
  inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
  std::string address = text;
  char name[IF_NAMESIZE] = {};
  if (v6.sin6_scope_id != 0 && if_indextoname(v6.sin6_scope_id, name)) address += std::string("%") + name;
  return address;
}

std::uint16_t PortOf(const sockaddr_storage& from) {
  if (from.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(from).sin_port);
  return ntohs(reinterpret_cast<const sockaddr_in6&>(from).sin6_port);
}

}  // namespace

WakeListener::WakeListener(const std::vector<std::uint16_t>& ports, bool watchEthernet) {
  for (std::uint16_t number : ports) {
    Descriptor fd = BindUdp(number);
    ports_.push_back({number, fd ? 0 : errno});
    udpSockets_.push_back(std::move(fd));
  }
  if (watchEthernet) {
    packetSocket_.Reset(socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(kWakeEtherType)));
    if (!packetSocket_) ethernetError_ = errno;
  }
}

bool WakeListener::ListensAnywhere() const {
  if (WatchingEthernet()) return true;
  for (const Descriptor& fd : udpSockets_)
    if (fd) return true;
  return false;
}

std::vector<HeardWake> WakeListener::Wait(int timeoutMs, int stopFd) {
  std::vector<pollfd> fds;
  std::vector<std::size_t> portOf;  // index into ports_ for each UDP entry of fds
  for (std::size_t i = 0; i < udpSockets_.size(); ++i) {
    if (!udpSockets_[i]) continue;
    fds.push_back({udpSockets_[i].Get(), POLLIN, 0});
    portOf.push_back(i);
  }
  const std::size_t packetAt = fds.size();
  if (packetSocket_) fds.push_back({packetSocket_.Get(), POLLIN, 0});
  if (stopFd >= 0) fds.push_back({stopFd, POLLIN, 0});

  std::vector<HeardWake> heard;
  if (poll(fds.data(), fds.size(), timeoutMs < 0 ? -1 : timeoutMs) <= 0) return heard;
  for (std::size_t k = 0; k < portOf.size(); ++k)
    if (fds[k].revents & POLLIN) ReadUdp(fds[k].fd, ports_[portOf[k]].number, heard);
  if (packetSocket_ && (fds[packetAt].revents & POLLIN)) ReadEthernet(heard);
  return heard;
}

void WakeListener::ReadUdp(int socket, std::uint16_t port, std::vector<HeardWake>& heard) {
  char buffer[kReceiveBufferSize];
  for (int read = 0; read < kMaxReadsPerWait; ++read) {
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t size =
        recvfrom(socket, buffer, sizeof buffer, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (size < 0) return;  // drained (EAGAIN), or an error queued for no one
    if (static_cast<std::size_t>(size) > sizeof buffer) continue;
    auto payload = RecognizeWakePayload(std::string_view(buffer, static_cast<std::size_t>(size)));
    if (!payload) continue;
    HeardWake wake;
    wake.time = std::chrono::system_clock::now();
    wake.via = HeardWake::Via::Udp;
    wake.localPort = port;
    wake.source = AddressText(from);
    wake.sourcePort = PortOf(from);
    wake.payload = std::move(*payload);
    heard.push_back(std::move(wake));
  }
}

void WakeListener::ReadEthernet(std::vector<HeardWake>& heard) {
  char buffer[kReceiveBufferSize];
  for (int read = 0; read < kMaxReadsPerWait; ++read) {
    sockaddr_ll from{};
    socklen_t fromLength = sizeof from;
    const ssize_t size =
        recvfrom(packetSocket_.Get(), buffer, sizeof buffer, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (size < 0) return;
    // The packet socket also sees the frames this machine sends itself.
    if (from.sll_pkttype == PACKET_OUTGOING || static_cast<std::size_t>(size) > sizeof buffer) continue;
    auto payload = RecognizeWakePayload(std::string_view(buffer, static_cast<std::size_t>(size)));
    if (!payload) continue;
    HeardWake wake;
    wake.time = std::chrono::system_clock::now();
    wake.via = HeardWake::Via::Ethernet;
    if (from.sll_halen == 6) {
      MacBytes mac;
      std::memcpy(mac.data(), from.sll_addr, mac.size());
      wake.source = FormatMacDashes(mac);
    }
    char name[IF_NAMESIZE] = {};
    if (if_indextoname(static_cast<unsigned>(from.sll_ifindex), name)) wake.interfaceName = name;
    wake.payload = std::move(*payload);
    heard.push_back(std::move(wake));
  }
}
