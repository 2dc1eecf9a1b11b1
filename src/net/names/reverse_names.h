// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reverse names (PTR records, or the hosts file) for many addresses at once.
//
// Each lookup may wait for a name server that never answers. The lookups
// therefore run side by side on a few threads, and the whole batch ends at
// a time limit: a dead name server costs one time limit, not one timeout
// per address. Lookups still running then are abandoned; their threads end
// on their own and touch nothing of the caller's.

#include "net/names/host_to_address.h"

#include <chrono>
#include <string>
#include <vector>

// How long a search of the local networks waits for the names of what it
// found: a name server that has not answered by then is not waited for.
inline constexpr std::chrono::milliseconds kReverseNameTimeLimit{2000};

struct ReverseNameResults {
  std::vector<std::string> names;  // per address; empty where there is none
  std::size_t unfinished = 0;      // lookups cut off by the time limit
};

ReverseNameResults ReverseNames(const std::vector<IPv4Bytes>& addresses, std::chrono::milliseconds timeLimit,
                                unsigned maxThreads = 32);

// One lookup (getnameinfo with NI_NAMEREQD): the name, or empty when the
// address has none.
std::string ReverseName(const IPv4Bytes& address);
