// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What counts as an answer in one run of kelvano-cli: what the probe key of
// the address's network in networks.ini lists (the echo request where no
// network holds it), and a TCP connect to each port of --tcp beside it.

#include "cli/cli_options.h"
#include "list/networks/networks_file.h"
#include "net/probe/probe_check.h"

ChecksFor ChecksOfOptions(const CliOptions& options, const NetworksFile& networks);
