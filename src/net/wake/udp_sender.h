// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The broadcast sender: one UDP datagram per call, from one socket that is
// opened at the first send and kept for the sender's whole life, so every
// datagram of a run leaves from the same source port.
//
// A datagram to the limited broadcast address can instead leave through
// each of several interfaces (BroadcastInterfaces): one datagram per
// interface, all from that same socket and source port.

#include "net/base/posix_socket.h"

#include <string>
#include <vector>

// Destroying the sender shuts its socket down for sending, then closes it.
class UdpSender {
public:
  UdpSender() = default;
  UdpSender(const UdpSender&) = delete;
  UdpSender& operator=(const UdpSender&) = delete;

  std::string Host;  // address literal, "LOCALHOST" or a host name
  int Port = 0;      // only its low 16 bits are used

  // Interface indexes (ReadBroadcastInterfaces). While Host is the limited
  // broadcast address, a send puts one datagram out of each of them, in
  // order, named in the datagram (IP_PKTINFO) rather than left to the
  // routing table. Empty (the default), or any other Host: one datagram
  // where the routing table sends it.
  std::vector<unsigned> BroadcastInterfaces;

  bool BroadcastEnabled() const { return broadcastEnabled_; }
  // Applied to an open socket at once (throws SocketError when the socket
  // refuses it), otherwise when the socket is made.
  void SetBroadcastEnabled(bool enabled);

  // Sends all of `data` as one datagram to Host:Port. Throws KelvanoError /
  // SocketError on failure; the socket stays open after every error.
  // Through BroadcastInterfaces, an interface that fails does not stop the
  // others, and the send fails only when none took the datagram, with the
  // error of the first.
  void SendDatagram(const std::string& data);

private:
  void OpenSocket();
  void ApplyBroadcastOption();
  void SendThroughEachInterface(sockaddr_in& to, const std::string& data);

  bool broadcastEnabled_ = false;
  Descriptor socket_ = Descriptor::Socket();
};
