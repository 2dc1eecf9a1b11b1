// SPDX-License-Identifier: GPL-3.0-or-later
// The system calls kelvano-ping-helper keeps once its raw socket is open.
// Each case runs in a child process of its own: it makes what it needs
// (sockets, a page, the control channel as descriptor 3), sets the filter as
// the helper does, makes one call and ends with that call's errno (0 when
// it worked). A refused call must end with EPERM under the filter; the same
// call without the filter shows that the refusal is the filter's (where the
// machine refuses it anyway, io_uring for one, the case says so). Datagrams
// go to a socket of the child's own on 127.0.0.1.

#include "net/icmp/ping_helper_protocol.h"
#include "pinghelper/ping_helper_filter.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <string>

namespace {

// Runs a table of system calls, each in a forked child, and compares how the child ended with the
// verdict of its row. RunInChild has the child call Prepare, set the filter, make the call and
// hand its errno to the parent as exit status. Prepare has to come before the filter, because the
// filter refuses the socket and dup2 calls it makes. The loop at the end judges the outcome and
// repeats the refused calls without the filter.
constexpr int kControl = kPingHelperControlDescriptor;
// Must not equal an errno that a call could report, and must fit the 8 bits of an exit status.
// Linux errno values stay below 200.
constexpr int kFilterNotSet = 200;

// What a case may use, made before the filter.
struct Prepared {
  int udp = -1;            // an IPv4 datagram socket, like the raw one
  int unixEnd = -1;        // one end of a session's channel
  sockaddr_in receiver{};  // a datagram socket of the child's own on 127.0.0.1
  void* page = nullptr;    // one readable and writable page
};

Prepared Prepare() {
  Prepared p;
  int control[2], session[2];
  socketpair(AF_UNIX, SOCK_SEQPACKET, 0, control);
  // Done before the other descriptors are made, so that putting the channel on kControl cannot
  // close one of them. If control[0] already has that number, dup2 changes nothing.
  dup2(control[0], kControl);
  socketpair(AF_UNIX, SOCK_SEQPACKET, 0, session);
  // The peer, session[1], stays open until the child exits. A send therefore finds a partner, and
  // a recv finds an empty channel rather than a closed one.
  p.unixEnd = session[0];
  p.udp = socket(AF_INET, SOCK_DGRAM, 0);
  const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
  p.receiver.sin_family = AF_INET;
  p.receiver.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, so the kernel picks a free one, and getsockname writes it back into
  // p.receiver as the address to send to. The socket is left open for the child's lifetime.
  bind(receiver, reinterpret_cast<sockaddr*>(&p.receiver), sizeof p.receiver);
  socklen_t length = sizeof p.receiver;
  getsockname(receiver, reinterpret_cast<sockaddr*>(&p.receiver), &length);
  p.page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p;
}

const sockaddr* To(const Prepared& p) { return reinterpret_cast<const sockaddr*>(&p.receiver); }

// sendmsg of one byte to the receiver, with `control` as its control data.
long SendMessage(int fd, const Prepared& p, void* control, std::size_t controlLength) {
  char byte = 'k';
  iovec part{&byte, 1};
  msghdr message{};
  // The field is not const because recvmsg fills it in; sendmsg only reads it, which is why the
  // const can be cast away.
  message.msg_name = const_cast<sockaddr*>(To(p));
  message.msg_namelen = sizeof p.receiver;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = controlLength;
  return sendmsg(fd, &message, MSG_DONTWAIT);
}

// A per-packet time-to-live, as a plugin would set one.
long SendWithTtl(int fd, const Prepared& p) {
  // A cmsghdr is written straight into this buffer, hence the alignment. CMSG_SPACE counts the
  // padding after the data and CMSG_LEN does not: with a 16-byte header and a 4-byte int, that is
  // 24 against 20.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
  // Serves only to let CMSG_FIRSTHDR find its place in the buffer; SendMessage builds the message
  // that is really sent.
  msghdr message{};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* ttl = CMSG_FIRSTHDR(&message);
  ttl->cmsg_level = IPPROTO_IP;
  ttl->cmsg_type = IP_TTL;
  ttl->cmsg_len = CMSG_LEN(sizeof(int));
  const int value = 1;
  std::memcpy(CMSG_DATA(ttl), &value, sizeof value);
  return SendMessage(fd, p, control, sizeof control);
}

// Passing a descriptor on the control channel, as a new session does.
long PassDescriptor(const Prepared& p) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
  msghdr message{};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(rights), &p.unixEnd, sizeof(int));
  char byte = 'k';
  iovec part{&byte, 1};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // MSG_NOSIGNAL turns a closed peer into EPIPE. A SIGPIPE would end the child before it could
  // report an errno.
  return sendmsg(kControl, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
}

// Allowed means the child exits with 0, Refused that it exits with EPERM, and Killed that SIGSYS
// ends it before it can report anything.
enum class Verdict { Allowed, Refused, Killed };

struct FilterCase {
  const char* name;
  Verdict verdict;
  // Must follow the convention of the C library: a negative result with errno set is a failure,
  // anything else counts as having worked.
  std::function<long(const Prepared&)> call;
};

struct Outcome {
  bool exited = false;
  int code = 0;    // the call's errno when exited
  int signal = 0;  // the signal that ended the child otherwise
};

// The filter stays on a process until it ends, so it is set in a child and the test process
// remains unrestricted for the next case.
Outcome RunInChild(const FilterCase& c, bool filtered) {
  const pid_t child = fork();
  if (child == 0) {
    const Prepared p = Prepare();
    // Without privileges the kernel accepts a filter only after no_new_privs is set, so the prctl
    // comes first. When `filtered` is false, the short circuit skips both steps.
    if (filtered && (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !RestrictToServingCalls(kControl)))
      _exit(kFilterNotSet);
    // Clears what Prepare may have left behind, so that only the tested call can set it.
    errno = 0;
    const long result = c.call(p);
    // _exit skips the exit handlers and does not flush output buffers copied from the parent,
    // which would print their text twice. The filter has to let this exit through as well, or no
    // filtered case could report its errno.
    _exit(result < 0 ? errno : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) return {true, WEXITSTATUS(status), 0};
  return {false, 0, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

std::string Describe(const Outcome& outcome) {
  if (!outcome.exited) return "killed by signal " + std::to_string(outcome.signal);
  // Has to come before the errno lookup: 200 is no errno, and strerrorname_np returns a null
  // pointer for such a number, from which no string can be made.
  if (outcome.code == kFilterNotSet) return "the filter could not be set";
  return outcome.code == 0 ? std::string("worked") : std::string(strerrorname_np(outcome.code));
}

TEST(PingHelperFilter, KeepsOnlyTheCallsServingTakes) {
#if !(defined(__x86_64__) || defined(__aarch64__))
  // Returns from the test, so the table below is still compiled on other architectures but not
  // run.
  GTEST_SKIP() << "the helper sets no filter on this architecture";
#endif
  // Rows do not depend on one another. Each gets fresh resources in its own process, so a row may
  // close, shut down or unmap what Prepare made.
  const FilterCase cases[] = {
      // What serving the program takes.
      {"poll", Verdict::Allowed,
       [](const Prepared& p) {
         // With a timeout of 0 and nothing to read, poll returns 0 at once, which counts as having
         // worked.
         pollfd wait{p.unixEnd, POLLIN, 0};
         return long{poll(&wait, 1, 0)};
       }},
      {"getppid", Verdict::Allowed, [](const Prepared&) { return long{getppid()}; }},
      {"clock_gettime", Verdict::Allowed,
       [](const Prepared&) { timespec t; return syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &t); }},
      {"recv on a channel", Verdict::Allowed,
       [](const Prepared& p) {
         char b;
         const ssize_t n = recv(p.unixEnd, &b, 1, MSG_DONTWAIT | MSG_TRUNC);
         // The channel is empty, so EAGAIN proves that the call got past the filter and is turned
         // into success. An EPERM still goes through as a failure.
         return n < 0 && errno == EAGAIN ? 0L : long{n};
       }},
      {"send on a channel", Verdict::Allowed,
       [](const Prepared& p) { return long{send(p.unixEnd, "k", 1, MSG_DONTWAIT | MSG_NOSIGNAL)}; }},
      {"sendto, as the echo request leaves", Verdict::Allowed,
       [](const Prepared& p) { return long{sendto(p.udp, "k", 1, 0, To(p), sizeof p.receiver)}; }},
      {"sendmsg on the control channel", Verdict::Allowed, [](const Prepared& p) { return PassDescriptor(p); }},
      {"socketpair AF_UNIX", Verdict::Allowed,
       [](const Prepared&) { int s[2]; return long{socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, s)}; }},
      {"shutdown", Verdict::Allowed, [](const Prepared& p) { return long{shutdown(p.unixEnd, SHUT_RD)}; }},
      {"close", Verdict::Allowed, [](const Prepared& p) { return long{close(p.unixEnd)}; }},
      {"mmap, readable and writable", Verdict::Allowed,
       [](const Prepared&) {
         void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         // mmap reports failure as MAP_FAILED and not as a negative number of its own, so it is
         // translated here; errno stays as mmap left it.
         return page == MAP_FAILED ? -1L : 0L;
       }},
      {"munmap", Verdict::Allowed, [](const Prepared& p) { return long{munmap(p.page, 4096)}; }},
      {"write to standard error", Verdict::Allowed, [](const Prepared&) { return long{write(STDERR_FILENO, "", 0)}; }},

      // Socket options, and control data with a datagram.
      {"setsockopt IP_TTL", Verdict::Refused,
       [](const Prepared& p) {
         // A valid value, so the call works without the filter and an EPERM can be put down to the
         // filter.
         const int ttl = 1;
         return long{setsockopt(p.udp, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl)};
       }},
      {"setsockopt SO_BROADCAST", Verdict::Refused,
       [](const Prepared& p) {
         const int on = 1;
         return long{setsockopt(p.udp, SOL_SOCKET, SO_BROADCAST, &on, sizeof on)};
       }},
      {"getsockopt", Verdict::Refused,
       [](const Prepared& p) {
         int type;
         socklen_t length = sizeof type;
         return long{getsockopt(p.udp, SOL_SOCKET, SO_TYPE, &type, &length)};
       }},
      {"sendmsg with a per-packet TTL", Verdict::Refused, [](const Prepared& p) { return SendWithTtl(p.udp, p); }},
      {"sendmsg without control data", Verdict::Refused,
       [](const Prepared& p) { return SendMessage(p.udp, p, nullptr, 0); }},
      {"sendmmsg", Verdict::Refused,
       [](const Prepared& p) { mmsghdr m{}; return long{sendmmsg(p.udp, &m, 1, MSG_DONTWAIT)}; }},
      {"sendto with MSG_DONTROUTE", Verdict::Refused,
       [](const Prepared& p) { return long{sendto(p.udp, "k", 1, MSG_DONTROUTE, To(p), sizeof p.receiver)}; }},
      {"bind", Verdict::Refused,
       [](const Prepared& p) {
         sockaddr_in any{};
         any.sin_family = AF_INET;
         any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
         return long{bind(p.udp, reinterpret_cast<sockaddr*>(&any), sizeof any)};
       }},
      {"connect", Verdict::Refused, [](const Prepared& p) { return long{connect(p.udp, To(p), sizeof p.receiver)}; }},

      // Anything new: sockets, descriptors, files, programs, processes.
      {"socket", Verdict::Refused, [](const Prepared&) { return long{socket(AF_INET, SOCK_DGRAM, 0)}; }},
      {"socketpair AF_INET", Verdict::Refused,
       [](const Prepared&) { int s[2]; return long{socketpair(AF_INET, SOCK_DGRAM, 0, s)}; }},
      {"recvmsg, which could take descriptors in", Verdict::Refused,
       [](const Prepared& p) {
         char b;
         iovec part{&b, 1};
         msghdr m{};
         m.msg_iov = &part;
         m.msg_iovlen = 1;
         // Without the filter the empty channel gives EAGAIN here, which the comparison run can
         // tell from EPERM.
         return long{recvmsg(p.unixEnd, &m, MSG_DONTWAIT)};
       }},
      {"dup", Verdict::Refused, [](const Prepared& p) { return long{dup(p.udp)}; }},
      {"dup2 onto the control channel", Verdict::Refused,
       [](const Prepared& p) { return long{dup2(p.udp, kControl)}; }},
      {"fcntl", Verdict::Refused, [](const Prepared& p) { return long{fcntl(p.udp, F_GETFL)}; }},
      {"ioctl", Verdict::Refused, [](const Prepared& p) { int n; return long{ioctl(p.udp, FIONREAD, &n)}; }},
      {"open", Verdict::Refused, [](const Prepared&) { return long{open("/dev/null", O_RDONLY)}; }},
      {"execve", Verdict::Refused,
       [](const Prepared&) {
         char* argv[] = {const_cast<char*>("true"), nullptr};
         // argv + 1 points at the closing null pointer and so serves as an empty environment. If
         // the call goes through, the child becomes that program and its exit status is what the
         // parent reads, so a success shows as 0.
         return long{execve("/bin/true", argv, argv + 1)};
       }},
      {"fork", Verdict::Refused,
       [](const Prepared&) {
         const pid_t pid = fork();
         // Where fork is let through, the new process leaves at once. The child itself returns a
         // positive pid, which counts as having worked.
         if (pid == 0) _exit(0);
         return long{pid};
       }},
      {"kill", Verdict::Refused, [](const Prepared&) { return long{kill(getppid(), 0)}; }},
      {"prctl making it dumpable again", Verdict::Refused,
       [](const Prepared&) { return long{prctl(PR_SET_DUMPABLE, 1, 0, 0, 0)}; }},
      {"io_uring_setup", Verdict::Refused,
       [](const Prepared&) { char params[120]{}; return syscall(SYS_io_uring_setup, 1, params); }},
      {"write to standard output", Verdict::Refused, [](const Prepared&) { return long{write(STDOUT_FILENO, "", 0)}; }},

      // Executable memory.
      {"mmap, executable", Verdict::Refused,
       [](const Prepared&) {
         return mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED ? -1L : 0L;
       }},
      {"mprotect, executable", Verdict::Refused,
       [](const Prepared& p) { return long{mprotect(p.page, 4096, PROT_READ | PROT_EXEC)}; }},

#if defined(__x86_64__)
      // The x32 number of an allowed call.
      {"getppid as an x32 call", Verdict::Killed,
       [](const Prepared&) { return syscall(__X32_SYSCALL_BIT | SYS_getppid); }},
#endif
  };

  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome filtered = RunInChild(c, true);
    switch (c.verdict) {
      case Verdict::Allowed:
        EXPECT_TRUE(filtered.exited && filtered.code == 0) << Describe(filtered);
        break;
      case Verdict::Refused: {
        EXPECT_TRUE(filtered.exited && filtered.code == EPERM) << Describe(filtered);
        const Outcome free = RunInChild(c, false);
        // Any other ending, be it success or a different errno, shows that EPERM came from the
        // filter. The same EPERM here does not fail the test; it only prints a note that this
        // machine cannot tell the two apart.
        if (free.exited && free.code == EPERM)
          std::cout << "note: \"" << c.name << "\" is refused here without the filter too\n";
        break;
      }
      case Verdict::Killed:
        // A call that seccomp kills never returns, so there is no exit status to compare, only the
        // signal. The x32 row ends here because its number is that of getppid with one more bit
        // set, although plain getppid is allowed.
        EXPECT_FALSE(filtered.exited) << Describe(filtered);
        EXPECT_EQ(filtered.signal, SIGSYS) << Describe(filtered);
        break;
    }
  }
}

}  // namespace
