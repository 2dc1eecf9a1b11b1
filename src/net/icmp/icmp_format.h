// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The few facts of the ICMP and IPv4 wire formats that the echo probe reads
// and writes. Multi-byte ICMP echo fields are written and read least
// significant byte first: that is how the identifier, sequence number and
// clock value have always been put on the wire by this probe.

#include <cstddef>
#include <cstdint>
#include <span>

// ICMP message types (RFC 792).
inline constexpr std::uint8_t kIcmpEchoReply = 0;
inline constexpr std::uint8_t kIcmpDestinationUnreachable = 3;
inline constexpr std::uint8_t kIcmpSourceQuench = 4;
inline constexpr std::uint8_t kIcmpRedirect = 5;
inline constexpr std::uint8_t kIcmpEchoRequest = 8;
inline constexpr std::uint8_t kIcmpTimeExceeded = 11;
inline constexpr std::uint8_t kIcmpParameterProblem = 12;

// ICMP header: type, code, checksum, then for echo messages identifier and
// sequence number; an error message instead quotes the offending datagram
// (its IPv4 header and at least 8 bytes more) right after its 8 bytes.
inline constexpr std::size_t kIcmpHeaderSize = 8;
inline constexpr std::size_t kIcmpTypeOffset = 0;
inline constexpr std::size_t kIcmpCodeOffset = 1;
inline constexpr std::size_t kIcmpChecksumOffset = 2;
inline constexpr std::size_t kIcmpIdentifierOffset = 4;
inline constexpr std::size_t kIcmpSequenceOffset = 6;

// IPv4 header.
inline constexpr std::size_t kIpv4MinHeaderSize = 20;
inline constexpr std::size_t kIpv4TtlOffset = 8;
inline constexpr std::size_t kIpv4ProtocolOffset = 9;
inline constexpr std::size_t kIpv4SourceOffset = 12;
inline constexpr std::size_t kIpv4DestinationOffset = 16;
inline constexpr std::uint8_t kIpProtocolIcmp = 1;

// Header length in bytes from the IHL nibble of the first byte.
inline std::size_t Ipv4HeaderLength(std::uint8_t firstByte) { return std::size_t(firstByte & 0x0F) * 4; }

inline std::uint16_t ReadLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline void WriteLe16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void WriteLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
