// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Received ICMP messages, decoded into one shape whichever socket brought
// them. A raw socket hands over whole IPv4 datagrams; Linux's unprivileged
// ICMP datagram socket hands over echo replies without their IPv4 header
// and reports error messages on its error queue. Each has its decoder here;
// none of them needs a socket, so tests feed them hand-made bytes.

#include "net/names/host_to_address.h"

#include "net/base/errors.h"

#include <cstdint>
#include <optional>
#include <span>


// Which echo request a message speaks of. For an echo message it is the
// message itself and Peer is its sender; for an error message it is the
// quoted request and Peer is where that request was sent. Either way Peer is
// the probed host when the message belongs to our probe.
struct IcmpEchoKey {
  std::uint16_t Identifier = 0;  // as on the wire, read low byte first
  std::uint16_t Sequence = 0;    // likewise
  IPv4Bytes Peer{};

  bool operator==(const IcmpEchoKey&) const = default;
};

struct IcmpMessage {
  std::int32_t ByteCount = 0;  // the whole datagram, IPv4 header included
  IPv4Bytes Source{};
  std::uint8_t Ttl = 0;
  std::uint8_t Type = 0;
  std::uint8_t Code = 0;
  // Present for echo requests and replies, and for error messages that quote
  // an ICMP echo request in full (its IPv4 header and 8 bytes); absent for
  // everything else, which then cannot be the answer to a probe.
  std::optional<IcmpEchoKey> Echo;
};

// A datagram from a raw socket, IPv4 header first. Throws KelvanoError
// kMsgNotEnoughBytes when it is shorter than its header plus 8 bytes, or when
// its header claims fewer than 20 bytes. The quoted request of an error
// message is found through the quoted header's own length, so options in
// either header do not shift it; a quoted header claiming fewer than 20
// bytes quotes nothing of ours.
IcmpMessage DecodeIpDatagram(std::span<const std::uint8_t> datagram);

// A message read from the datagram socket's ordinary queue: the ICMP message
// alone, with its sender and time-to-live from the receive call. ByteCount
// counts a 20-byte IPv4 header in front, as a raw socket would have seen it.
// Throws kMsgNotEnoughBytes below 8 bytes.
IcmpMessage DecodeDatagramSocketMessage(std::span<const std::uint8_t> icmp, const IPv4Bytes& source,
                                        std::uint8_t ttl);

// An ICMP error from the datagram socket's error queue: type and code from
// the kernel's extended error, `offender` the error's sender, `quotedDestination`
// where the quoted datagram was going, `quotedIcmp` the quoted bytes past the
// quoted IPv4 header (what the error-queue read returns).
IcmpMessage DecodeErrorQueueMessage(std::uint8_t type, std::uint8_t code, const IPv4Bytes& offender,
                                    const IPv4Bytes& quotedDestination,
                                    std::span<const std::uint8_t> quotedIcmp, std::uint8_t ttl);
