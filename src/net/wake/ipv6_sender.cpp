// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/wake/ipv6_sender.h"

#include "net/base/errors.h"
#include "net/wake/interface_sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

AllNodesSender::AllNodesSender(const std::string& interfaceName) : index_(InterfaceIndex(interfaceName)) {
  if (index_ == 0) throw KelvanoError("No network interface named " + interfaceName);
  socket_.Reset(socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket_) throw KelvanoError(Fault::NoSocket);
  // The group's own scope names the link; the option keeps a route to
  // another interface from taking the datagram there.
  const int index = static_cast<int>(index_);
  // Should it refuse, the socket goes with the half-made sender.
  if (setsockopt(socket_.Get(), IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index) != 0)
    ThrowSocketErrorFromErrno();
}

void AllNodesSender::Send(std::uint16_t port, const std::string& data) {
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_port = htons(port);
  inet_pton(AF_INET6, kAllNodesAddress, &to.sin6_addr);
  to.sin6_scope_id = index_;
  CheckSendResult(sendto(socket_.Get(), data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  data.size());
}
