// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An IPv4 address as its four bytes, in network order: what every socket,
// lookup and table of this layer speaks.

#include <array>
#include <cstdint>

using IPv4Bytes = std::array<std::uint8_t, 4>;

// The address as one number, its first byte highest (host order), and back:
// for arithmetic on networks and for keys of hash tables.
constexpr std::uint32_t IPv4Number(const IPv4Bytes& address) {
  return std::uint32_t{address[0]} << 24 | std::uint32_t{address[1]} << 16 | std::uint32_t{address[2]} << 8 |
         address[3];
}
constexpr IPv4Bytes IPv4FromNumber(std::uint32_t number) {
  return {static_cast<std::uint8_t>(number >> 24), static_cast<std::uint8_t>(number >> 16),
          static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number)};
}

// The limited broadcast address: wake datagrams go here unless told otherwise,
// and a datagram to it can leave through each broadcast interface in turn.
inline constexpr IPv4Bytes kLimitedBroadcastAddress{255, 255, 255, 255};
