// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Wake-on-LAN payload: six bytes FF, then the six MAC bytes sixteen
// times. The MAC text is six pairs of hex digits; every "-" is ignored and
// only the first twelve characters left count.
//
// A MAC text that gives no packet is reported as a value: what went wrong
// and the bytes concerned. This layer knows no code page, so the message
// the user sees is made above it, where the list's code page is known
// (BuildMagicPacket in wake_action.h).

#include <cstddef>
#include <optional>
#include <string>

inline constexpr std::size_t kMagicPacketSize = 102;
inline constexpr std::size_t kMacByteCount = 6;
inline constexpr std::size_t kMagicPacketMacRepeats = 16;

// Why a MAC text gives no packet.
struct MacTextFault {
  enum class Kind {
    NotAnInteger,  // a pair that is not two hex digits
    TooShort,      // fewer than twelve characters after the dashes
  };
  Kind kind;
  // What the message quotes, as the bytes of the MAC text: "$" and the pair
  // for NotAnInteger (e.g. "$5G"), the whole text for TooShort.
  std::string quote;

  friend bool operator==(const MacTextFault&, const MacTextFault&) = default;
};

// The packet, or the fault that stops it (the first bad pair, read from the
// front, comes before a text's being short). Never throws.
struct MagicPacketResult {
  std::string packet;  // kMagicPacketSize bytes; empty on a fault
  std::optional<MacTextFault> fault;
};
MagicPacketResult MakeMagicPacket(const std::string& macText);
