#pragma once
// The Wake-on-LAN payload.

#include <cstddef>
#include <string>

inline constexpr std::size_t kMagicPacketSize = 102;

// Six bytes FF, then the six MAC bytes sixteen times. The MAC text is six
// pairs of hex digits; every "-" is ignored and only the first twelve
// characters left count. Throws KelvanoError with
// "'$xy' ist kein gültiger Integerwert" for a pair that is not hexadecimal.
std::string BuildMagicPacket(const std::string& macText);
