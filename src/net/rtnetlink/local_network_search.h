// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search of this machine's local networks, step by step, as kelvano-cli
// discover and the window's search both run it: plan the directly
// connected subnets, find the computers on those to be searched, then look
// up their reverse names side by side (at most kReverseNameTimeLimit).

#include "net/names/reverse_names.h"
#include "net/rtnetlink/local_subnets.h"
#include "net/rtnetlink/neighbour_discovery.h"

#include <functional>
#include <string>
#include <vector>

// Which networks: those of `interfaceName` alone (empty: of every
// interface), and with `force` also those larger than /22.
struct LocalSearchChoice {
  std::string interfaceName;
  bool force = false;
};

// Where the search reports each step as soon as it is done, so that the
// networks are known before the seconds of the neighbour search. Every
// member may be empty.
struct LocalSearchSteps {
  // Always the first report. When the plan searches nothing (or names an
  // unusable interface), nothing more is reported.
  std::function<void(const SubnetPlan& plan)> planned;
  // The computers found, in subnet and address order.
  std::function<void(const std::vector<DiscoveredComputer>& computers)> found;
  // Right after `found`: the addresses that never got the chance to
  // answer, and why (all counts 0 when none).
  std::function<void(const DiscoveryMisses& misses)> missed;
  // Their names, in the same order; the last report.
  std::function<void(const ReverseNameResults& names)> named;
  // Asked between the neighbour search's short waits and once after it:
  // once it answers true the search ends, without reporting what it found.
  std::function<bool()> stopRequested;
};

// Throws KelvanoError while planning or searching; what was reported by
// then stays reported.
void SearchLocalNetworks(const LocalSearchChoice& choice, const LocalSearchSteps& steps);
