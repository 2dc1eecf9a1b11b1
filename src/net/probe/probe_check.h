// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What counts as an answer from a host: an echo reply, or a TCP connection
// to one of its ports that is accepted or refused (a reset proves the host
// is up as well as a handshake does). A firewall that drops echo requests,
// as Windows does on public networks, still lets a host be seen through a
// port it serves or refuses.
//
// A host's checks are a plan: every check of it runs at the same time, and
// the first one that answers makes the host up.

#include "net/base/ipv4_bytes.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Check {
  enum class Kind : std::uint8_t { Icmp, Tcp };
  Kind kind = Kind::Icmp;
  std::uint16_t port = 0;  // Tcp: 1..65535

  static constexpr Check Icmp() { return {}; }
  static constexpr Check Tcp(std::uint16_t port) { return {Kind::Tcp, port}; }

  friend auto operator<=>(const Check&, const Check&) = default;
};

using CheckPlan = std::vector<Check>;

// The plan of each address. An empty function, or an empty plan, is an
// echo request alone.
using ChecksFor = std::function<CheckPlan(const IPv4Bytes&)>;

// "icmp" or "tcp:22": how kelvano-cli's JSON and the networks file write a
// check.
std::string CheckText(const Check& check);

// A check from that word; nothing for another word, a port outside
// 1..65535 or one written with a sign, blanks or leading zeros.
std::optional<Check> ParseCheck(std::string_view word);

// `plan` without repeats, in the order of first occurrence; an empty plan
// becomes the echo request alone.
CheckPlan DistinctChecks(const CheckPlan& plan);
