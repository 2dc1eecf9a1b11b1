#include "udp_sender.h"

#include "errors.h"
#include "host_to_address.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// The value the broadcast option gets: all bits set for on.
constexpr int kBroadcastOn = -1;
constexpr int kBroadcastOff = 0;

sockaddr_in Destination(const IPv4Bytes& address, int port) {
  sockaddr_in to{};  // the structure's padding stays zero
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port & 0xFFFF));
  std::memcpy(&to.sin_addr, address.data(), address.size());
  return to;
}

}  // namespace

UdpSender::~UdpSender() {
  if (socket_ < 0) return;
  (void)shutdown(socket_, SHUT_WR);
  (void)close(socket_);
}

void UdpSender::SetBroadcastEnabled(bool enabled) {
  broadcastEnabled_ = enabled;
  if (socket_ >= 0) ApplyBroadcastOption();
}

void UdpSender::ApplyBroadcastOption() {
  const int value = broadcastEnabled_ ? kBroadcastOn : kBroadcastOff;
  if (setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0)
    ThrowSocketErrorFromErrno();
}

void UdpSender::OpenSocket() {
  socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) throw KelvanoError(kMsgCannotAllocateSocket);
  // Set once, right after creation. Should it fail, the socket is kept as it
  // is and later sends use it without trying again.
  ApplyBroadcastOption();
}

void UdpSender::SendDatagram(const std::string& data) {
  // The destination first: a failed lookup must not leave a socket behind.
  const std::string address = HostToAddress(Host);
  const auto bytes = ParseIPv4Literal(address);
  if (!bytes) throw SocketError(kWsaHostNotFound);  // the resolver answers dotted quads only
  const sockaddr_in to = Destination(*bytes, Port);

  if (socket_ < 0) OpenSocket();

  ssize_t sent;
  do {
    sent = sendto(socket_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } while (sent < 0 && errno == EINTR);  // a signal arrived; the datagram was not taken
  CheckSendResult(sent, data.size());
}
