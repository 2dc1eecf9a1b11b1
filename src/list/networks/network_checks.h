// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What counts as an answer from each address: the probe key of the network
// of networks.ini that holds it (the echo request alone where none does),
// and, for one run of kelvano-cli, the ports of --tcp beside it.

#include "list/networks/networks_file.h"
#include "net/probe/probe_check.h"

#include <cstdint>
#include <vector>

// The plan of every address, for the probe pipeline (ProbePipelineOptions::
// checksFor). It holds a copy of `file`, so it may be asked on any thread
// and outlive the file.
ChecksFor ChecksOfNetworks(const NetworksFile& file, const std::vector<std::uint16_t>& extraTcpPorts = {});
