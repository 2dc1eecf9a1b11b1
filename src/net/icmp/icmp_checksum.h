// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Internet checksum of RFC 1071.

#include <cstdint>
#include <span>

// The checksum of `bytes`, computed with the checksum field already zero.
// Pairs of bytes are read low byte first, so the result is stored low byte
// first too (WriteLe16); an odd last byte counts as a pair with a zero.
std::uint16_t InternetChecksum(std::span<const std::uint8_t> bytes);
