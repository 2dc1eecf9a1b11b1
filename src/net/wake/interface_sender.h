// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Wake datagrams that leave through one chosen network interface, for a
// computer on a segment that is not the one the routing table would pick
// for a broadcast.

#include "net/base/posix_socket.h"
#include "net/names/host_to_address.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

// The system's index of the interface with that name; 0 when there is none.
unsigned InterfaceIndex(const std::string& name);

// One sendmsg() of `data` to `to` out of the interface `index`, named in the
// datagram itself (IP_PKTINFO), which any user may do: a limited broadcast
// then leaves there whatever the routing table says, from the interface's own
// address. Retried when a signal interrupts it; returns what sendmsg()
// returned, with errno set on failure.
ssize_t SendThroughInterface(int socket, unsigned index, sockaddr_in& to, const std::string& data);

class InterfaceSender {
public:
  // Throws KelvanoError when the system has no interface of that name.
  explicit InterfaceSender(const std::string& interfaceName);
  InterfaceSender(const InterfaceSender&) = delete;
  InterfaceSender& operator=(const InterfaceSender&) = delete;

  // One datagram, broadcast allowed. Errors are those of UdpSender.
  void SendTo(const IPv4Bytes& address, std::uint16_t port, const std::string& data);

private:
  Descriptor socket_ = Descriptor::Socket();  // shut down for sending, then closed, with the sender
  unsigned index_ = 0;
  // Whether the socket is bound to the interface (SO_BINDTODEVICE, which
  // needs CAP_NET_RAW); otherwise every datagram names the interface itself
  // (IP_PKTINFO).
  bool bound_ = false;
};
