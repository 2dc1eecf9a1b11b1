#include "ipv6_sender.h"

#include "errors.h"
#include "interface_sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

AllNodesSender::AllNodesSender(const std::string& interfaceName) : index_(InterfaceIndex(interfaceName)) {
  if (index_ == 0) throw KelvanoError("No network interface named " + interfaceName);
  socket_ = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) throw KelvanoError(kMsgCannotAllocateSocket);
  // The group's own scope names the link; the option keeps a route to
  // another interface from taking the datagram there.
  const int index = static_cast<int>(index_);
  if (setsockopt(socket_, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index) != 0) {
    const int error = errno;
    close(socket_);
    socket_ = -1;
    errno = error;
    ThrowSocketErrorFromErrno();
  }
}

AllNodesSender::~AllNodesSender() {
  if (socket_ < 0) return;
  (void)shutdown(socket_, SHUT_WR);
  (void)close(socket_);
}

void AllNodesSender::Send(std::uint16_t port, const std::string& data) {
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_port = htons(port);
  inet_pton(AF_INET6, kAllNodesAddress, &to.sin6_addr);
  to.sin6_scope_id = index_;
  CheckSendResult(sendto(socket_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  data.size());
}
