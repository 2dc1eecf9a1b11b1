// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A UDP socket that receives what the code under test sends, with the
// addresses each datagram carried. Every receive waits at most a bounded
// time, so a datagram that never comes fails the test instead of hanging it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ReceivedDatagram {
  std::string payload;
  std::string sourceAddress;       // dotted
  std::uint16_t sourcePort = 0;
  std::string destinationAddress;  // as the IPv4 header named it
};

class UdpReceiver {
public:
  // Binds to `address` ("0.0.0.0" to see broadcasts) and `port` (0: any).
  // The socket belongs to the calling thread's network namespace.
  explicit UdpReceiver(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
  ~UdpReceiver();
  UdpReceiver(const UdpReceiver&) = delete;
  UdpReceiver& operator=(const UdpReceiver&) = delete;

  std::uint16_t Port() const { return port_; }

  std::optional<ReceivedDatagram> Receive(int timeoutMs = 3000);

  // Everything sent to this receiver before the call: sends a marker datagram
  // from a socket of the calling thread's namespace to `address`:Port() and
  // returns what arrived before it. Datagrams on one path arrive in order,
  // so nothing sent earlier can come after the marker.
  std::vector<ReceivedDatagram> ReceiveAllSentBefore(const std::string& address = "127.0.0.1");

private:
  int socket_ = -1;
  std::uint16_t port_ = 0;
};

// Two namespaces of `lab` on one Ethernet segment (192.0.2.0/24), the first
// with a default route on it so a limited broadcast leaves there.
class NetnsLab;
struct BroadcastSegment {
  std::string senderNs;  // 192.0.2.1
  std::string receiverNs;  // 192.0.2.2
};
BroadcastSegment MakeBroadcastSegment(NetnsLab& lab);
inline constexpr const char* kSegmentSenderAddress = "192.0.2.1";
inline constexpr const char* kSegmentReceiverAddress = "192.0.2.2";
