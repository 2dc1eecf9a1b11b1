#include "udp_sender.h"

#include "errors.h"
#include "host_to_address.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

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
  if (!socket_) throw KelvanoError(kMsgCannotAllocateSocket);
  // Set once, right after creation. Should it fail, the socket is kept as it
  // is and later sends use it without trying again.
  ApplyBroadcastOption();
}

void UdpSender::SendDatagram(const std::string& data) {
  // The destination first: a failed lookup must not leave a socket behind.
  // Only the port's low 16 bits count.
  const sockaddr_in to = Ipv4SocketAddress(LookupIPv4(Host), static_cast<std::uint16_t>(Port));

  if (!socket_) OpenSocket();

  ssize_t sent;
  do {
    sent = sendto(socket_.Get(), data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } while (sent < 0 && errno == EINTR);  // a signal arrived; the datagram was not taken
  CheckSendResult(sent, data.size());
}
