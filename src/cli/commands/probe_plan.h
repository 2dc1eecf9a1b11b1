// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What counts as an answer in one run of kelvano-cli: the echo request, and
// a TCP connect to each port of --tcp.

#include "cli/cli_options.h"
#include "net/probe/probe_check.h"

// The checks of every address; nothing (the echo request alone) without
// --tcp.
ChecksFor ChecksOfOptions(const CliOptions& options);
