// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The computers, switched off and on, that the refresh's and the ping
// helper's benchmarks probe, in network namespaces of their own
// (tests/support/netns_lab.h):
//
//   home 192.0.2.1    --- silent 192.0.2.2       198.18.0.0/16 is routed there and
//                                                dropped (it forwards nothing)
//   home 198.51.100.1 --- answering 198.51.100.2 answers for all of 198.19.0.0/16

#include "net/names/host_to_address.h"
#include "support/netns_lab.h"

#include <cstdint>
#include <string>

// The namespaces' names.
struct SilentAndAnsweringHosts {
  std::string home;  // where the probes run
  std::string silent;
  std::string answering;
};

// Makes the three namespaces in `lab` and links them. Throws as the lab
// does.
inline SilentAndAnsweringHosts MakeSilentAndAnsweringHosts(NetnsLab& lab) {
  const SilentAndAnsweringHosts hosts{lab.AddHost("home"), lab.AddHost("silent"), lab.AddHost("answering")};
  lab.Link(hosts.home, "192.0.2.1/24", hosts.silent, "192.0.2.2/24");
  lab.Link(hosts.home, "198.51.100.1/24", hosts.answering, "198.51.100.2/24");
  lab.Run(hosts.silent, "sysctl -qw net.ipv4.ip_forward=0");
  lab.Run(hosts.answering, "ip route add local 198.19.0.0/16 dev lo");
  lab.Run(hosts.home, "ip route add 198.18.0.0/16 via 192.0.2.2 && ip route add 198.19.0.0/16 via 198.51.100.2");
  return hosts;
}

// Computer i of a list whose first `silent` are switched off: silent
// (198.18.x.y) for i < silent, answering (198.19.x.y) after.
inline IPv4Bytes SilentOrAnswering(int i, int silent) {
  const int n = i + 1;
  return {198, static_cast<std::uint8_t>(i < silent ? 18 : 19), static_cast<std::uint8_t>(n / 256),
          static_cast<std::uint8_t>(n % 256)};
}
