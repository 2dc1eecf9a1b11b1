// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What kelvano-ping-helper lets through, in both directions, as functions of
// bytes alone so that tests can feed them anything. The helper holds a raw
// ICMP socket on the program's behalf; these rules make it no more than the
// kernel's unprivileged ping socket would be:
//
// - out: only ICMP echo requests (type 8, code 0) of at most 72 bytes, to
//   the one IPv4 address named, carrying the helper's identifier (written by
//   the helper, whatever the program put there) and a checksum the helper
//   computed. The IPv4 header is the kernel's: no source address, options or
//   protocol of the program's choosing. How fast they leave is
//   request_pace.h's business.
// - in: only what answers a request the helper sent and still waits for
//   (outstanding_requests.h): an echo reply from the address the request
//   went to, or an echo request to it (a raw socket sees our own on
//   loopback), carrying that request's identifier and sequence number; or
//   an ICMP error message (3, 4, 5, 11, 12) quoting a whole echo request (its
//   IPv4 header and 8 bytes) with that destination, identifier and sequence
//   number. Everything else that reaches the machine stays with the helper.

#include "net/icmp/ping_helper_protocol.h"
#include "pinghelper/outstanding_requests.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The types an answer can have; the helper's socket filters out the rest
// before they reach it.
inline constexpr std::uint8_t kPingHelperForwardedTypes[] = {
    kIcmpEchoReply,   kIcmpDestinationUnreachable, kIcmpSourceQuench,    kIcmpRedirect,
    kIcmpEchoRequest, kIcmpTimeExceeded,           kIcmpParameterProblem,
};

struct OutgoingEcho {
  std::array<std::uint8_t, 4> destination{};  // network order
  std::array<std::uint8_t, kPingHelperMaxEchoMessage> message{};
  std::size_t length = 0;

  // What answers to it carry.
  EchoKey Key() const;
};

// The echo request a request record asks for, ready to send: identifier and
// checksum written. Nothing when the record is refused: not exactly one
// PingHelperRequest, another tag, a non-zero reserved field, a length below
// 8 or above kPingHelperMaxEchoMessage, bytes past the length that are not
// zero, or a message that is not type 8 code 0. `record` holds the bytes
// received and `recordLength` the length the record had (it may be longer
// than what was read).
std::optional<OutgoingEcho> AcceptRequest(std::span<const std::uint8_t> record, std::size_t recordLength,
                                          std::uint16_t identifier);

// Whether a datagram the raw socket received at `now` (IPv4 header first)
// goes to the program: whether it answers one of `sent`. An IPv4 header that
// is not version 4 or shorter than 20 bytes, outside or quoted, makes a
// datagram nobody's.
bool ForwardsDatagram(std::span<const std::uint8_t> datagram, const OutstandingRequests& sent,
                      OutstandingRequests::Clock::time_point now);
