// PLACEHOLDER until the echo probe lands.
#include "echo_probe.h"

#include "errors.h"

EchoProbe::EchoProbe() = default;
EchoProbe::~EchoProbe() = default;
void EchoProbe::Probe(const std::string&, std::uint16_t) { throw KelvanoError(kMsgCannotAllocateSocket); }
