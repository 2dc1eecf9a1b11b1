// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/base/posix_socket.h"

#include <cstring>

sockaddr_in Ipv4SocketAddress(const IPv4Bytes& address, std::uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  // The bytes are already in network order and are copied as they stand; only the port needs
  // converting.
  std::memcpy(&to.sin_addr, address.data(), address.size());
  return to;
}

IPv4Bytes BytesOf(const in_addr& address) {
  IPv4Bytes bytes;
  std::memcpy(bytes.data(), &address, bytes.size());
  return bytes;
}

// The header only points at the caller's buffers, which must outlive its use. recvmsg() overwrites
// the lengths in it, so build a fresh one for each receive.
msghdr OneBufferMessage(iovec& part, sockaddr_in* name, void* control, std::size_t controlSize) {
  msghdr header{};
  if (name) {
    header.msg_name = name;
    header.msg_namelen = sizeof *name;
  }
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  if (controlSize > 0) {
    header.msg_control = control;
    header.msg_controllen = controlSize;
  }
  return header;
}
