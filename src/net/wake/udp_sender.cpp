// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/wake/udp_sender.h"

#include "net/base/errors.h"
#include "net/names/host_to_address.h"
#include "net/wake/interface_sender.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <exception>

namespace {

// The value the broadcast option gets: all bits set for on.
constexpr int kBroadcastOn = -1;
constexpr int kBroadcastOff = 0;

}  // namespace

void UdpSender::SetBroadcastEnabled(bool enabled) {
  broadcastEnabled_ = enabled;
  if (socket_) ApplyBroadcastOption();
}

void UdpSender::ApplyBroadcastOption() {
  const int value = broadcastEnabled_ ? kBroadcastOn : kBroadcastOff;
  if (setsockopt(socket_.Get(), SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0) ThrowSocketErrorFromErrno();
}

void UdpSender::OpenSocket() {
  socket_.Reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket_) throw KelvanoError(Fault::NoSocket);
  // Set once, right after creation. Should it fail, the socket is kept as it
  // is and later sends use it without trying again.
  ApplyBroadcastOption();
}

void UdpSender::SendDatagram(const std::string& data) {
  // The destination first: a failed lookup must not leave a socket behind.
  // Only the port's low 16 bits count.
  const IPv4Bytes address = LookupIPv4(Host);
  sockaddr_in to = Ipv4SocketAddress(address, static_cast<std::uint16_t>(Port));

  if (!socket_) OpenSocket();

  if (address == kLimitedBroadcastAddress && !BroadcastInterfaces.empty()) {
    SendThroughEachInterface(to, data);
    return;
  }
  ssize_t sent;
  do {
    sent = sendto(socket_.Get(), data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } while (sent < 0 && errno == EINTR);  // a signal arrived; the datagram was not taken
  CheckSendResult(sent, data.size());
}

void UdpSender::SendThroughEachInterface(sockaddr_in& to, const std::string& data) {
  std::exception_ptr firstFailure;
  bool taken = false;
  for (unsigned index : BroadcastInterfaces) {
    try {
      CheckSendResult(SendThroughInterface(socket_.Get(), index, to, data), data.size());
      taken = true;
    } catch (const KelvanoError&) {
      // Such as an interface gone down since the list was read: the other
      // networks still get their datagram.
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
  if (!taken) std::rethrow_exception(firstFailure);
}
