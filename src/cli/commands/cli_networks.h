// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The networks file as kelvano-cli's commands read it.

#include "list/networks/networks_file.h"

#include <iosfwd>

namespace cli {

// Reads networks.ini (NetworksFilePath). False, after saying what is wrong
// with it (by line and key, in the message language), for a file that
// could not be read whole; a missing file gives no networks.
bool ReadNetworks(NetworksFile& file, std::ostream& err);

}  // namespace cli
