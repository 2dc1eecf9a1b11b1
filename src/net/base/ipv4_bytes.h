// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An IPv4 address as its four bytes, in network order: what every socket,
// lookup and table of this layer speaks.

#include <array>
#include <cstdint>

using IPv4Bytes = std::array<std::uint8_t, 4>;

// The limited broadcast address: wake datagrams go here unless told otherwise,
// and a datagram to it can leave through each broadcast interface in turn.
inline constexpr IPv4Bytes kLimitedBroadcastAddress{255, 255, 255, 255};
