// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Wake datagrams over IPv6: a network without IPv4 broadcast still reaches
// every station of one link through the all-nodes multicast group ff02::1.
// A link-local group means nothing without its link, so the interface is
// always named.

#include "net/base/descriptor.h"

#include <cstdint>
#include <string>

inline constexpr const char* kAllNodesAddress = "ff02::1";

class AllNodesSender {
public:
  // Throws KelvanoError when the system has no interface of that name, and
  // "Cannot allocate socket." when there is no IPv6 socket to be had.
  explicit AllNodesSender(const std::string& interfaceName);
  ~AllNodesSender() = default;  // the socket is shut down for sending, then closed
  AllNodesSender(const AllNodesSender&) = delete;
  AllNodesSender& operator=(const AllNodesSender&) = delete;

  // One datagram to ff02::1%interface at `port`. Errors are those of UdpSender.
  void Send(std::uint16_t port, const std::string& data);

private:
  Descriptor socket_ = Descriptor::Socket();
  unsigned index_ = 0;
};
