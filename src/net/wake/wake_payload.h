// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Wake-on-LAN payloads as they travel: the magic packet, optionally followed
// by a SecureOn password that the network adapter compares with its own
// before it wakes the computer.

#include "net/wake/mac_address.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// `wake --password` sends six password bytes; some adapters take four.
inline constexpr std::size_t kSecureOnPasswordSize = 6;
inline constexpr std::size_t kShortSecureOnPasswordSize = 4;

// The magic packet with the password's six bytes appended (108 bytes for a
// 102-byte packet).
std::string WithSecureOnPassword(const std::string& magicPacket, const MacBytes& password);

struct WakePayload {
  MacBytes target;
  std::string password;  // the 0, 4 or 6 bytes after the packet

  friend bool operator==(const WakePayload&, const WakePayload&) = default;
};

// The payload of a datagram or an Ethernet frame read as a wake request: it
// must be exactly a magic packet (six bytes FF, then one MAC sixteen times),
// alone or followed by a 4- or 6-byte password. Anything else, a magic
// packet inside a longer payload included, is not one.
std::optional<WakePayload> RecognizeWakePayload(std::string_view payload);

// Bytes as upper-case hex pairs joined by dashes, as the list writes a MAC
// ("01-02-03-04-05-06"); empty for no bytes.
std::string HexBytesWithDashes(std::string_view bytes);
