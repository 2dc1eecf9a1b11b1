// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands/probe_plan.h"

#include "list/networks/network_checks.h"

// Joins the networks' probe lists with the --tcp ports through ChecksOfNetworks.
ChecksFor ChecksOfOptions(const CliOptions& options, const NetworksFile& networks) {
  return ChecksOfNetworks(networks, options.tcpPorts);
}
