// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MAC addresses as people and tools write them. The list keeps whatever the
// user typed; the commands that read addresses from elsewhere (the neighbour
// table, /etc/ethers, spreadsheets) store them in the list's own form, six
// pairs of upper-case hex digits joined by dashes: 00-11-22-33-44-55.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using MacBytes = std::array<std::uint8_t, 6>;

// Accepts six groups of one or two hex digits joined by ":" or by "-" (one
// kind of separator throughout; /etc/ethers writes "8:0:20:1:2:3"), three
// groups of four joined by "." (0011.2233.4455), or twelve digits with no
// separator. Digits in either case; nothing else, not even blanks.
std::optional<MacBytes> ParseMacAddress(std::string_view text);

// "00-11-22-33-44-55", the list's form.
std::string FormatMacDashes(const MacBytes& mac);

// "00:11:22:aa:bb:cc", as ip(8), Ansible and most wake tools write it.
std::string FormatMacColons(const MacBytes& mac);

// The group bit: frames to such an address go to many stations, never to
// one computer. The broadcast address FF-FF-FF-FF-FF-FF is one of them.
inline bool IsMulticastMac(const MacBytes& mac) { return (mac[0] & 0x01) != 0; }
inline bool IsBroadcastMac(const MacBytes& mac) { return mac == MacBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}; }
