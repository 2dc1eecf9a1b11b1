// SPDX-License-Identifier: GPL-3.0-or-later
// kelvano-ping-helper: sends ICMP echo requests for one Kelvano program and
// passes back what answers them. It is the one Kelvano program that carries a
// capability (cap_net_raw+ep, given by the package), and it is built to give
// the program no more than the kernel's unprivileged ping socket would: C++
// and POSIX only, no Qt, no plugins, nothing read from the environment or
// the command line. The rules of what passes are in ping_helper_rules.h, how
// fast requests leave in request_pace.h, which answers are awaited in
// outstanding_requests.h, the system calls it keeps in ping_helper_filter.h,
// the messages in ping_helper_protocol.h.
//
// The program starts it (ping_helper_client.cpp) with the control channel as
// descriptor 3, stdin and stdout on /dev/null and an empty environment. Then:
//  1. it makes itself undumpable, so that the program, which runs as the same
//     user, can neither trace it nor take its socket (ptrace, pidfd_getfd,
//     /proc/<pid>/fd);
//  2. it keeps descriptors 0 to 3 only, and checks that 3 is a SOCK_SEQPACKET
//     socket made by its parent; the parent's process id gives the
//     identifier (its low 16 bits, as the probe's raw socket has always used);
//  3. it opens its raw ICMP socket, filtered to the types an answer can have,
//     with time-to-live 128;
//  4. it drops every capability (permitted ones included), sets
//     no_new_privs and a seccomp filter that keeps only the calls serving
//     takes, so that even code that took this process over could set no
//     option on the socket, pass no control data with a datagram, bind or
//     connect it, or open anything else;
//  5. it greets the program and serves it until the control channel closes
//     or its parent is gone (checked once a second: a parent-death signal
//     would also fire when merely the thread that started the helper ends).
//     Requests are read only while the pace allows one to leave; the others
//     wait in their channels, each session taking its turn.

#include "net/base/capabilities.h"
#include "net/base/descriptor.h"
#include "net/icmp/ping_helper_protocol.h"
#include "pinghelper/outstanding_requests.h"
#include "pinghelper/ping_helper_filter.h"
#include "pinghelper/ping_helper_rules.h"
#include "pinghelper/request_pace.h"

#include <fcntl.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

namespace {

constexpr int kControl = kPingHelperControlDescriptor;
constexpr std::size_t kMaxSessions = 64;
constexpr int kParentCheckMs = 1000;
// Datagrams read from the raw socket per wake-up, so that a flood of ICMP
// cannot keep the requests waiting.
constexpr int kMaxReadsPerWake = 64;
// No more requests can be waiting for answers than leave within a
// lifetime at the pace, and a burst on top.
constexpr std::size_t kMaxOutstanding =
    kPingHelperRequestBurst + std::size_t{kPingHelperRequestsPerSecond} * kPingHelperAnswerLifetime.count();

using Clock = std::chrono::steady_clock;

enum ExitCode { kExitDone = 0, kExitCannotServe = 1, kExitNotStartedByKelvano = 2 };

struct Session {
  Descriptor requests;   // PingHelperRequest in, PingHelperResult out
  Descriptor datagrams;  // forwarded datagrams out
};

// --- start-up ---------------------------------------------------------------

void CloseFrom(unsigned first) {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
  // Kernels before 5.9.
  const long limit = sysconf(_SC_OPEN_MAX);
  for (long fd = first; fd < limit; ++fd) close(static_cast<int>(fd));
}

// Sockets made later must not land on 0 to 2, where a stray write of the C
// library would reach them.
void KeepStandardDescriptorsOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    if (fcntl(fd, F_GETFD) < 0) open("/dev/null", O_RDWR);  // takes the lowest free number: fd
}

bool IsSeqpacketPair(int fd) {
  int type = 0, domain = 0;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET) return false;
  length = sizeof domain;
  return getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 && domain == AF_UNIX;
}

// The process that made the control channel: the program, when it is our
// parent. 0 for anything else.
pid_t ProgramOnControlChannel() {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(kControl, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return 0;
  return peer.pid == getppid() && peer.uid == getuid() ? peer.pid : 0;
}

// 0, or the errno of the first step that failed.
int OpenRawSocket(Descriptor& raw) {
  raw.Reset(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (!raw) return errno;
  icmp_filter filter{};
  filter.data = ~0U;
  for (std::uint8_t type : kPingHelperForwardedTypes) filter.data &= ~(1U << type);
  const int ttl = kPingHelperTimeToLive;
  if (setsockopt(raw.Get(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0 ||
      setsockopt(raw.Get(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0)
    return errno;
  return 0;
}

// 0 when nothing but the raw socket is left of our privileges.
int GiveUpPrivileges() {
  if (!ClearCapabilities() || !HoldsNoCapabilities()) return EPERM;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  if (!RestrictToServingCalls(kControl)) return errno;
  return 0;
}

bool Greet(int error, std::uint16_t identifier) {
  PingHelperGreeting greeting;
  greeting.error = error;
  greeting.identifier = identifier;
  return send(kControl, &greeting, sizeof greeting, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof greeting);
}

// --- serving ------------------------------------------------------------------

void Close(Session& session) { session = {}; }

// Answers one PingHelperOpen. False when the program has gone.
bool OpenSession(std::vector<Session>& sessions) {
  PingHelperOpen open;
  const ssize_t n = recv(kControl, &open, sizeof open, MSG_DONTWAIT | MSG_TRUNC);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EINTR;

  PingHelperOpened reply;
  int requests[2] = {-1, -1}, datagrams[2] = {-1, -1};
  if (n != sizeof open || open.tag != PingHelperTag::Open)
    reply.error = EINVAL;
  else if (sessions.size() >= kMaxSessions)
    reply.error = EMFILE;
  else if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, requests) != 0 ||
           socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, datagrams) != 0)
    reply.error = errno;
  Descriptor ours[2] = {Descriptor(requests[0]), Descriptor(datagrams[0])};
  const Descriptor forProgram[2] = {Descriptor(requests[1]), Descriptor(datagrams[1])};

  iovec part{&reply, sizeof reply};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
  if (reply.error == 0) {
    // Nothing is ever read from the datagram channel.
    shutdown(datagrams[0], SHUT_RD);
    const int theirs[2] = {requests[1], datagrams[1]};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof theirs);
    std::memcpy(CMSG_DATA(rights), theirs, sizeof theirs);
  }
  const bool sent = sendmsg(kControl, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof reply);
  // Ours are kept for a session that was opened; the program's ends are
  // closed here, sent or not.
  if (sent && reply.error == 0) sessions.push_back({std::move(ours[0]), std::move(ours[1])});
  return sent;
}

// What the helper keeps between requests.
struct Requests {
  RequestPace pace{kPingHelperRequestsPerSecond, kPingHelperRequestBurst, Clock::now()};
  OutstandingRequests sent{kMaxOutstanding, kPingHelperAnswerLifetime};
};

// Reads one request of a session and answers it; a session whose program
// end is gone is closed. Called only while the pace lets a request leave.
void Serve(Session& session, int raw, std::uint16_t identifier, Requests& requests) {
  alignas(PingHelperRequest) std::uint8_t record[sizeof(PingHelperRequest)];
  // MSG_TRUNC: n is the record's own length, so a longer one is seen as such.
  const ssize_t n = recv(session.requests.Get(), record, sizeof record, MSG_DONTWAIT | MSG_TRUNC);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
    Close(session);
    return;
  }
  if (n < 0) return;

  PingHelperResult result;
  const std::size_t kept = std::min(static_cast<std::size_t>(n), sizeof record);
  if (const auto echo = AcceptRequest(std::span(record, kept), static_cast<std::size_t>(n), identifier)) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    std::memcpy(&to.sin_addr, echo->destination.data(), echo->destination.size());
    const Clock::time_point now = Clock::now();
    requests.pace.Take(now);
    const ssize_t sent = sendto(raw, echo->message.data(), echo->length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (sent < 0) {
      result.error = errno;
    } else {
      result.sent = static_cast<std::uint32_t>(sent);
      requests.sent.Add(echo->Key(), now);
    }
  } else {
    result.error = EINVAL;
  }
  if (send(session.requests.Get(), &result, sizeof result, MSG_DONTWAIT | MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof result))
    Close(session);
}

// Passes what the raw socket received, where it answers a request we sent,
// to every session. A session that cannot take a datagram at once loses it,
// as a full socket buffer would.
void Forward(int raw, const OutstandingRequests& sent, std::vector<Session>& sessions) {
  std::array<std::uint8_t, kPingHelperMaxDatagram> buffer;
  for (int reads = 0; reads < kMaxReadsPerWake; ++reads) {
    const ssize_t n = recv(raw, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) return;
      continue;  // a pending socket error, which this read has cleared
    }
    const std::span<const std::uint8_t> datagram(buffer.data(), static_cast<std::size_t>(n));
    if (!ForwardsDatagram(datagram, sent, Clock::now())) continue;
    for (Session& session : sessions) {
      if (!session.requests) continue;
      if (send(session.datagrams.Get(), datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 &&
          errno != EAGAIN && errno != ENOBUFS && errno != EINTR)
        Close(session);
    }
  }
}

// Poll's wait in whole milliseconds, rounded up so that a wait for the pace
// does not wake before it has passed.
int WaitMs(Clock::duration wait) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  return static_cast<int>(std::clamp<decltype(ms)>(ms, 0, kParentCheckMs));
}

[[noreturn]] void ServeUntilTheProgramEnds(int raw, pid_t program, std::uint16_t identifier) {
  std::vector<Session> sessions;
  std::vector<pollfd> waits;
  Requests requests;
  std::size_t firstTurn = 0;  // the session served first, in turn
  for (;;) {
    // While the pace lets nothing leave, requests stay in their channels
    // unread; answers and new sessions are not held up.
    const Clock::duration paceWait = requests.pace.Wait(Clock::now());
    const bool serving = paceWait == Clock::duration::zero();
    waits.assign({{kControl, POLLIN, 0}, {raw, POLLIN, 0}});
    if (serving)
      for (const Session& session : sessions) waits.push_back({session.requests.Get(), POLLIN, 0});
    const int ready = poll(waits.data(), waits.size(), serving ? kParentCheckMs : WaitMs(paceWait));
    if (getppid() != program) _exit(kExitDone);
    if (ready < 0) {
      if (errno == EINTR) continue;
      _exit(kExitCannotServe);
    }

    // One request per session and round, as long as the pace allows.
    if (serving && ready > 0 && !sessions.empty()) {
      for (std::size_t k = 0; k < sessions.size(); ++k) {
        const std::size_t i = (firstTurn + k) % sessions.size();
        if (!waits[2 + i].revents) continue;
        if (requests.pace.Wait(Clock::now()) > Clock::duration::zero()) break;
        Serve(sessions[i], raw, identifier, requests);
      }
      firstTurn = (firstTurn + 1) % sessions.size();
    }
    if (waits[1].revents) Forward(raw, requests.sent, sessions);
    std::erase_if(sessions, [](const Session& session) { return !session.requests; });
    if (waits[0].revents && !OpenSession(sessions)) _exit(kExitDone);
  }
}

}  // namespace

int main() {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  signal(SIGPIPE, SIG_IGN);
  CloseFrom(kControl + 1);
  KeepStandardDescriptorsOpen();
  if (!IsSeqpacketPair(kControl)) return kExitNotStartedByKelvano;
  const pid_t program = ProgramOnControlChannel();
  if (program == 0) {
    Greet(EPERM, 0);
    return kExitNotStartedByKelvano;
  }
  const auto identifier = static_cast<std::uint16_t>(program & 0xFFFF);

  Descriptor raw;
  int error = OpenRawSocket(raw);
  // Whether or not the socket could be had, nothing else stays.
  if (const int given = GiveUpPrivileges(); error == 0) error = given;
  // From here on the filter holds: _exit, without the C library's exit
  // handlers and whatever calls they might make.
  if (!Greet(error, identifier) || error != 0) _exit(kExitCannotServe);
  ServeUntilTheProgramEnds(raw.Get(), program, identifier);
}
