/*
 * Sends ICMP echo requests to a list of IPv4 addresses over one socket and gathers one result per
 * address, in the order given. The constructor tries a raw socket first and falls back to a
 * datagram one; that kind decides how answers are read. Run splits the list into rounds, and each
 * Round alternates scheduled sends with waiting on the calling thread. What arrives goes from
 * Drain through a decoder to Take, which finds the request it belongs to, and Settle stores the
 * result. Rounds share the socket, the identifier and the sequence counter without a lock.
 */
#include "echo_sweep.h"

#include "errors.h"
#include "sweep_icmp.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTimeToLive = 128;                    // as the window's probe sends
constexpr int kReceiveBufferBytes = 1 << 20;        // room for a burst of answers
// Within a round no two requests may share a 16-bit sequence number, because Take turns the number
// back into the index of the target.
constexpr std::size_t kMaxRoundTargets = 65535;     // one sequence number each
constexpr std::size_t kReceiveBufferSize = 2048;    // an error quotes at most 576 bytes

std::span<const std::uint8_t> Bytes(const void* data, std::size_t size) {
  return {static_cast<const std::uint8_t*>(data), size};
}

IPv4Bytes AddressOf(const sockaddr_in& address) {
  IPv4Bytes bytes;
  std::memcpy(bytes.data(), &address.sin_addr, 4);
  return bytes;
}

// The count is cut to 32 bits and wraps about every 49.7 days. Round-trip times do not depend on
// it: Take computes them from sentAt_.
std::uint32_t ClockMs(Clock::time_point at) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  return static_cast<std::uint32_t>(ms);
}

// The message a failed send-to call gives, as the window's probe words it.
std::string SendFailureMessage(int errnoValue) {
  int code = WinsockCodeFromErrno(errnoValue);
  if (code == kWsaMessageTooLong) return kMsgPackageTooBig;
  return SocketErrorMessage(code);
}

void SetOption(int fd, int level, int name, int value) {
  setsockopt(fd, level, name, &value, sizeof value);
}

}  // namespace

EchoSweep::EchoSweep() {
  fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd_ >= 0) {
    kind_ = IcmpSocketKind::Raw;
    // The raw socket sees every ICMP message of the host; let the kernel
    // pass only the three kinds that can answer a request.
    icmp_filter filter{};
    // A set bit in the filter blocks the ICMP type of that number, hence the complement of the
    // wanted ones.
    filter.data = ~((1u << kIcmpEchoReply) | (1u << kIcmpUnreachable) | (1u << kIcmpTimeExceeded));
    setsockopt(fd_, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    identifier_ = static_cast<std::uint16_t>(getpid() & 0xFFFF);
    identifierKnown_ = true;
  } else {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd_ < 0) throw KelvanoError(kMsgCannotAllocateSocket);
    kind_ = IcmpSocketKind::Datagram;
    // Errors come on the error queue; the time-to-live beside each reply.
    SetOption(fd_, IPPROTO_IP, IP_RECVERR, 1);
    // A datagram ICMP socket hands over replies without their IP header, so DrainDatagram can
    // learn the time-to-live only from this control message.
    SetOption(fd_, IPPROTO_IP, IP_RECVTTL, 1);
    // Binding to port 0 makes the kernel choose the identifier it will
    // write into every request of this socket.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0) identifierKnown_ = true;
    Identifier();
  }
  SetOption(fd_, IPPROTO_IP, IP_TTL, kTimeToLive);
  SetOption(fd_, SOL_SOCKET, SO_RCVBUF, kReceiveBufferBytes);
  // Processes start at different sequence numbers: pid 100 gives 791900, cut to 5468, and pid 101
  // gives 13387. The unsigned factor keeps the product from overflowing as a signed int.
  nextSequence_ = static_cast<std::uint16_t>(getpid() * 7919u);
}

EchoSweep::~EchoSweep() {
  if (fd_ >= 0) close(fd_);
}

// For a raw socket this just returns the number chosen in the constructor. For a datagram socket,
// port bytes 0x12 0x34 give 0x3412; if no port is assigned yet, the earlier value stays and Send
// asks again after sending.
std::uint16_t EchoSweep::Identifier() {
  if (kind_ == IcmpSocketKind::Datagram) {
    // The kernel's identifier is the socket's port, in the byte order the
    // request carries it; read it the way the decoder reads the request.
    sockaddr_in self{};
    socklen_t length = sizeof self;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&self), &length) == 0 && self.sin_port != 0) {
      std::uint8_t port[2];
      std::memcpy(port, &self.sin_port, 2);
      identifier_ = static_cast<std::uint16_t>(port[0] | (port[1] << 8));
      identifierKnown_ = true;
    }
  }
  return identifier_;
}

std::vector<SweepResult> EchoSweep::Run(const std::vector<IPv4Bytes>& targets, const SweepOptions& options) {
  std::vector<SweepResult> results(targets.size());
  // 70000 targets make two rounds, of 65535 and 4465. Each writes to its own slice of results,
  // which has its full size from the start; an empty list runs no round.
  for (std::size_t first = 0; first < targets.size(); first += kMaxRoundTargets) {
    std::size_t count = std::min(kMaxRoundTargets, targets.size() - first);
    RunRound(targets.data() + first, count, results.data() + first, options);
  }
  return results;
}

// One round: requests go out on schedule while answers are read in between.
class EchoSweep::Round {
public:
  Round(EchoSweep& sweep, const IPv4Bytes* targets, std::size_t count, SweepResult* results,
        const SweepOptions& options)
      : sweep_(sweep), targets_(targets), count_(count), results_(results), options_(options),
        sentAt_(count), done_(count, false), firstSequence_(sweep.nextSequence_) {
    // Claims the round's block of sequence numbers after firstSequence_ has taken its start. The
    // counter wraps: from 65530, ten targets leave it at 4.
    sweep.nextSequence_ = static_cast<std::uint16_t>(sweep.nextSequence_ + count);
  }

  void Run() {
    const auto timeout = std::chrono::milliseconds(std::max(0, options_.timeoutMs));
    const auto start = Clock::now();
    std::size_t nextToSend = 0;
    Clock::time_point lastSent = start;
    for (;;) {
      auto now = Clock::now();
      // Each send has a fixed slot counted from the start, so at an interval of 10 ms the third
      // request is due at 20 ms. A loop that falls behind catches up, one request per pass,
      // instead of shifting the rest of the schedule.
      if (nextToSend < count_ && now >= start + options_.interval * static_cast<long>(nextToSend)) {
        lastSent = Send(nextToSend++);
        now = Clock::now();
      }
      // The round ends early once every request is settled, otherwise when the last one's time is
      // up. A request still open then keeps the default SweepResult that EchoSweep::Run created.
      if (nextToSend == count_ && (pending_ == 0 || now >= lastSent + timeout)) break;
      auto wakeAt = nextToSend < count_ ? start + options_.interval * static_cast<long>(nextToSend)
                                        : lastSent + timeout;
      // The next moment may already have passed, and ppoll() rejects a negative time, so the wait
      // is at least zero.
      auto wait = std::max(Clock::duration::zero(), wakeAt - now);
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
      timespec limit{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      pollfd p{sweep_.fd_, POLLIN, 0};
      // Queued ICMP errors wake this as well, since poll reports POLLERR without being asked for
      // it. A wait cut short by a signal just leads to another pass.
      if (ppoll(&p, 1, &limit, nullptr) > 0) Drain();
    }
  }

private:
  Clock::time_point Send(std::size_t index) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    std::memcpy(&to.sin_addr, targets_[index].data(), 4);
    auto at = Clock::now();
    auto request = BuildSweepRequest(sweep_.identifier_, Sequence(index), ClockMs(at));
    ssize_t sent = sendto(sweep_.fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (sent < 0 && sweep_.kind_ == IcmpSocketKind::Datagram) {
      // An ICMP error that arrived for an earlier request is also reported
      // by the next send on this socket; read it where it belongs, then try
      // once more.
      Drain();
      at = Clock::now();
      sent = sendto(sweep_.fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // Saved at once, because Identifier() calls getsockname(), which may overwrite errno.
    int sendErrno = errno;
    if (!sweep_.identifierKnown_) sweep_.Identifier();
    sentAt_[index] = at;
    // Counted before the failure check below, because Settle takes one off again and the unsigned
    // count must not drop below zero.
    ++pending_;
    if (sent != static_cast<ssize_t>(request.size())) {
      Settle(index, {roError, 0, {}, 0, sent < 0 ? SendFailureMessage(sendErrno) : kMsgNotAllBytesSent});
    }
    return at;
  }

  void Drain() {
    if (sweep_.kind_ == IcmpSocketKind::Raw) {
      DrainRaw();
    } else {
      // The error queue comes first: a pending ICMP error can make an ordinary receive fail, and
      // DrainDatagram stops at a failure other than EINTR, leaving replies unread.
      DrainErrorQueue();
      DrainDatagram();
    }
  }

  void DrainRaw() {
    std::uint8_t buffer[kReceiveBufferSize];
    for (;;) {
      // The socket itself is blocking, so MSG_DONTWAIT is what ends the loop once nothing is left
      // to read.
      ssize_t n = recv(sweep_.fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      auto now = Clock::now();
      if (auto answer = DecodeRawAnswer(Bytes(buffer, static_cast<std::size_t>(n)), sweep_.identifier_))
        Take(*answer, now);
    }
  }

  void DrainDatagram() {
    std::uint8_t buffer[kReceiveBufferSize];
    alignas(cmsghdr) char control[256];
    for (;;) {
      // Built anew on each pass, since recvmsg() overwrites the name and control lengths with what
      // it received.
      sockaddr_in from{};
      iovec io{buffer, sizeof buffer};
      msghdr message{};
      message.msg_name = &from;
      message.msg_namelen = sizeof from;
      message.msg_iov = &io;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      ssize_t n = recvmsg(sweep_.fd_, &message, MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      auto now = Clock::now();
      std::uint8_t ttl = 0;
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
          int value = 0;
          std::memcpy(&value, CMSG_DATA(c), sizeof value);
          ttl = static_cast<std::uint8_t>(value);
        }
      }
      if (auto answer = DecodeDatagramAnswer(Bytes(buffer, static_cast<std::size_t>(n)), AddressOf(from), ttl,
                                             sweep_.identifier_))
        Take(*answer, now);
    }
  }

  void DrainErrorQueue() {
    std::uint8_t buffer[kReceiveBufferSize];
    alignas(cmsghdr) char control[512];
    for (;;) {
      sockaddr_in destination{};
      iovec io{buffer, sizeof buffer};
      msghdr message{};
      message.msg_name = &destination;
      message.msg_namelen = sizeof destination;
      message.msg_iov = &io;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      // On the error queue the name is the address the request was sent to and the data is the
      // request quoted back; who reported the error comes in the control message.
      ssize_t n = recvmsg(sweep_.fd_, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      auto now = Clock::now();
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
        sock_extended_err error;
        std::memcpy(&error, CMSG_DATA(c), sizeof error);
        if (error.ee_origin != SO_EE_ORIGIN_ICMP) continue;
        sockaddr_in offender{};
        // The reporter's address follows the error structure. If the control message is too short
        // to hold it, offender stays 0.0.0.0.
        if (c->cmsg_len >= CMSG_LEN(sizeof error + sizeof offender))
          std::memcpy(&offender, CMSG_DATA(c) + sizeof error, sizeof offender);
        if (auto answer = DecodeQueuedError(error.ee_type, AddressOf(offender), AddressOf(destination),
                                            Bytes(buffer, static_cast<std::size_t>(n)), sweep_.identifier_))
          Take(*answer, now);
      }
    }
  }

  std::uint16_t Sequence(std::size_t index) const {
    return static_cast<std::uint16_t>(firstSequence_ + index);
  }

  void Take(const SweepAnswer& answer, Clock::time_point receivedAt) {
    // Undoes Sequence() across the wrap: with a first number of 65530, index 10 was sent as 4, and
    // 4 - 65530 cut to 16 bits is 10 again.
    std::size_t index = static_cast<std::uint16_t>(answer.sequence - firstSequence_);
    // Drops numbers outside this round, repeated answers, which would lower pending_ twice, and
    // answers to requests not sent yet, whose sentAt_ is still the epoch.
    if (index >= count_ || done_[index] || sentAt_[index] == Clock::time_point{}) return;
    if (answer.target != targets_[index]) return;
    auto elapsed = receivedAt - sentAt_[index];
    if (elapsed > std::chrono::milliseconds(std::max(0, options_.timeoutMs))) return;  // too late
    double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    Settle(index, {answer.outcome, ms, answer.from, answer.ttl, {}});
  }

  // Call this once per index, and only after Send has counted it in pending_; Run relies on that
  // count to end early.
  void Settle(std::size_t index, SweepResult result) {
    results_[index] = std::move(result);
    done_[index] = true;
    --pending_;
  }

  EchoSweep& sweep_;
  const IPv4Bytes* targets_;
  std::size_t count_;
  SweepResult* results_;
  const SweepOptions& options_;
  std::vector<Clock::time_point> sentAt_;
  std::vector<bool> done_;
  std::uint16_t firstSequence_;
  std::size_t pending_ = 0;  // sent and not yet settled
};

void EchoSweep::RunRound(const IPv4Bytes* targets, std::size_t count, SweepResult* results,
                         const SweepOptions& options) {
  // The Round keeps only pointers and references to the caller's data, which is enough because it
  // is gone when this statement ends.
  Round(*this, targets, count, results, options).Run();
}
