#pragma once
// The broadcast sender: one UDP datagram per call, from one socket that is
// opened at the first send and kept for the sender's whole life, so every
// datagram of a run leaves from the same source port.

#include "posix_socket.h"

#include <string>

// Destroying the sender shuts its socket down for sending, then closes it.
class UdpSender {
public:
  UdpSender() = default;
  UdpSender(const UdpSender&) = delete;
  UdpSender& operator=(const UdpSender&) = delete;

  std::string Host;  // address literal, "LOCALHOST" or a host name
  int Port = 0;      // only its low 16 bits are used

  bool BroadcastEnabled() const { return broadcastEnabled_; }
  // Applied to an open socket at once (throws SocketError when the socket
  // refuses it), otherwise when the socket is made.
  void SetBroadcastEnabled(bool enabled);

  // Sends all of `data` as one datagram to Host:Port. Throws KelvanoError /
  // SocketError on failure; the socket stays open after every error.
  void SendDatagram(const std::string& data);

private:
  void OpenSocket();
  void ApplyBroadcastOption();

  bool broadcastEnabled_ = false;
  Descriptor socket_ = Descriptor::Socket();
};
