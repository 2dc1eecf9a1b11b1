// SPDX-License-Identifier: GPL-3.0-or-later
#include "pinghelper/ping_helper_rules.h"

#include "net/icmp/icmp_checksum.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t kIpVersion4 = 4;

bool IsErrorType(std::uint8_t type) {
  switch (type) {
    case kIcmpDestinationUnreachable:
    case kIcmpSourceQuench:
    case kIcmpRedirect:
    case kIcmpTimeExceeded:
    case kIcmpParameterProblem:
      return true;
    default:
      return false;
  }
}

// The IPv4 header length of a datagram whose header is whole and sane, with
// ICMP and at least `atLeast` bytes behind it; 0 otherwise.
std::size_t IcmpOffset(std::span<const std::uint8_t> datagram, std::size_t atLeast) {
  if (datagram.size() < kIpv4MinHeaderSize) return 0;
  if ((datagram[0] >> 4) != kIpVersion4) return 0;
  const std::size_t h = Ipv4HeaderLength(datagram[0]);
  if (h < kIpv4MinHeaderSize || datagram.size() < h + atLeast) return 0;
  if (datagram[kIpv4ProtocolOffset] != kIpProtocolIcmp) return 0;
  return h;
}

std::array<std::uint8_t, 4> Address(std::span<const std::uint8_t> ipHeader, std::size_t offset) {
  std::array<std::uint8_t, 4> address;
  std::copy_n(ipHeader.begin() + static_cast<std::ptrdiff_t>(offset), address.size(), address.begin());
  return address;
}

// The request an echo message with this destination would be or answer.
EchoKey KeyOf(const std::array<std::uint8_t, 4>& destination, std::span<const std::uint8_t> icmp) {
  return {destination, ReadLe16(icmp, kIcmpIdentifierOffset), ReadLe16(icmp, kIcmpSequenceOffset)};
}

}  // namespace

std::optional<OutgoingEcho> AcceptRequest(std::span<const std::uint8_t> record, std::size_t recordLength,
                                          std::uint16_t identifier) {
  PingHelperRequest request;
  if (recordLength != sizeof request || record.size() != sizeof request) return std::nullopt;
  std::memcpy(&request, record.data(), sizeof request);
  if (request.tag != PingHelperTag::Request || request.reserved != 0) return std::nullopt;
  if (request.length < kIcmpHeaderSize || request.length > kPingHelperMaxEchoMessage) return std::nullopt;
  const std::span<const std::uint8_t> message(request.message);
  if (message[kIcmpTypeOffset] != kIcmpEchoRequest || message[kIcmpCodeOffset] != 0) return std::nullopt;
  if (!std::ranges::all_of(message.subspan(request.length), [](std::uint8_t b) { return b == 0; }))
    return std::nullopt;

  OutgoingEcho out;
  std::copy_n(request.destination, 4, out.destination.begin());
  out.length = request.length;
  std::copy_n(message.begin(), out.length, out.message.begin());
  const std::span<std::uint8_t> echo(out.message.data(), out.length);
  WriteLe16(echo, kIcmpIdentifierOffset, identifier);
  WriteLe16(echo, kIcmpChecksumOffset, 0);
  WriteLe16(echo, kIcmpChecksumOffset, InternetChecksum(echo));
  return out;
}

EchoKey OutgoingEcho::Key() const { return KeyOf(destination, std::span(message.data(), length)); }

bool ForwardsDatagram(std::span<const std::uint8_t> datagram, const OutstandingRequests& sent,
                      OutstandingRequests::Clock::time_point now) {
  const std::size_t h = IcmpOffset(datagram, kIcmpHeaderSize);
  if (h == 0) return false;
  const auto icmp = datagram.subspan(h);
  const std::uint8_t type = icmp[kIcmpTypeOffset];
  // A reply comes from where the request went; a request seen goes there.
  if (type == kIcmpEchoReply) return sent.Awaits(KeyOf(Address(datagram, kIpv4SourceOffset), icmp), now);
  if (type == kIcmpEchoRequest) return sent.Awaits(KeyOf(Address(datagram, kIpv4DestinationOffset), icmp), now);
  if (!IsErrorType(type)) return false;

  // The quoted datagram: a whole IPv4 header, then a whole echo request
  // header. Whoever sends the error (a router) is not compared: the quote
  // says which request it is about.
  const auto quoted = icmp.subspan(kIcmpHeaderSize);
  const std::size_t innerH = IcmpOffset(quoted, kIcmpHeaderSize);
  if (innerH == 0) return false;
  const auto quotedIcmp = quoted.subspan(innerH);
  return quotedIcmp[kIcmpTypeOffset] == kIcmpEchoRequest && quotedIcmp[kIcmpCodeOffset] == 0 &&
         sent.Awaits(KeyOf(Address(quoted, kIpv4DestinationOffset), quotedIcmp), now);
}
