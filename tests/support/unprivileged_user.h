// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command prefix (setpriv) that starts a test's program as user and
// group 65534, without supplementary groups and without capabilities to
// hand on: a user who may not open a raw socket.

#include <string>
#include <vector>

// As an ordinary user is started: the bounding set stays as it is, so a
// file capability (the ping helper's cap_net_raw) still applies to what
// the program runs.
inline std::vector<std::string> AsOrdinaryUser() {
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all"};
}

// With the bounding set cleared as well: nothing the program runs can gain
// a capability, a ping helper included, so the unprivileged ICMP socket is
// the only way left to ping.
inline std::vector<std::string> AsUserWithoutCapabilities() {
  std::vector<std::string> prefix = AsOrdinaryUser();
  prefix.push_back("--bounding-set=-all");
  return prefix;
}
