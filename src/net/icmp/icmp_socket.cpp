// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/icmp/icmp_socket.h"

#include "net/base/errors.h"
#include "net/icmp/icmp_answer.h"
#include "net/icmp/ping_helper_client.h"
#include "net/icmp/ping_helper_protocol.h"

#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr int kOn = 1;

// A raw socket would otherwise wake the probe for every ICMP message of the
// machine; let through only the types that can end a probe.
void FilterToAnswerTypes(int fd) {
  icmp_filter filter{};
  filter.data = ~0U;
  for (std::uint8_t type : kAnswerRelevantTypes) filter.data &= ~(1U << type);
  setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);  // only a saving; failure harms nothing
}

// The time-to-live of a received message, from its IP_TTL control message.
std::uint8_t TtlFromControl(msghdr& header) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
      int ttl = 0;
      std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
      return static_cast<std::uint8_t>(ttl);
    }
  }
  return 0;
}

}  // namespace

IcmpSocket::IcmpSocket(int protocol) {
  fd_.Reset(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, protocol));
  if (fd_) {
    kind_ = IcmpSocketKind::Raw;
    if (protocol == IPPROTO_ICMP) FilterToAnswerTypes(fd_.Get());
    return;
  }
  if (protocol == IPPROTO_ICMP) fd_.Reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (!fd_) {
    if (protocol == IPPROTO_ICMP) helper_ = PingHelperSession::Open();
    if (!helper_) throw KelvanoError(Fault::NoSocket);
    kind_ = IcmpSocketKind::Helper;
    return;
  }
  kind_ = IcmpSocketKind::Datagram;
  // Errors about our requests and the time-to-live of replies are facts a
  // raw socket reads from the datagrams; here the kernel has to be asked.
  // Should the kernel refuse, the socket goes with the half-made object.
  if (setsockopt(fd_.Get(), IPPROTO_IP, IP_RECVERR, &kOn, sizeof kOn) != 0 ||
      setsockopt(fd_.Get(), IPPROTO_IP, IP_RECVTTL, &kOn, sizeof kOn) != 0)
    ThrowSocketErrorFromErrno();
}

IcmpSocket::~IcmpSocket() = default;  // here, where PingHelperSession is complete

void IcmpSocket::SetTtl(int ttl) {
  if (kind_ == IcmpSocketKind::Helper) {
    if (ttl != kPingHelperTimeToLive) throw SocketError(WinsockCodeFromErrno(EINVAL));
    return;
  }
  if (setsockopt(fd_.Get(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) ThrowSocketErrorFromErrno();
}

void IcmpSocket::SendTo(std::span<const std::uint8_t> message, const IPv4Bytes& address, std::uint16_t port) {
  if (kind_ == IcmpSocketKind::Helper) {
    // ICMP has no ports: the helper sends to the address alone, as a raw
    // socket ignores the port.
    CheckSendResult(helper_->SendTo(message, address), message.size());
    return;
  }
  const sockaddr_in to = Ipv4SocketAddress(address, port);
  const ssize_t sent =
      sendto(fd_.Get(), message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  CheckSendResult(sent, message.size());

  if (kind_ == IcmpSocketKind::Datagram) {
    // The first send bound the socket to a port; the kernel wrote that port,
    // in network order, over our identifier.
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) ThrowSocketErrorFromErrno();
    std::uint8_t portBytes[2];
    std::memcpy(portBytes, &local.sin_port, sizeof portBytes);
    localPortIdentifier_ = static_cast<std::uint16_t>(portBytes[0] | (portBytes[1] << 8));
  }
}

std::uint16_t IcmpSocket::AnswerIdentifier(std::uint16_t sent) const {
  switch (kind_) {
    case IcmpSocketKind::Raw:
      return sent;
    case IcmpSocketKind::Datagram:
      return localPortIdentifier_;
    case IcmpSocketKind::Helper:
      return helper_->Identifier();
  }
  return sent;
}

int IcmpSocket::ReadFd() const { return helper_ ? helper_->DatagramChannel() : fd_.Get(); }

bool IcmpSocket::WaitReadable(int timeoutMs, std::span<pollfd> alongside) {
  errorQueued_ = false;
  for (pollfd& other : alongside) other.revents = 0;
  if (timeoutMs < 0) return false;
  pollfd entry{ReadFd(), POLLIN, 0};  // a negative descriptor just waits
  if (alongside.empty()) {
    if (poll(&entry, 1, timeoutMs) <= 0) return false;
  } else {
    std::vector<pollfd> entries{entry};
    entries.insert(entries.end(), alongside.begin(), alongside.end());
    if (poll(entries.data(), entries.size(), timeoutMs) <= 0) return false;
    entry = entries.front();
    for (std::size_t i = 0; i < alongside.size(); ++i) alongside[i].revents = entries[i + 1].revents;
  }
  errorQueued_ = kind_ == IcmpSocketKind::Datagram && (entry.revents & POLLERR);
  return (entry.revents & (POLLIN | POLLERR)) != 0;
}

std::optional<IcmpMessage> IcmpSocket::Receive(std::span<std::uint8_t> buffer) {
  return kind_ == IcmpSocketKind::Datagram ? ReceiveDatagram(buffer) : ReceiveRaw(buffer);
}

std::optional<IcmpMessage> IcmpSocket::ReceiveRaw(std::span<std::uint8_t> buffer) {
  // A datagram longer than the buffer is cut to it; the part kept is enough
  // to tell that it is not ours (our answers are far shorter). The helper
  // passes on whole datagrams too, cut the same way.
  const ssize_t n = kind_ == IcmpSocketKind::Helper ? helper_->Receive(buffer)
                                                    : recv(fd_.Get(), buffer.data(), buffer.size(), 0);
  if (n < 0) ThrowSocketErrorFromErrno();
  if (n == 0) return std::nullopt;
  return DecodeIpDatagram(buffer.first(static_cast<std::size_t>(n)));
}

std::optional<IcmpMessage> IcmpSocket::ReceiveDatagram(std::span<std::uint8_t> buffer) {
  if (errorQueued_) {
    errorQueued_ = false;
    std::optional<IcmpMessage> queued;
    if (ReceiveErrorQueue(buffer, queued)) return queued;
    // The error condition without a queued entry: clear it so the next wait
    // does not wake for it again.
    int ignored = 0;
    socklen_t length = sizeof ignored;
    getsockopt(fd_.Get(), SOL_SOCKET, SO_ERROR, &ignored, &length);
    return std::nullopt;
  }

  sockaddr_in from{};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  iovec part{buffer.data(), buffer.size()};
  msghdr header = OneBufferMessage(part, &from, control, sizeof control);
  const ssize_t n = recvmsg(fd_.Get(), &header, 0);
  if (n < 0) {
    // An ICMP error that came in after the wait makes the ordinary read
    // fail with the error's code; the error itself waits on the queue.
    const int saved = errno;
    std::optional<IcmpMessage> queued;
    if (ReceiveErrorQueue(buffer, queued)) return queued;
    errno = saved;
    ThrowSocketErrorFromErrno();
  }
  if (n == 0) return std::nullopt;
  return DecodeDatagramSocketMessage(buffer.first(static_cast<std::size_t>(n)), BytesOf(from.sin_addr),
                                     TtlFromControl(header));
}

bool IcmpSocket::ReceiveErrorQueue(std::span<std::uint8_t> buffer, std::optional<IcmpMessage>& message) {
  message.reset();
  sockaddr_in quotedDestination{};
  alignas(cmsghdr) char control[512];
  iovec part{buffer.data(), buffer.size()};
  msghdr header = OneBufferMessage(part, &quotedDestination, control, sizeof control);
  const ssize_t n = recvmsg(fd_.Get(), &header, MSG_ERRQUEUE | MSG_DONTWAIT);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
    ThrowSocketErrorFromErrno();
  }

  sock_extended_err* error = nullptr;
  for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c))
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR)
      error = reinterpret_cast<sock_extended_err*>(CMSG_DATA(c));
  // Local errors (a send the kernel refused) share the queue; they answer nothing.
  if (!error || error->ee_origin != SO_EE_ORIGIN_ICMP) return true;

  sockaddr_in offender{};
  std::memcpy(&offender, SO_EE_OFFENDER(error), sizeof offender);
  message = DecodeErrorQueueMessage(error->ee_type, error->ee_code, BytesOf(offender.sin_addr),
                                    BytesOf(quotedDestination.sin_addr), buffer.first(static_cast<std::size_t>(n)),
                                    TtlFromControl(header));
  return true;
}
