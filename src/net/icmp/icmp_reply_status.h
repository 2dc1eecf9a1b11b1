// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The echo probe's result record and its reply kinds. The values of
// TReplyOutcome are fixed: the status refresh maps them to its texts.

#include <cstdint>
#include <string>

enum TReplyOutcome : std::uint8_t {
  roEcho = 0,         // an echo reply, or our own echo request seen on the loopback path
  roError = 1,        // never the outcome of a completed probe; a failing probe throws
  roTimedOut = 2,     // no answer within the receive timeout
  roUnreachable = 3,  // a destination-unreachable message quoting our request
  roTtlExpired = 4,   // a time-exceeded message quoting our request
};

struct TReplyStatus {
  std::int32_t ByteCount = 0;  // IPv4 header included
  std::string SourceAddress = "0.0.0.0";
  std::uint8_t IcmpType = 0;
  std::uint16_t SequenceNumber = 0;
  std::uint32_t RoundTripMs = 0;
  std::uint8_t Ttl = 0;
  TReplyOutcome Outcome = roTimedOut;
};
