// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/networks/network_checks.h"

#include <algorithm>
#include <memory>

ChecksFor ChecksOfNetworks(const NetworksFile& file, const std::vector<std::uint16_t>& extraTcpPorts) {
  // Each network's plan once, rather than at every address.
  struct Plans {
    NetworksFile file;
    std::vector<CheckPlan> byNetwork;  // parallel to file.networks
    CheckPlan outside;                 // an address no network holds
  };
  auto plans = std::make_shared<Plans>();
  plans->file = file;
  auto withExtra = [&extraTcpPorts](CheckPlan plan) {
    for (std::uint16_t port : extraTcpPorts) plan.push_back(Check::Tcp(port));
    return DistinctChecks(plan);
  };
  for (const NetworkSettings& network : plans->file.networks) plans->byNetwork.push_back(withExtra(network.probe));
  plans->outside = withExtra({Check::Icmp()});
  // The echo request alone everywhere: nothing to say.
  const CheckPlan echoOnly{Check::Icmp()};
  if (plans->outside == echoOnly &&
      std::all_of(plans->byNetwork.begin(), plans->byNetwork.end(), [&](const CheckPlan& p) { return p == echoOnly; }))
    return {};
  return [plans](const IPv4Bytes& address) {
    const NetworkSettings* network = plans->file.NetworkFor(address);
    if (!network) return plans->outside;
    return plans->byNetwork[static_cast<std::size_t>(network - plans->file.networks.data())];
  };
}
