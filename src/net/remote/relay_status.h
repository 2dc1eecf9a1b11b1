// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a relay answers to `kelvano-cli status --json ADDRESS...`: for each
// address, the outcome of its echo request as the relay saw it. kelvano-cli
// writes it (report_format.h: an array of objects with "address",
// "outcome", "roundTripMs", "from", "ttl", "by", "error"); here it is read back
// without trusting it: the answer comes from another computer, so anything
// malformed, any address not asked for, any value out of range, is no
// answer.

#include "net/base/ipv4_bytes.h"
#include "net/probe/echo_round.h"
#include "net/probe/probe_check.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

// What the relay found for one address, and the check that answered there
// (the echo request where the answer names none).
struct RelayAnswer {
  SweepResult result;
  Check by;
};

// The outcome of each address the answer names; none for an answer that is
// no such array. An address named twice keeps its first outcome.
std::optional<std::map<IPv4Bytes, RelayAnswer>> ParseRelayStatusAnswer(std::string_view json);

// The remote words that ask a relay for the status of `addresses`:
// kelvano-cli status --json --timeout=MS [--tcp=PORT,...] ADDRESS..., with
// the TCP checks those addresses have here.
std::vector<std::string> RelayStatusWords(const std::vector<IPv4Bytes>& addresses, int timeoutMs,
                                          const std::vector<std::uint16_t>& tcpPorts = {});
