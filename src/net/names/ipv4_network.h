// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// IPv4 networks written as ADDRESS/PREFIX ("198.19.8.0/24").

#include "net/base/ipv4_bytes.h"

#include <optional>
#include <string>
#include <string_view>

// Four decimal numbers 0..255 joined by dots and nothing else: the form a
// settings file or an inventory writes (no "10.1", no hexadecimal).
std::optional<IPv4Bytes> ParseDottedQuad(std::string_view text);

struct Ipv4Network {
  IPv4Bytes address{};  // the network's own address: no host bit set
  int prefix = 0;       // 0..32

  bool Contains(const IPv4Bytes& host) const;
  // "198.19.8.0/24"
  std::string Text() const;
  // The network's broadcast address, for networks with room for one
  // (prefixes 1 to 30): 198.19.8.255. None for 0.0.0.0/0, /31 and /32.
  std::optional<IPv4Bytes> Broadcast() const;

  bool operator==(const Ipv4Network&) const = default;
};

enum class NetworkTextFault {
  NotANetwork,  // not ADDRESS/PREFIX with a dotted address and a prefix 0..32
  HostBitsSet,  // "198.19.8.7/24": the address is a host's, not the network's
};

struct ParsedNetwork {
  std::optional<Ipv4Network> network;
  std::optional<NetworkTextFault> fault;
  // HostBitsSet: the network that holds the address (198.19.8.0/24).
  std::optional<Ipv4Network> holding;
};

ParsedNetwork ParseIpv4Network(std::string_view text);
