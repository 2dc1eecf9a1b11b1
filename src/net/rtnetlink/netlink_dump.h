// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the kernel's network tables (interfaces, addresses, the neighbour
// table) through rtnetlink, which needs no privilege.
//
// A dump answers one request with a series of datagrams. Each datagram holds
// netlink messages: a 16-byte header (length, type, flags, sequence number,
// port id) and a payload, padded to 4 bytes. Every table row is one message;
// the message NLMSG_DONE ends the dump, NLMSG_ERROR reports a failure. A
// row's payload is a fixed header (ifinfomsg, ifaddrmsg, ndmsg) followed by
// attributes: 2-byte length, 2-byte type, the value, padded to 4 bytes.
//
// Everything that reads bytes works on spans, so tests feed it hand-made
// messages; only DumpRoutingTable touches a socket.

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <vector>

using NetlinkBytes = std::span<const std::uint8_t>;

// The request for a whole table: a netlink header (NLM_F_REQUEST |
// NLM_F_DUMP) and a zeroed fixed header of `headerSize` bytes whose first
// byte, in all three kinds, is the address family.
std::vector<std::uint8_t> BuildDumpRequest(std::uint16_t type, std::uint8_t family, std::size_t headerSize,
                                           std::uint32_t sequence);

enum class DumpStep { More, Done };

// Walks the messages of one received datagram of the dump numbered
// `sequence`, handing the payload of each message of `rowType` to `take`.
// Messages of another sequence number are passed over (a late answer to an
// earlier request). Sets `interrupted` when the kernel marks a message
// NLM_F_DUMP_INTR (the table changed while it was dumped). Throws
// KelvanoError for NLMSG_ERROR with an error code and for a message whose
// length does not fit the datagram.
DumpStep WalkDumpDatagram(NetlinkBytes datagram, std::uint32_t sequence, std::uint16_t rowType,
                          const std::function<void(NetlinkBytes)>& take, bool& interrupted);

// The attributes after a payload's fixed header of `headerSize` bytes: calls
// `take(type, value)` for each well-formed one and stops at the first that
// is not. Nothing when the payload is shorter than its fixed header.
bool ForEachAttribute(NetlinkBytes payload, std::size_t headerSize,
                      const std::function<void(std::uint16_t, NetlinkBytes)>& take);

// The fixed header at the start of a payload, when the payload holds one.
template <typename Header>
std::optional<Header> FixedHeader(NetlinkBytes payload) {
  if (payload.size() < sizeof(Header)) return std::nullopt;
  Header header;
  std::memcpy(&header, payload.data(), sizeof header);
  return header;
}

// Dumps one table from the kernel: the payload of every row message, in the
// kernel's order. A dump the kernel reports as interrupted is taken again
// (a few times at most). Only datagrams from the kernel itself count, so
// another process cannot slip rows in. Throws KelvanoError when the socket
// cannot be had or the kernel refuses.
std::vector<std::vector<std::uint8_t>> DumpRoutingTable(std::uint16_t requestType, std::uint16_t rowType,
                                                        std::uint8_t family, std::size_t headerSize);
