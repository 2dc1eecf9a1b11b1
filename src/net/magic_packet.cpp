// PLACEHOLDER until the magic packet lands.
#include "magic_packet.h"

#include "errors.h"

std::string BuildMagicPacket(const std::string&) { throw KelvanoError("not built yet"); }
