// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/icmp/icmp_message.h"

#include "net/base/errors.h"
#include "net/icmp/icmp_format.h"

#include <algorithm>

namespace {

IPv4Bytes AddressAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  IPv4Bytes address;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), 4, address.begin());
  return address;
}

bool IsEchoType(std::uint8_t type) { return type == kIcmpEchoReply || type == kIcmpEchoRequest; }

// The identifier and sequence number of an echo message starting at `icmp`.
IcmpEchoKey EchoKeyOf(std::span<const std::uint8_t> icmp, const IPv4Bytes& peer) {
  return {ReadLe16(icmp, kIcmpIdentifierOffset), ReadLe16(icmp, kIcmpSequenceOffset), peer};
}

// An error message's quote counts only when it holds an echo request's
// header whole; a cut quote belongs to nobody.
std::optional<IcmpEchoKey> QuotedRequestKey(std::span<const std::uint8_t> quotedIcmp, const IPv4Bytes& peer) {
  if (quotedIcmp.size() < kIcmpHeaderSize || quotedIcmp[kIcmpTypeOffset] != kIcmpEchoRequest) return std::nullopt;
  return EchoKeyOf(quotedIcmp, peer);
}

}  // namespace

IcmpMessage DecodeIpDatagram(std::span<const std::uint8_t> datagram) {
  const std::size_t n = datagram.size();
  const std::size_t h = n > 0 ? Ipv4HeaderLength(datagram[0]) : 0;
  // A header length below the 20 bytes every IPv4 header has cannot be
  // trusted to say where the ICMP message starts (the address and
  // time-to-live read below would lie past a short datagram): such a
  // datagram counts as too short.
  if (h < kIpv4MinHeaderSize || n < h + kIcmpHeaderSize) throw KelvanoError(Fault::NotEnoughBytes);

  IcmpMessage message;
  message.ByteCount = static_cast<std::int32_t>(n);
  message.Source = AddressAt(datagram, kIpv4SourceOffset);
  message.Ttl = datagram[kIpv4TtlOffset];
  const auto icmp = datagram.subspan(h);
  message.Type = icmp[kIcmpTypeOffset];
  message.Code = icmp[kIcmpCodeOffset];

  if (IsEchoType(message.Type)) {
    message.Echo = EchoKeyOf(icmp, message.Source);
    return message;
  }
  // Anything else may quote an offending datagram: its IPv4 header, then at
  // least 8 bytes of what it carried.
  const auto quoted = icmp.subspan(kIcmpHeaderSize);
  if (quoted.size() < kIpv4MinHeaderSize) return message;
  const std::size_t innerH = Ipv4HeaderLength(quoted[0]);
  if (innerH < kIpv4MinHeaderSize || quoted.size() < innerH + kIcmpHeaderSize) return message;
  if (quoted[kIpv4ProtocolOffset] != kIpProtocolIcmp) return message;
  message.Echo = QuotedRequestKey(quoted.subspan(innerH), AddressAt(quoted, kIpv4DestinationOffset));
  return message;
}

IcmpMessage DecodeDatagramSocketMessage(std::span<const std::uint8_t> icmp, const IPv4Bytes& source,
                                        std::uint8_t ttl) {
  if (icmp.size() < kIcmpHeaderSize) throw KelvanoError(Fault::NotEnoughBytes);
  IcmpMessage message;
  message.ByteCount = static_cast<std::int32_t>(kIpv4MinHeaderSize + icmp.size());
  message.Source = source;
  message.Ttl = ttl;
  message.Type = icmp[kIcmpTypeOffset];
  message.Code = icmp[kIcmpCodeOffset];
  if (IsEchoType(message.Type)) message.Echo = EchoKeyOf(icmp, source);
  return message;
}

IcmpMessage DecodeErrorQueueMessage(std::uint8_t type, std::uint8_t code, const IPv4Bytes& offender,
                                    const IPv4Bytes& quotedDestination,
                                    std::span<const std::uint8_t> quotedIcmp, std::uint8_t ttl) {
  IcmpMessage message;
  // Outer header, error header, quoted header (taken as 20 bytes: the
  // kernel keeps no trace of its length), quoted bytes.
  message.ByteCount =
      static_cast<std::int32_t>(kIpv4MinHeaderSize + kIcmpHeaderSize + kIpv4MinHeaderSize + quotedIcmp.size());
  message.Source = offender;
  message.Ttl = ttl;
  message.Type = type;
  message.Code = code;
  message.Echo = QuotedRequestKey(quotedIcmp, quotedDestination);
  return message;
}
