// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversation between a Kelvano program and kelvano-ping-helper, the
// small program that alone holds CAP_NET_RAW (ping_helper_client.h is the
// program's side, src/pinghelper the helper's). Both sides are built from the
// same tree, so messages are plain structures in the machine's own byte
// order; only addresses are in network order. Every message is one record of
// a SOCK_SEQPACKET socket pair and has a fixed size: a record of any other
// size, tag or content is refused, never guessed at.
//
// The control channel is descriptor 3 of the helper:
//   helper  -> program  PingHelperGreeting, once: ready (error 0) with the
//                       identifier the helper writes into every request, or
//                       why it cannot work (then it ends)
//   program -> helper   PingHelperOpen: a new session
//   helper  -> program  PingHelperOpened; when its error is 0 it carries the
//                       session's two channels (SCM_RIGHTS: requests first,
//                       then datagrams)
// A session's request channel:
//   program -> helper   PingHelperRequest: one echo request for one address
//   helper  -> program  PingHelperResult: what the send call gave
// Requests leave at a pace (kPingHelperRequestsPerSecond, after a burst of
// kPingHelperRequestBurst): a request beyond it waits in its channel for its
// turn, and its result comes when it has left. Sessions take turns.
// A session's datagram channel, helper -> program only: whole IPv4 datagrams
// as the helper's raw socket received them, each one answering a request
// the helper sent at most kPingHelperAnswerLifetime before: an echo reply
// from the request's address or an echo request to it, with the request's
// identifier and sequence number, or an ICMP error message quoting a whole
// echo request with that destination, identifier and sequence number. Every
// session gets every such datagram.
//
// The helper ends when the control channel closes, that is with the program.

#include "net/icmp/icmp_format.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <type_traits>

inline constexpr char kPingHelperName[] = "kelvano-ping-helper";
inline constexpr int kPingHelperControlDescriptor = 3;
inline constexpr std::uint32_t kPingHelperVersion = 1;

// An echo request is its 8-byte header and at most this much more; the
// programs send 52 bytes in all.
inline constexpr std::size_t kPingHelperMaxEchoPayload = 64;
inline constexpr std::size_t kPingHelperMaxEchoMessage = kIcmpHeaderSize + kPingHelperMaxEchoPayload;
// Every request leaves with this time-to-live, the one the probes use.
inline constexpr int kPingHelperTimeToLive = 128;
// How fast requests leave one helper: ping keeps ordinary users to one
// every 2 ms, and a sweep sends one a millisecond, so that F5 on 1,000
// computers goes out in one burst without waiting.
inline constexpr std::uint32_t kPingHelperRequestsPerSecond = 1000;
inline constexpr std::uint32_t kPingHelperRequestBurst = 1000;
// How long after a request its answers are passed on: the longest any
// Kelvano program waits for one (kelvano-cli's --timeout goes up to 60 s).
inline constexpr std::chrono::seconds kPingHelperAnswerLifetime{60};
// A longer datagram is passed on cut to this length, as a raw socket read
// into a buffer of this size would cut it (an ICMP error quotes at most 576
// bytes, an echo reply is as long as our request).
inline constexpr std::size_t kPingHelperMaxDatagram = 2048;

enum class PingHelperTag : std::uint32_t {
  Greeting = 0x4b504801,
  Open,
  Opened,
  Request,
  Result,
};

struct PingHelperGreeting {
  PingHelperTag tag = PingHelperTag::Greeting;
  std::uint32_t version = kPingHelperVersion;
  std::int32_t error = 0;         // 0: ready; otherwise the errno of what failed
  std::uint16_t identifier = 0;   // written into every request, low byte first
  std::uint16_t reserved = 0;
};

struct PingHelperOpen {
  PingHelperTag tag = PingHelperTag::Open;
};

struct PingHelperOpened {
  PingHelperTag tag = PingHelperTag::Opened;
  std::int32_t error = 0;  // 0: the two channels are attached
};

struct PingHelperRequest {
  PingHelperTag tag = PingHelperTag::Request;
  std::uint8_t destination[4] = {};  // the one IPv4 address, network order
  std::uint16_t length = 0;          // bytes of `message` to send
  std::uint16_t reserved = 0;        // zero
  // An ICMP echo request: type 8, code 0; the helper writes the identifier
  // and the checksum. Bytes past `length` are zero.
  std::uint8_t message[kPingHelperMaxEchoMessage] = {};
};

struct PingHelperResult {
  PingHelperTag tag = PingHelperTag::Result;
  std::int32_t error = 0;  // the errno of the send call, or EINVAL for a refused request
  std::uint32_t sent = 0;  // bytes sent when error is 0
};

static_assert(std::is_trivially_copyable_v<PingHelperGreeting> && std::is_trivially_copyable_v<PingHelperOpen> &&
              std::is_trivially_copyable_v<PingHelperOpened> && std::is_trivially_copyable_v<PingHelperRequest> &&
              std::is_trivially_copyable_v<PingHelperResult>);
static_assert(sizeof(PingHelperRequest) == 12 + kPingHelperMaxEchoMessage, "no padding inside a request");
