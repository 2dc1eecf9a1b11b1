// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which way each computer is reached: its host looked up, the network of
// networks.ini that holds the address, and from that the ssh runs that wake
// the computers behind each relay and shut a computer down. The window and
// kelvano-cli plan alike through here.
//
// A host that cannot be resolved, or whose address no network holds, is
// reached as before networks.ini existed: woken from here, shut down by a
// direct ssh with the default command.

#include "list/networks/networks_file.h"
#include "net/remote/ssh_command.h"
#include "net/wake/mac_address.h"

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

struct HostNetwork {
  std::optional<IPv4Bytes> address;
  const NetworkSettings* network = nullptr;  // into the NetworksFile given; none: no network holds it

  bool ThroughRelay() const { return network && network->HasRelay(); }
};

// Looks every host text up at the same time (the probe pipeline's lookups)
// and finds each one's network. Empty host texts are not looked up. A stop
// request ends the wait at once; hosts not resolved by then have none.
std::vector<HostNetwork> NetworksOfHosts(const NetworksFile& file, const std::vector<std::string>& hosts,
                                         std::stop_token stop = {});

// The computers to wake, split by way: those woken from here, and one group
// per relay and wake command.
struct RelayWakeGroup {
  std::string relay;
  std::string wakeCommand;
  std::vector<std::size_t> members;  // positions in the planned computers
  std::vector<MacBytes> macs;        // each MAC once, in the members' order

  // ssh RELAY WAKE-COMMAND... MAC...
  SshCommand Command() const;
};

struct WakePlan {
  std::vector<std::size_t> local;  // positions woken from here
  std::vector<RelayWakeGroup> relays;
};

// `macs[i]` is computer i's MAC, `ways[i]` its network (NetworksOfHosts); a
// computer without a MAC is in no group.
WakePlan PlanWake(const std::vector<std::optional<MacBytes>>& macs, const std::vector<HostNetwork>& ways);

// Every computer with a MAC woken through `relay` with the default wake
// command (kelvano-cli wake --via).
WakePlan PlanWakeVia(const std::vector<std::optional<MacBytes>>& macs, const std::string& relay);

// ssh [-J RELAY] HOST SHUTDOWN...: HOST as the user wrote it, so that
// ~/.ssh/config applies; the relay and command of `way`'s network, or none
// and the default command.
SshCommand ShutdownCommand(const std::string& host, const HostNetwork& way);

// For each address, the relay its status is asked of: the relay of the
// network that holds it when that network has `status = relay`; none for
// the others (probed from here). RelayProbeEngine's plan.
std::vector<std::optional<std::string>> StatusRelays(const NetworksFile& file, const std::vector<IPv4Bytes>& addresses);

// Whether any network asks its relay for the status.
bool AsksRelaysForStatus(const NetworksFile& file);
