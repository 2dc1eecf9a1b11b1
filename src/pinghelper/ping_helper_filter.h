// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system calls kelvano-ping-helper keeps once its raw socket is open: a
// seccomp filter that allows what serving the program takes and refuses
// everything else with EPERM. Should code ever take the helper over, it
// still holds nothing but a raw ICMP socket it can send plain datagrams on.
//
// Allowed:
// - waiting and the clock: poll, ppoll, clock_gettime, gettimeofday,
//   getppid (is the program still there?);
// - the channels: recvfrom (recv), sendto (send) with no flags but
//   MSG_DONTWAIT and MSG_NOSIGNAL, sendmsg on the control channel
//   (descriptor 3) alone, to pass a session's channels, socketpair for
//   AF_UNIX only, shutdown, close;
// - memory: brk, mmap and mprotect without PROT_EXEC, munmap, mremap,
//   madvise;
// - writing to standard error (descriptor 2) alone, for a sanitizer's
//   report; ending: exit, exit_group; signals: rt_sigreturn,
//   restart_syscall.
// Refused, among the rest: socket options (setsockopt, getsockopt),
// sendmsg and sendmmsg on any other descriptor (so no per-packet TTL, TOS or
// IP options), bind, connect, new sockets other than AF_UNIX pairs,
// recvmsg (no descriptors passed in), dup and fcntl, ioctl, io_uring, open,
// exec, fork and clone, ptrace, kill, and executable memory. An x32 or
// foreign-architecture call ends the process.
//
// The filter applies to the calling thread and anything it might start, and
// cannot be lifted. It needs no_new_privs (or CAP_SYS_ADMIN).

#include <cerrno>

// Sets the filter; false with errno set when the kernel refused it. On an
// architecture this filter does not know, it sets none and returns true.
bool RestrictToServingCalls(int controlDescriptor);
