#pragma once
// The ICMP messages of an echo sweep: the request it sends and the decoding
// of what comes back, kept apart from the socket so every rule can be tested
// with hand-made bytes.
//
// The safe form of matching: an answer counts only when it carries our
// identifier and one of our sequence numbers, and it came from the host the
// request went to (an echo reply) or quotes a request that went to that host
// (destination unreachable, time exceeded). Anything else is passed over.

#include "echo_probe.h"
#include "host_to_address.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

inline constexpr std::size_t kEchoRequestSize = 52;
inline constexpr std::uint8_t kIcmpEchoReply = 0;
inline constexpr std::uint8_t kIcmpUnreachable = 3;
inline constexpr std::uint8_t kIcmpEchoRequest = 8;
inline constexpr std::uint8_t kIcmpTimeExceeded = 11;

// The 52-byte echo request the window's probe sends too: identifier and
// sequence number least significant byte first, the millisecond clock, eight
// zero bytes and 32 times "E", with the Internet checksum.
std::string BuildSweepRequest(std::uint16_t identifier, std::uint16_t sequence, std::uint32_t clockMs);

// The RFC 1071 checksum as the request stores it (low byte first).
std::uint16_t IcmpChecksum(std::span<const std::uint8_t> bytes);

// One message that answers one of our requests.
struct SweepAnswer {
  TReplyOutcome outcome = roEcho;  // roEcho, roUnreachable or roTtlExpired
  std::uint16_t sequence = 0;      // of the request it answers
  IPv4Bytes target{};              // where that request went
  IPv4Bytes from{};                // who sent the answer
  std::uint8_t ttl = 0;
};

// A datagram from a raw ICMP socket (IPv4 header first).
std::optional<SweepAnswer> DecodeRawAnswer(std::span<const std::uint8_t> datagram, std::uint16_t identifier);

// A message from the unprivileged datagram socket: the ICMP message without
// IPv4 header; sender and time-to-live come beside it. The kernel has already
// put its own identifier into our requests and delivers only replies with it.
std::optional<SweepAnswer> DecodeDatagramAnswer(std::span<const std::uint8_t> message, const IPv4Bytes& sender,
                                                std::uint8_t ttl, std::uint16_t identifier);

// An error the datagram socket queued (IP_RECVERR): the ICMP type of the
// error, the router or host that sent it, the destination of the failed
// request and the request itself as we sent it.
std::optional<SweepAnswer> DecodeQueuedError(std::uint8_t icmpType, const IPv4Bytes& offender,
                                             const IPv4Bytes& destination,
                                             std::span<const std::uint8_t> request, std::uint16_t identifier);
