// PLACEHOLDER until the sender lands.
#include "udp_sender.h"

#include "errors.h"

UdpSender::~UdpSender() = default;
void UdpSender::SetBroadcastEnabled(bool enabled) { broadcastEnabled_ = enabled; }
void UdpSender::SendDatagram(const std::string&) { throw KelvanoError(kMsgCannotAllocateSocket); }
