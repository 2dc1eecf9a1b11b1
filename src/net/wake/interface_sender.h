#pragma once
// Wake datagrams that leave through one chosen network interface, for a
// computer on a segment that is not the one the routing table would pick
// for a broadcast.

#include "host_to_address.h"
#include "posix_socket.h"

#include <cstdint>
#include <string>

// The system's index of the interface with that name; 0 when there is none.
unsigned InterfaceIndex(const std::string& name);

class InterfaceSender {
public:
  // Throws KelvanoError when the system has no interface of that name.
  explicit InterfaceSender(const std::string& interfaceName);
  InterfaceSender(const InterfaceSender&) = delete;
  InterfaceSender& operator=(const InterfaceSender&) = delete;

  // One datagram, broadcast allowed. Errors are those of UdpSender.
  void SendTo(const IPv4Bytes& address, std::uint16_t port, const std::string& data);

  // Whether the socket is bound to the interface (SO_BINDTODEVICE, which
  // needs CAP_NET_RAW); otherwise every datagram names the interface itself
  // (IP_PKTINFO).
  bool BoundToDevice() const { return bound_; }

private:
  Descriptor socket_ = Descriptor::Socket();  // shut down for sending, then closed, with the sender
  unsigned index_ = 0;
  bool bound_ = false;
};
