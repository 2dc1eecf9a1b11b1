// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands/probe_plan.h"

ChecksFor ChecksOfOptions(const CliOptions& options) {
  if (options.tcpPorts.empty()) return {};
  CheckPlan plan{Check::Icmp()};
  for (std::uint16_t port : options.tcpPorts) plan.push_back(Check::Tcp(port));
  return [plan](const IPv4Bytes&) { return plan; };
}
