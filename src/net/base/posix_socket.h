// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The POSIX chores every socket of this layer shares, written once: owning a
// descriptor (descriptor.h), the IPv4 socket address, and the message header
// of a sendmsg() or recvmsg() call with one buffer.

#include "net/base/descriptor.h"
#include "net/base/ipv4_bytes.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

// The IPv4 socket address of family AF_INET with `port` in network order;
// the structure's padding stays zero (16 bytes in all).
sockaddr_in Ipv4SocketAddress(const IPv4Bytes& address, std::uint16_t port);

// The four bytes of an address as the system keeps it (network order).
IPv4Bytes BytesOf(const in_addr& address);

// A message header for one buffer: `part`, the peer's address in `name`
// (nothing when null), and control messages in `control` (none when its
// size is 0). Every other field is zero.
msghdr OneBufferMessage(iovec& part, sockaddr_in* name, void* control, std::size_t controlSize);
