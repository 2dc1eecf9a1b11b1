/*
 * Builds the ICMP echo requests of a sweep and turns what comes back into a SweepAnswer, without
 * touching a socket or keeping state. Answers arrive in three forms, each with its own decoder: a
 * raw datagram with its IPv4 header, a bare ICMP message, and an error reported together with the
 * request that caused it. Each decoder accepts only messages carrying the caller's identifier and
 * returns nothing for the rest. The sequence number put into the request comes back in the answer,
 * so the caller can match the two.
 */
#include "sweep_icmp.h"

#include <algorithm>

namespace {

constexpr std::size_t kIcmpHeaderSize = 8;
constexpr std::size_t kMinIpv4HeaderSize = 20;
constexpr std::uint8_t kProtocolIcmp = 1;
constexpr char kPayloadFill = 'E';

// Requests are written low byte first too, and an echo reply returns these fields unchanged, so
// the numbers match on any host. The caller checks the bounds.
std::uint16_t ReadLowFirst(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

IPv4Bytes ReadAddress(std::span<const std::uint8_t> bytes, std::size_t offset) {
  IPv4Bytes address;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), 4, address.begin());
  return address;
}

// The low four bits count 4-byte words: 0x45 gives 5 * 4 = 20 bytes, and 0x4F gives 60 with
// options.
std::size_t Ipv4HeaderLength(std::uint8_t firstByte) { return static_cast<std::size_t>(firstByte & 0x0F) * 4; }

std::optional<TReplyOutcome> ErrorOutcome(std::uint8_t icmpType) {
  if (icmpType == kIcmpUnreachable) return roUnreachable;
  if (icmpType == kIcmpTimeExceeded) return roTtlExpired;
  return std::nullopt;
}

// Our own request, as the network or the kernel hands it back: the sequence
// number when it is an echo request with our identifier.
std::optional<std::uint16_t> OwnRequestSequence(std::span<const std::uint8_t> icmp, std::uint16_t identifier) {
  // The size test comes first, as it covers the reads at offsets 4 and 6.
  if (icmp.size() < kIcmpHeaderSize || icmp[0] != kIcmpEchoRequest) return std::nullopt;
  if (ReadLowFirst(icmp, 4) != identifier) return std::nullopt;
  return ReadLowFirst(icmp, 6);
}

}  // namespace

// The Internet checksum. The sum does not depend on byte order as long as the result is stored the
// way the words were read, here low byte first.
std::uint16_t IcmpChecksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) sum += ReadLowFirst(bytes, i);
  // An odd last byte counts as the low half of a word whose other half is zero.
  if (bytes.size() % 2) sum += bytes.back();
  // Carries are added back in twice, since the first fold can carry again: 0x1FFFF becomes
  // 0x10000, then 0x10001, whose low 16 bits are 1.
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum += sum >> 16;
  return static_cast<std::uint16_t>(~sum);
}

std::string BuildSweepRequest(std::uint16_t identifier, std::uint16_t sequence, std::uint32_t clockMs) {
  std::string request(kEchoRequestSize, '\0');
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    request[at] = static_cast<char>(v & 0xFF);
    request[at + 1] = static_cast<char>(v >> 8);
  };
  request[0] = static_cast<char>(kIcmpEchoRequest);
  put16(4, identifier);
  put16(6, sequence);
  // The clock goes low byte first into bytes 8 to 11: 0x01020304 is stored as 04 03 02 01. Bytes
  // 12 to 19 stay zero.
  for (int i = 0; i < 4; ++i) request[8 + i] = static_cast<char>((clockMs >> (8 * i)) & 0xFF);
  std::fill(request.begin() + 20, request.end(), kPayloadFill);
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(request.data()), request.size());
  // Must come last: the checksum covers the whole message, with its own field still zero while it
  // is summed.
  put16(2, IcmpChecksum(bytes));
  return request;
}

std::optional<SweepAnswer> DecodeRawAnswer(std::span<const std::uint8_t> datagram, std::uint16_t identifier) {
  if (datagram.size() < kMinIpv4HeaderSize) return std::nullopt;
  const std::size_t h = Ipv4HeaderLength(datagram[0]);
  // A header length below 20 is malformed. The second test ensures a full ICMP header, so the
  // fixed offsets below can be read.
  if (h < kMinIpv4HeaderSize || datagram.size() < h + kIcmpHeaderSize) return std::nullopt;
  const auto icmp = datagram.subspan(h);
  SweepAnswer answer;
  // In the IPv4 header the source address starts at byte 12 and the time to live is byte 8.
  answer.from = ReadAddress(datagram, 12);
  answer.ttl = datagram[8];

  if (icmp[0] == kIcmpEchoReply) {
    if (ReadLowFirst(icmp, 4) != identifier) return std::nullopt;
    answer.outcome = roEcho;
    answer.sequence = ReadLowFirst(icmp, 6);
    answer.target = answer.from;  // a reply counts only from the host asked
    return answer;
  }

  auto outcome = ErrorOutcome(icmp[0]);
  if (!outcome) return std::nullopt;
  // The error quotes the IPv4 header of our request and its first 8 bytes.
  const auto quoted = icmp.subspan(kIcmpHeaderSize);
  // The quoted packet gets the same length checks as the outer one, as its header may carry
  // options of its own.
  if (quoted.size() < kMinIpv4HeaderSize) return std::nullopt;
  const std::size_t qh = Ipv4HeaderLength(quoted[0]);
  if (qh < kMinIpv4HeaderSize || quoted.size() < qh + kIcmpHeaderSize) return std::nullopt;
  if (quoted[9] != kProtocolIcmp) return std::nullopt;
  auto sequence = OwnRequestSequence(quoted.subspan(qh), identifier);
  if (!sequence) return std::nullopt;
  answer.outcome = *outcome;
  answer.sequence = *sequence;
  // The destination of the quoted request, that is the host asked; `from` stays the router or host
  // that sent the error.
  answer.target = ReadAddress(quoted, 16);
  return answer;
}

// For a socket that delivers the ICMP message without its IPv4 header, so the sender and time to
// live come from the caller.
std::optional<SweepAnswer> DecodeDatagramAnswer(std::span<const std::uint8_t> message, const IPv4Bytes& sender,
                                                std::uint8_t ttl, std::uint16_t identifier) {
  if (message.size() < kIcmpHeaderSize || message[0] != kIcmpEchoReply) return std::nullopt;
  if (ReadLowFirst(message, 4) != identifier) return std::nullopt;
  SweepAnswer answer;
  answer.outcome = roEcho;
  answer.sequence = ReadLowFirst(message, 6);
  answer.from = sender;
  answer.target = sender;
  answer.ttl = ttl;
  return answer;
}

// Here `request` starts at the ICMP header, with no IPv4 header to skip. The answer's `ttl` is not
// set, as none is passed in.
std::optional<SweepAnswer> DecodeQueuedError(std::uint8_t icmpType, const IPv4Bytes& offender,
                                             const IPv4Bytes& destination,
                                             std::span<const std::uint8_t> request, std::uint16_t identifier) {
  auto outcome = ErrorOutcome(icmpType);
  if (!outcome) return std::nullopt;
  auto sequence = OwnRequestSequence(request, identifier);
  if (!sequence) return std::nullopt;
  SweepAnswer answer;
  answer.outcome = *outcome;
  answer.sequence = *sequence;
  answer.target = destination;
  answer.from = offender;
  return answer;
}
