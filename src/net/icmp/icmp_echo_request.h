// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 52-byte ICMP echo request the probe sends (the system puts the IPv4
// header in front):
//
//   0  type 8      1  code 0      2  checksum (RFC 1071, low byte first)
//   4  identifier  6  sequence    8  millisecond clock (4 bytes)
//  12  8 zero bytes
//  20  32 payload bytes: the payload text, cut or padded with "E"
//
// Identifier, sequence and clock are written least significant byte first.
// The builder takes every varying value as an argument, so it runs the same
// in a test as in a probe.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t kEchoRequestSize = 52;
inline constexpr std::size_t kEchoClockOffset = 8;
inline constexpr std::size_t kEchoPayloadOffset = 20;
inline constexpr std::size_t kEchoPayloadSize = 32;
inline constexpr std::uint8_t kEchoPayloadFill = 'E';
// The IP time-to-live every echo request leaves with, given to the socket.
inline constexpr int kEchoRequestTtl = 128;

using EchoRequest = std::array<std::uint8_t, kEchoRequestSize>;

struct EchoRequestFields {
  std::uint16_t Identifier = 0;
  std::uint16_t Sequence = 0;
  std::uint32_t ClockMs = 0;
};

EchoRequest BuildEchoRequest(const EchoRequestFields& fields, const std::string& payload);

// The identifier for a process: the low 16 bits of its id.
std::uint16_t EchoIdentifierForProcess(long processId);
