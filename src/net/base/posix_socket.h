#pragma once
// The POSIX chores every socket of this layer shares, written once: owning a
// descriptor, the IPv4 socket address, and the message header of a
// sendmsg() or recvmsg() call with one buffer.

#include "host_to_address.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

// Owns one socket descriptor. Letting go of it shuts the socket down for
// sending and then closes it, ignoring both results: how every socket of
// the program has always been given back.
class SocketHandle {
public:
  SocketHandle() = default;
  explicit SocketHandle(int fd) : fd_(fd) {}
  ~SocketHandle() { Reset(); }
  SocketHandle(SocketHandle&& other) noexcept : fd_(other.Release()) {}
  SocketHandle& operator=(SocketHandle&& other) noexcept;
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  explicit operator bool() const { return IsOpen(); }

  // Shuts down and closes the socket held, if any, and holds `fd` instead.
  void Reset(int fd = -1);
  // Hands the descriptor over without closing it.
  int Release();

private:
  int fd_ = -1;
};

// The IPv4 socket address of family AF_INET with `port` in network order;
// the structure's padding stays zero (16 bytes in all).
sockaddr_in Ipv4SocketAddress(const IPv4Bytes& address, std::uint16_t port);

// The four bytes of an address as the system keeps it (network order).
IPv4Bytes BytesOf(const in_addr& address);

// A message header for one buffer: `part`, the peer's address in `name`
// (nothing when null), and control messages in `control` (none when its
// size is 0). Every other field is zero.
msghdr OneBufferMessage(iovec& part, sockaddr_in* name, void* control, std::size_t controlSize);
