// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/icmp/icmp_echo_request.h"

#include "net/icmp/icmp_checksum.h"
#include "net/icmp/icmp_format.h"

#include <algorithm>

// Lays out the echo request in a zeroed fixed-size array, so bytes not written here go out as
// zero.
EchoRequest BuildEchoRequest(const EchoRequestFields& fields, const std::string& payload) {
  EchoRequest request{};
  request[kIcmpTypeOffset] = kIcmpEchoRequest;
  request[kIcmpCodeOffset] = 0;
  WriteLe16(request, kIcmpIdentifierOffset, fields.Identifier);
  WriteLe16(request, kIcmpSequenceOffset, fields.Sequence);
  WriteLe32(request, kEchoClockOffset, fields.ClockMs);

  auto payloadArea = std::span(request).subspan(kEchoPayloadOffset, kEchoPayloadSize);
  std::ranges::fill(payloadArea, kEchoPayloadFill);
  // A 40-byte payload is cut to 32; a 5-byte one leaves 27 fill bytes.
  const std::size_t taken = std::min(payload.size(), kEchoPayloadSize);
  std::copy_n(reinterpret_cast<const std::uint8_t*>(payload.data()), taken, payloadArea.begin());

  // Must come last: the sum covers every other field, with its own still zero.
  WriteLe16(request, kIcmpChecksumOffset, InternetChecksum(request));
  return request;
}

// Process id 70000 gives 4464.
std::uint16_t EchoIdentifierForProcess(long processId) { return static_cast<std::uint16_t>(processId & 0xFFFF); }
