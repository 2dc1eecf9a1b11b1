// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/wake/interface_sender.h"

#include "net/base/errors.h"

#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

// Sends IPv4 UDP datagrams out of one network interface chosen by name. The constructor turns the
// name into an index, opens a socket that may broadcast and tries to bind it to the interface.
// SendTo then takes one of two paths: a bound socket sends plainly, while an unbound one goes
// through SendThroughInterface, which attaches the index to the datagram. Both paths end in
// CheckSendResult.
unsigned InterfaceIndex(const std::string& name) {
  // A longer name would be cut short by the system and might name another.
  if (name.empty() || name.size() >= IF_NAMESIZE || name.find('\0') != std::string::npos) return 0;
  return if_nametoindex(name.c_str());
}

InterfaceSender::InterfaceSender(const std::string& interfaceName) : index_(InterfaceIndex(interfaceName)) {
  if (index_ == 0) throw KelvanoError("No network interface named " + interfaceName);
  socket_.Reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket_) throw KelvanoError(Fault::NoSocket);
  // Without this option Linux refuses a send to a broadcast address with EACCES.
  int on = 1;
  if (setsockopt(socket_.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) ThrowSocketErrorFromErrno();
  // A refusal is no error here: bound_ stays false and SendTo names the interface in each datagram
  // instead.
  bound_ = setsockopt(socket_.Get(), SOL_SOCKET, SO_BINDTODEVICE, interfaceName.c_str(),
                      static_cast<socklen_t>(interfaceName.size())) == 0;
}

ssize_t SendThroughInterface(int socket, unsigned index, sockaddr_in& to, const std::string& data) {
  iovec io{const_cast<char*>(data.data()), data.size()};
  // CMSG_FIRSTHDR yields a cmsghdr inside this array, hence the alignment; CMSG_SPACE counts the
  // trailing padding that CMSG_LEN leaves out.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr message = OneBufferMessage(io, &to, control, sizeof control);
  cmsghdr* c = CMSG_FIRSTHDR(&message);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};  // no ipi_spec_dst: the source is the interface's own address
  info.ipi_ifindex = static_cast<int>(index);
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  ssize_t sent;
  do {
    sent = sendmsg(socket, &message, 0);
  } while (sent < 0 && errno == EINTR);  // a signal arrived; the datagram was not taken
  return sent;
}

void InterfaceSender::SendTo(const IPv4Bytes& address, std::uint16_t port, const std::string& data) {
  sockaddr_in to = Ipv4SocketAddress(address, port);
  if (!bound_) {
    CheckSendResult(SendThroughInterface(socket_.Get(), index_, to, data), data.size());
    return;
  }
  iovec io{const_cast<char*>(data.data()), data.size()};
  msghdr message = OneBufferMessage(io, &to, nullptr, 0);
  CheckSendResult(sendmsg(socket_.Get(), &message, 0), data.size());
}
