#include "raw_socket_access.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The conversation over the socket pair, one datagram each way: the request
// is the protocol asked for; the answer is 0 with the socket attached, or
// the errno of the broker's failed socket() call.
using BrokerRequest = int;
using BrokerAnswer = int;

// The broker answers at once; this only keeps a stopped broker from
// stopping a probe for good.
constexpr int kBrokerAnswerSeconds = 5;

struct Broker {
  std::mutex mutex;  // one request and its answer at a time
  int channel = -1;
  pid_t pid = 0;
};
constinit Broker gBroker;

// --- capabilities, through the raw system calls --------------------------

struct Capabilities {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};

  bool Read() { return syscall(SYS_capget, &header, sets) == 0; }
  bool Write() { return syscall(SYS_capset, &header, sets) == 0; }
  bool Permits(int capability) const {
    return (sets[CAP_TO_INDEX(capability)].permitted & CAP_TO_MASK(capability)) != 0;
  }
};

bool HoldsPermittedNetRaw() {
  Capabilities caps;
  return caps.Read() && caps.Permits(CAP_NET_RAW);
}

// Permitted, effective and inheritable all empty. Only ever lowering them,
// this cannot be refused; should it be anyway, going on with the
// capability is the one thing this unit exists to prevent.
void DropAllCapabilities() {
  Capabilities none;
  if (none.Write()) return;
  static const char kWhy[] = "kelvano: cannot drop capabilities\n";
  (void)!write(STDERR_FILENO, kWhy, sizeof kWhy - 1);
  std::abort();
}

// CAP_NET_RAW permitted and effective, nothing else.
bool KeepOnlyNetRaw() {
  Capabilities caps;
  caps.sets[CAP_TO_INDEX(CAP_NET_RAW)].permitted = CAP_TO_MASK(CAP_NET_RAW);
  caps.sets[CAP_TO_INDEX(CAP_NET_RAW)].effective = CAP_TO_MASK(CAP_NET_RAW);
  return caps.Write();
}

// --- the broker process ---------------------------------------------------

// A process started with a standard descriptor closed would get a socket
// end as its stdout or stderr, and later output would land in the broker.
int AboveStandardDescriptors(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

void CloseRange(unsigned first, unsigned last) {
  if (first > last) return;
#ifdef SYS_close_range
  if (syscall(SYS_close_range, first, last, 0) == 0) return;
#endif
  // Kernels before 5.9.
  const long limit = sysconf(_SC_OPEN_MAX);
  for (long fd = first; fd <= static_cast<long>(last) && fd < limit; ++fd) close(static_cast<int>(fd));
}

// The broker holds no end of the caller's pipes (stdin, stdout): a caller
// that reads our output to its end must not wait for the broker. Stderr
// stays for anything the C library may have to say.
void KeepOnlyStderrAnd(int channel) {
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
  } else {
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
  }
  CloseRange(STDERR_FILENO + 1, static_cast<unsigned>(channel) - 1);
  CloseRange(static_cast<unsigned>(channel) + 1, ~0U);
}

bool SendAnswer(int channel, BrokerAnswer answer, int fd) {
  iovec part{&answer, sizeof answer};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof fd);
    std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
  }
  return sendmsg(channel, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof answer);
}

// The broker's whole life. It runs in a fresh fork of a program that has
// not started anything yet, and leaves only through _exit: it must never
// return into the caller's main().
[[noreturn]] void ServeAsBroker(int channel, pid_t program) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != program) _exit(0);  // the program ended before the line above
  if (!KeepOnlyNetRaw()) _exit(1);
  KeepOnlyStderrAnd(channel);

  for (;;) {
    BrokerRequest protocol = 0;
    // MSG_TRUNC: the length of the request as sent, so a longer one is seen.
    const ssize_t n = recv(channel, &protocol, sizeof protocol, MSG_TRUNC);
    if (n == 0) _exit(0);  // the program closed its end: it has ended
    if (n < 0) {
      if (errno == EINTR) continue;
      _exit(1);
    }
    int fd = -1;
    BrokerAnswer answer = EPERM;  // anything but a raw ICMP socket is refused
    if (n == sizeof protocol && protocol == IPPROTO_ICMP) {
      fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
      answer = fd >= 0 ? 0 : errno;
    }
    const bool sent = SendAnswer(channel, answer, fd);
    if (fd >= 0) close(fd);
    if (!sent) _exit(1);
  }
}

// --- asking the broker (gBroker.mutex held) -------------------------------

enum class Reply { Socket, Refused, Gone };

Reply AskBroker(int channel, int protocol, int& fd, int& error) {
  fd = -1;
  const BrokerRequest request = protocol;
  if (send(channel, &request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request))
    return Reply::Gone;

  BrokerAnswer answer = 0;
  iovec part{&answer, sizeof answer};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n;
  do n = recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
  while (n < 0 && errno == EINTR);
  // Nothing (the broker ended), a timeout or a malformed answer.
  if (n != static_cast<ssize_t>(sizeof answer)) return Reply::Gone;

  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof fd))
      std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
  if (answer == 0) return fd >= 0 ? Reply::Socket : Reply::Gone;
  if (fd >= 0) close(fd);
  fd = -1;
  error = answer;
  return Reply::Refused;
}

// After a broker that does not answer: no more requests, and no zombie.
void ForgetBroker() {
  close(gBroker.channel);
  gBroker.channel = -1;
  // Still our unwaited child, so the id cannot belong to anybody else yet.
  if (waitpid(gBroker.pid, nullptr, WNOHANG) == 0) {
    kill(gBroker.pid, SIGKILL);
    waitpid(gBroker.pid, nullptr, 0);
  }
  gBroker.pid = 0;
}

}  // namespace

void ConfineRawSocketCapability() {
  if (getuid() == 0 || geteuid() == 0 || !HoldsPermittedNetRaw()) return;

  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) == 0) {
    const int ours = AboveStandardDescriptors(ends[0]);
    const int theirs = AboveStandardDescriptors(ends[1]);
    const pid_t program = getpid();
    const pid_t pid = ours >= 0 && theirs >= 0 ? fork() : -1;
    if (pid == 0) {
      close(ours);
      ServeAsBroker(theirs, program);
    }
    if (theirs >= 0) close(theirs);
    if (pid > 0) {
      const timeval wait{kBrokerAnswerSeconds, 0};
      setsockopt(ours, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      setsockopt(ours, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
      gBroker.channel = ours;
      gBroker.pid = pid;
    } else if (ours >= 0) {
      close(ours);
    }
  }
  // With or without a broker: without one, the program pings through the
  // datagram socket, which is still better than keeping the capability.
  DropAllCapabilities();
}

int OpenRawSocket(int protocol) {
  int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, protocol);
  if (fd >= 0 || (errno != EPERM && errno != EACCES) || protocol != IPPROTO_ICMP) return fd;
  const int refused = errno;

  std::lock_guard lock(gBroker.mutex);
  if (gBroker.channel < 0) {
    errno = refused;
    return -1;
  }
  int error = 0;
  switch (AskBroker(gBroker.channel, protocol, fd, error)) {
    case Reply::Socket:
      return fd;
    case Reply::Refused:
      errno = error;
      return -1;
    case Reply::Gone:
      break;
  }
  ForgetBroker();
  errno = refused;
  return -1;
}

int RawSocketBrokerPid() {
  std::lock_guard lock(gBroker.mutex);
  return gBroker.pid;
}
