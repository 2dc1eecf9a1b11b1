// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Watching the wake requests that reach this machine: UDP datagrams on
// chosen ports, over IPv4 and IPv6 alike, and Ethernet frames of the
// Wake-on-LAN EtherType, which some senders use instead of UDP. Only
// payloads that are exactly a magic packet (with or without a SecureOn
// password) are reported; other traffic on the ports is read and dropped.

#include "net/base/descriptor.h"
#include "net/wake/wake_payload.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint16_t kWakeEtherType = 0x0842;

struct HeardWake {
  enum class Via { Udp, Ethernet };
  std::chrono::system_clock::time_point time;  // when it was read
  Via via = Via::Udp;
  std::uint16_t localPort = 0;  // UDP: the port it came to
  std::string source;           // UDP: the sender's address; Ethernet: its MAC in the list's dash form
  std::uint16_t sourcePort = 0;  // UDP only
  std::string interfaceName;     // Ethernet: where the frame came in
  WakePayload payload;
};

class WakeListener {
public:
  struct Port {
    std::uint16_t number = 0;
    int error = 0;  // errno of a port that could not be bound; 0 when it listens
  };

  // Binds one socket per port on every address (IPv6 and IPv4 together
  // where the system has IPv6, IPv4 alone where not). A port that cannot be
  // bound is noted in Ports() and the others listen all the same. With
  // `watchEthernet`, also opens a packet socket for the Wake-on-LAN
  // EtherType, which needs CAP_NET_RAW; its errno is EthernetError().
  WakeListener(const std::vector<std::uint16_t>& ports, bool watchEthernet);
  ~WakeListener() = default;  // closes every socket
  WakeListener(const WakeListener&) = delete;
  WakeListener& operator=(const WakeListener&) = delete;

  const std::vector<Port>& Ports() const { return ports_; }
  bool WatchingEthernet() const { return packetSocket_.IsOpen(); }
  int EthernetError() const { return ethernetError_; }
  bool ListensAnywhere() const;

  // Waits at most `timeoutMs` (negative: without limit) until something
  // arrives or `stopFd` (when not negative) becomes readable, and returns
  // the wake requests among what arrived, in the order read; often none.
  std::vector<HeardWake> Wait(int timeoutMs, int stopFd = -1);

private:
  void ReadUdp(int socket, std::uint16_t port, std::vector<HeardWake>& heard);
  void ReadEthernet(std::vector<HeardWake>& heard);

  std::vector<Port> ports_;
  std::vector<Descriptor> udpSockets_;  // parallel to ports_; none for a port not bound
  Descriptor packetSocket_;
  int ethernetError_ = 0;
};
