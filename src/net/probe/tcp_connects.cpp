// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/probe/tcp_connects.h"

#include "net/base/errors.h"
#include "net/base/posix_socket.h"
#include "net/icmp/icmp_clock.h"

#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

constexpr int kStopCheckMs = 10;  // longest wait between two stop checks
// Descriptors left to the rest of the process (its files, the lookups'
// sockets, the window's own) while connects are open.
constexpr rlim_t kSpareDescriptors = 256;
constexpr std::uint8_t kIcmpDestinationUnreachable = 3;
constexpr std::uint8_t kIcmpPortUnreachable = 3;
constexpr std::uint8_t kIcmpTimeExceeded = 11;

// How many sockets may be open at once for `wanted` connects, the soft
// limit raised first where it leaves too little room and the hard one
// allows more.
std::size_t DescriptorRoom(std::size_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
  const rlim_t needed = static_cast<rlim_t>(wanted) + kSpareDescriptors;
  if (limit.rlim_cur < needed && limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = std::min(limit.rlim_max, needed);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur > 2 * kSpareDescriptors) return static_cast<std::size_t>(limit.rlim_cur - kSpareDescriptors);
  return static_cast<std::size_t>(std::max<rlim_t>(limit.rlim_cur / 2, 1));
}

// What an ICMP error about a connect said, read from the socket's error
// queue; nothing when none is queued (a reset, or no ICMP at all).
struct IcmpAbout {
  std::uint8_t type = 0;
  std::uint8_t code = 0;
  IPv4Bytes from{};
};

std::optional<IcmpAbout> QueuedIcmpError(int fd) {
  char data[64];
  iovec part{data, sizeof data};
  alignas(cmsghdr) char control[512];
  msghdr message = OneBufferMessage(part, nullptr, control, sizeof control);
  if (recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return std::nullopt;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) continue;
    sock_extended_err error{};
    std::memcpy(&error, CMSG_DATA(c), sizeof error);
    if (error.ee_origin != SO_EE_ORIGIN_ICMP) return std::nullopt;
    IcmpAbout about{error.ee_type, error.ee_code, {}};
    sockaddr_in offender{};
    std::memcpy(&offender, SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(c))), sizeof offender);
    if (offender.sin_family == AF_INET) about.from = BytesOf(offender.sin_addr);
    return about;
  }
  return std::nullopt;
}

SweepResult Failed(int errnoValue) {
  return {roError, 0, {}, 0, {Fault::Socket, WinsockCodeFromErrno(errnoValue)}};
}

}  // namespace

TcpConnects::TcpConnects(std::span<const TcpTarget> targets, const TcpConnectSettings& settings)
    : targets_(targets), settings_(settings), results_(targets.size()) {
  for (std::size_t i = 0; i < targets.size(); ++i) results_[i].from = targets[i].address;
  maxOpen_ = settings.maxOpen > 0 ? settings.maxOpen : (targets.empty() ? 0 : DescriptorRoom(targets.size()));
  open_.reserve(std::min(targets.size(), maxOpen_));
}

TcpConnects::~TcpConnects() = default;

bool TcpConnects::Done() const { return nextToStart_ == targets_.size() && open_.empty(); }

RoundCompanion::Clock::time_point TcpConnects::Prepare(Clock::time_point now, std::vector<pollfd>& fds) {
  if (!started_) {
    started_ = true;
    start_ = now;
  }
  CloseExpired(now);
  StartDue(now);
  polled_.clear();
  auto wakeAt = Clock::time_point::max();
  for (std::size_t k = 0; k < open_.size(); ++k) {
    fds.push_back({open_[k].socket.Get(), POLLOUT, 0});
    polled_.push_back(k);
  }
  if (!open_.empty()) wakeAt = open_.front().deadline;
  // The next slot, unless it waits for a descriptor rather than for its time.
  if (nextToStart_ < targets_.size() && open_.size() < maxOpen_)
    wakeAt = std::min(wakeAt, start_ + settings_.interval * static_cast<long>(targets_[nextToStart_].slot));
  return wakeAt;
}

void TcpConnects::Handle(std::span<const pollfd> fds) {
  const std::size_t count = std::min(fds.size(), polled_.size());
  for (std::size_t k = 0; k < count; ++k)
    if (fds[k].revents != 0) Complete(open_[polled_[k]]);
  polled_.clear();
  std::erase_if(open_, [](const Open& open) { return !open.socket; });
}

void TcpConnects::Run() {
  std::vector<pollfd> fds;
  while (!Done()) {
    if (settings_.stopRequested && settings_.stopRequested()) {
      stopped_ = true;
      return;
    }
    fds.clear();
    const auto now = Clock::now();
    const auto wakeAt = Prepare(now, fds);
    if (Done()) return;
    const double waitMs = std::chrono::duration<double, std::milli>(wakeAt - now).count();
    int wait = static_cast<int>(std::clamp(std::ceil(waitMs), 0.0, 1e9));
    if (settings_.stopRequested) wait = std::min(wait, kStopCheckMs);
    if (poll(fds.data(), fds.size(), wait) <= 0)
      for (pollfd& fd : fds) fd.revents = 0;
    Handle(fds);
  }
}

void TcpConnects::StartDue(Clock::time_point now) {
  while (nextToStart_ < targets_.size() && open_.size() < maxOpen_ &&
         now >= start_ + settings_.interval * static_cast<long>(targets_[nextToStart_].slot)) {
    if (!Start(nextToStart_)) return;
    ++nextToStart_;
  }
}

bool TcpConnects::Start(std::size_t index) {
  const TcpTarget& target = targets_[index];
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    // Out of descriptors while connects of ours are open: this one waits
    // until one of them closes.
    if ((errno == EMFILE || errno == ENFILE) && !open_.empty()) return false;
    Settle(index, Failed(errno));
    return true;
  }
  Open open{index, Descriptor(fd), {}, {}, 0};
  const linger reset{1, 0};
  const int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset) != 0 ||
      setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on) != 0) {
    Settle(index, Failed(errno));
    return true;
  }
  const sockaddr_in address = Ipv4SocketAddress(target.address, target.port);
  open.startedAt = Clock::now();
  open.startClock = MillisecondClock();
  open.deadline = open.startedAt + std::chrono::milliseconds(std::max(0, settings_.timeoutMs));
  const int connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int why = connected == 0 ? 0 : errno;
  if (why == EINPROGRESS) {
    open_.push_back(std::move(open));
    return true;
  }
  if (why == 0 || why == ECONNREFUSED) {
    // Over at once (over loopback): accepted, or refused by a reset.
    Settle(index, Answer(open, target.address));
    return true;
  }
  // It could not leave: no route, a broadcast address, no local port.
  Settle(index, Failed(why));
  return true;
}

SweepResult TcpConnects::Answer(const Open& open, const IPv4Bytes& from) {
  SweepResult result;
  result.outcome = roEcho;
  result.from = from;
  result.roundTripMs = std::chrono::duration<double, std::milli>(Clock::now() - open.startedAt).count();
  result.clockRoundTripMs = ElapsedMs(open.startClock, MillisecondClock());
  return result;
}

void TcpConnects::Complete(Open& open) {
  const int fd = open.socket.Get();
  const IPv4Bytes& address = targets_[open.index].address;
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
  if (error == 0) {
    // Writable without an error is connected, unless the wait woke for
    // nothing: then it is not over yet.
    sockaddr_in peer{};
    socklen_t peerSize = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) return;
  }
  SweepResult result = Answer(open, address);  // accepted
  if (error != 0) {
    const auto icmp = QueuedIcmpError(fd);
    if (!icmp) {
      // A reset refuses the connect: the host is there. Any other failure
      // without an ICMP message behind it is this machine's own.
      if (error != ECONNREFUSED) result = Failed(error);
    } else if (icmp->type != kIcmpDestinationUnreachable || icmp->code != kIcmpPortUnreachable ||
               icmp->from != address) {
      // A router's word, not the host's (a port unreachable from the host
      // itself is its answer).
      result.outcome = icmp->type == kIcmpTimeExceeded ? roTtlExpired : roUnreachable;
      result.from = icmp->from;
    }
  }
  open.socket.Reset();
  Settle(open.index, result);
}

void TcpConnects::Settle(std::size_t index, SweepResult result) {
  results_[index] = std::move(result);
  if (settings_.onResult) settings_.onResult(index, results_[index]);
}

void TcpConnects::CloseExpired(Clock::time_point now) {
  for (Open& open : open_) {
    if (now < open.deadline) break;  // deadlines come in the order of the starts
    // What has come by now still counts.
    pollfd entry{open.socket.Get(), POLLOUT, 0};
    if (poll(&entry, 1, 0) > 0) {
      Complete(open);
      continue;
    }
    open.socket.Reset();
    Settle(open.index, results_[open.index]);  // its time-out result, final now
  }
  std::erase_if(open_, [](const Open& open) { return !open.socket; });
}
