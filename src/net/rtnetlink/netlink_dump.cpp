// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/rtnetlink/netlink_dump.h"

#include "net/base/descriptor.h"
#include "net/base/errors.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kHeaderSize = NLMSG_HDRLEN;  // 16
// An attribute's length field counts these 4 bytes too, so an empty value has length 4.
constexpr std::size_t kAttributeHeaderSize = 4;
constexpr int kDumpAttempts = 3;             // of a dump the kernel reports as interrupted
constexpr int kReceiveTimeoutSeconds = 2;    // the kernel answers at once; this only bounds a stuck read
constexpr int kMaxDatagramsPerDump = 100000; // a bound, should a dump never end

// Rounds up to a multiple of 4: 16 stays 16, 17 becomes 20.
std::size_t Align4(std::size_t length) { return (length + 3) & ~std::size_t{3}; }

// Reads in the host's byte order, as netlink writes it. The copy avoids a misaligned access; the
// caller must have checked that two bytes exist at `at`.
std::uint16_t Read16(NetlinkBytes bytes, std::size_t at) {
  std::uint16_t value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Callers pass errno as an argument, so it is taken before building the message could change it.
[[noreturn]] void ThrowNetlinkError(const char* what, int errorNumber) {
  throw KelvanoError(std::string("Cannot read the network tables of the kernel (") + what + ": " +
                     std::strerror(errorNumber) + ")");
}

// One rtnetlink socket with a receive buffer that is reused for every datagram.
class NetlinkSocket {
public:
  NetlinkSocket() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
    if (!fd_) ThrowNetlinkError("socket", errno);
    timeval timeout{kReceiveTimeoutSeconds, 0};
    // Once the timeout passes, recv fails with EAGAIN, which Receive turns into an exception
    // instead of blocking forever.
    setsockopt(fd_.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }

  void Send(const std::vector<std::uint8_t>& request) {
    // The port id stays zero, which addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd_.Get(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(request.size()))
      ThrowNetlinkError("send", errno);
  }

  // The next datagram from the kernel, whatever its size.
  const std::vector<std::uint8_t>& Receive() {
    // The returned reference is valid only until the next call, which overwrites the buffer. A
    // signal during either read starts again from the peek.
    for (;;) {
      // Peeking with MSG_TRUNC tells the whole length without taking it.
      const ssize_t length = recv(fd_.Get(), nullptr, 0, MSG_PEEK | MSG_TRUNC);
      if (length < 0) {
        if (errno == EINTR) continue;
        ThrowNetlinkError("receive", errno);
      }
      // Sized from the peek, so the real read does not cut the datagram short.
      buffer_.resize(static_cast<std::size_t>(length));
      sockaddr_nl from{};
      socklen_t fromLength = sizeof from;
      const ssize_t got =
          recvfrom(fd_.Get(), buffer_.data(), buffer_.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (got < 0) {
        if (errno == EINTR) continue;
        ThrowNetlinkError("receive", errno);
      }
      buffer_.resize(static_cast<std::size_t>(got));
      if (from.nl_pid == 0) return buffer_;  // port id 0: the kernel, not another process
    }
  }

private:
  Descriptor fd_;  // only closed: the kernel needs no shutdown
  std::vector<std::uint8_t> buffer_;
};

// Shared by all threads, hence atomic. Starting from the process id makes the numbers of two
// processes unlikely to meet: process 5 begins with 5 * 4096 + 1 = 20481.
std::uint32_t NextSequence() {
  static std::atomic<std::uint32_t> sequence{static_cast<std::uint32_t>(getpid()) << 12};
  return ++sequence;
}

}  // namespace

std::vector<std::uint8_t> BuildDumpRequest(std::uint16_t type, std::uint8_t family, std::size_t headerSize,
                                           std::uint32_t sequence) {
  // For the 12-byte ndmsg this is 16 + 12 = 28 bytes.
  const std::size_t length = kHeaderSize + Align4(headerSize);
  std::vector<std::uint8_t> request(length, 0);
  nlmsghdr header{};
  header.nlmsg_len = static_cast<std::uint32_t>(length);
  header.nlmsg_type = type;
  header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  header.nlmsg_seq = sequence;
  std::memcpy(request.data(), &header, sizeof header);
  // With a fixed header of size 0 the request ends right after the netlink header, and this byte
  // would lie outside it.
  if (headerSize > 0) request[kHeaderSize] = family;
  return request;
}

DumpStep WalkDumpDatagram(NetlinkBytes datagram, std::uint32_t sequence, std::uint16_t rowType,
                          const std::function<void(NetlinkBytes)>& take, bool& interrupted) {
  std::size_t at = 0;
  while (datagram.size() - at >= kHeaderSize) {
    nlmsghdr header;
    std::memcpy(&header, datagram.data() + at, sizeof header);
    // The lower bound keeps the payload length from wrapping below zero and makes each round move
    // forward; the upper one keeps the payload inside the datagram.
    if (header.nlmsg_len < kHeaderSize || header.nlmsg_len > datagram.size() - at)
      throw KelvanoError("Cannot read the network tables of the kernel (a message does not fit its datagram)");
    const NetlinkBytes payload = datagram.subspan(at + kHeaderSize, header.nlmsg_len - kHeaderSize);
    // The last message may come without its padding. A 30-byte message in a 30-byte datagram would
    // advance to 32, and the subtraction in the loop condition would wrap, so the step is cut to
    // what is left. It is taken before the checks below so that `continue` reaches the next
    // message.
    at += std::min(Align4(header.nlmsg_len), datagram.size() - at);
    if (header.nlmsg_seq != sequence) continue;
    // Tested before the message type, since the closing NLMSG_DONE can carry the flag as well.
    if (header.nlmsg_flags & NLM_F_DUMP_INTR) interrupted = true;
    if (header.nlmsg_type == NLMSG_DONE) return DumpStep::Done;
    if (header.nlmsg_type == NLMSG_ERROR) {
      // An nlmsgerr: a negative errno, 0 for an acknowledgement.
      int error = 0;
      if (payload.size() >= sizeof error) std::memcpy(&error, payload.data(), sizeof error);
      if (error == 0) return DumpStep::Done;
      // The kernel sends the code negated: -1 becomes 1, EPERM.
      ThrowNetlinkError("dump", -error);
    }
    if (header.nlmsg_type == rowType) take(payload);
  }
  return DumpStep::More;
}

// Stopping at a malformed attribute still returns true; false means only that the fixed header did
// not fit.
bool ForEachAttribute(NetlinkBytes payload, std::size_t headerSize,
                      const std::function<void(std::uint16_t, NetlinkBytes)>& take) {
  if (payload.size() < headerSize) return false;
  std::size_t at = Align4(headerSize);
  // `at` can lie past the end, after a padded fixed header or a last attribute without padding.
  // Comparing it first keeps the subtraction from wrapping.
  while (at < payload.size() && payload.size() - at >= kAttributeHeaderSize) {
    const std::uint16_t length = Read16(payload, at);
    const std::uint16_t type = Read16(payload, at + 2);
    // A length below 4 would make the value's size wrap, and a length of 0 would never advance.
    if (length < kAttributeHeaderSize || length > payload.size() - at) break;
    // The upper two bits mark nested and byte-order attributes; the type is the rest.
    take(type & NLA_TYPE_MASK, payload.subspan(at + kAttributeHeaderSize, length - kAttributeHeaderSize));
    at += Align4(length);
  }
  return true;
}

// All attempts share one socket, so answers left over from an earlier attempt can still arrive;
// the sequence number tells them apart.
std::vector<std::vector<std::uint8_t>> DumpRoutingTable(std::uint16_t requestType, std::uint16_t rowType,
                                                        std::uint8_t family, std::size_t headerSize) {
  NetlinkSocket socket;
  std::vector<std::vector<std::uint8_t>> rows;
  for (int attempt = 1;; ++attempt) {
    // Rows of an interrupted attempt are dropped, or the repeated dump would list them twice.
    rows.clear();
    const std::uint32_t sequence = NextSequence();
    socket.Send(BuildDumpRequest(requestType, family, headerSize, sequence));
    bool interrupted = false;
    DumpStep step = DumpStep::More;
    for (int datagrams = 0; step == DumpStep::More; ++datagrams) {
      if (datagrams >= kMaxDatagramsPerDump) ThrowNetlinkError("dump", EOVERFLOW);
      // Each row is copied, because its payload points into the socket's buffer, which the next
      // Receive overwrites.
      step = WalkDumpDatagram(
          socket.Receive(), sequence, rowType,
          [&](NetlinkBytes payload) { rows.emplace_back(payload.begin(), payload.end()); }, interrupted);
    }
    // The third attempt is returned even when it was interrupted too, so on a busy table the rows
    // may not be one consistent snapshot.
    if (!interrupted || attempt == kDumpAttempts) return rows;
  }
}
