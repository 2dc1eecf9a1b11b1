// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/icmp/ping_helper_client.h"

#include "net/base/descriptor.h"
#include "net/base/errors.h"
#include "net/icmp/ping_helper_protocol.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

// Set by the build for this file (src/net/CMakeLists.txt); see the header
// for the rule they serve.
#ifndef KELVANO_PACKAGED_PING_HELPER
#define KELVANO_PACKAGED_PING_HELPER "/usr/libexec/kelvano/kelvano-ping-helper"
#endif

namespace {

// The helper answers at once; this only keeps a helper that is stopped or
// stuck from holding up a probe for long.
constexpr int kAnswerMs = 1000;

// The one helper of this process.
struct HelperProcess {
  std::mutex mutex;  // guards everything below
  Descriptor control;
  pid_t pid = 0;
  std::uint16_t identifier = 0;
  bool cannotStart = false;  // a start failed: not tried again
  std::string path;          // set by UsePingHelperAt, else PingHelperPath()
};

// Never destroyed: a worker thread may still be talking to the helper (or
// waiting for its greeting) while the process ends, and must not find the
// record gone under it.
HelperProcess& Helper() {
  static HelperProcess& helper = *new HelperProcess;
  return helper;
}

// Waits at most timeoutMs for `fd` to have something to read (or to end).
bool Readable(int fd, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait{fd, POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// One record of exactly the size and tag expected, within the time.
template <class Record>
bool ReadRecord(int fd, Record& record, PingHelperTag tag, int timeoutMs) {
  if (!Readable(fd, timeoutMs)) return false;
  ssize_t n;
  do n = recv(fd, &record, sizeof record, MSG_DONTWAIT | MSG_TRUNC);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof record) && record.tag == tag;
}

// A child that is ours and not yet reaped cannot have passed its id on, so
// it is safe to kill; one reaped already (or by somebody else) is left alone.
void EndChild(pid_t pid) {
  if (pid <= 0) return;
  if (waitpid(pid, nullptr, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

void ForgetLocked(HelperProcess& helper) {
  helper.control.Reset();
  EndChild(helper.pid);
  helper.pid = 0;
}

// Starts the helper and waits for its greeting.
bool StartLocked(HelperProcess& helper) {
  const std::string path = helper.path.empty() ? PingHelperPath() : helper.path;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
  Descriptor ours(ends[0]);
  Descriptor theirs(ends[1]);
  if (theirs.Get() == kPingHelperControlDescriptor) {
    // A dup2 onto itself would leave close-on-exec set.
    theirs.Reset(fcntl(theirs.Get(), F_DUPFD_CLOEXEC, kPingHelperControlDescriptor + 1));
  }

  pid_t pid = 0;
  int spawned = theirs ? 0 : EMFILE;
  if (spawned == 0) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Our standard input and output are none of its business (and a caller
    // reading our output to its end must not wait for the helper); its
    // standard error stays ours. Everything else is close-on-exec.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirs.Get(), kPingHelperControlDescriptor);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string name = kPingHelperName;
    char* argv[] = {name.data(), nullptr};
    char* environment[] = {nullptr};
    spawned = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    theirs.Reset();
  }
  if (spawned != 0) return false;

  // A helper that cannot work says why and ends; one that cannot run at all
  // closes the channel by ending. Either way the wait is short.
  PingHelperGreeting greeting;
  if (!ReadRecord(ours.Get(), greeting, PingHelperTag::Greeting, kAnswerMs) ||
      greeting.version != kPingHelperVersion || greeting.error != 0) {
    ours.Reset();
    EndChild(pid);
    return false;
  }
  helper.control = std::move(ours);
  helper.pid = pid;
  helper.identifier = greeting.identifier;
  return true;
}

enum class SessionReply { Opened, Refused, Broken };

SessionReply RequestSession(int control, Descriptor& requests, Descriptor& datagrams) {
  const PingHelperOpen open;
  if (send(control, &open, sizeof open, MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(sizeof open))
    return SessionReply::Broken;
  if (!Readable(control, kAnswerMs)) return SessionReply::Broken;

  PingHelperOpened reply;
  iovec part{&reply, sizeof reply};
  alignas(cmsghdr) char rights[CMSG_SPACE(2 * sizeof(int))];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = rights;
  message.msg_controllen = sizeof rights;
  ssize_t n;
  do n = recvmsg(control, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  while (n < 0 && errno == EINTR);

  Descriptor channels[2];
  std::size_t count = 0;
  for (cmsghdr* c = n >= 0 ? CMSG_FIRSTHDR(&message) : nullptr; c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t passed = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < passed; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof fd, sizeof fd);
      Descriptor passedFd(fd);
      if (count < 2) channels[count] = std::move(passedFd);
      ++count;
    }
  }
  const bool whole = n == static_cast<ssize_t>(sizeof reply) && reply.tag == PingHelperTag::Opened &&
                     !(message.msg_flags & MSG_CTRUNC);
  if (whole && reply.error == 0 && count == 2) {
    requests = std::move(channels[0]);
    datagrams = std::move(channels[1]);
    return SessionReply::Opened;
  }
  return whole && reply.error != 0 ? SessionReply::Refused : SessionReply::Broken;
}

// After a helper that stopped answering: no more requests to it.
void ForgetHelper(pid_t pid) {
  HelperProcess& helper = Helper();
  std::lock_guard lock(helper.mutex);
  if (helper.pid == pid) ForgetLocked(helper);
}

std::string Canonical(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? std::string(resolved) : std::string(path);
}

}  // namespace

std::unique_ptr<PingHelperSession> PingHelperSession::Open() {
  std::unique_ptr<PingHelperSession> session(new PingHelperSession);
  if (!session->Reopen()) return nullptr;
  return session;
}

PingHelperSession::~PingHelperSession() { Drop(); }

void PingHelperSession::Drop() {
  requests_.Reset();
  datagrams_.Reset();
}

bool PingHelperSession::Reopen() {
  Drop();
  HelperProcess& helper = Helper();
  std::lock_guard lock(helper.mutex);
  // A helper that worked and has died since is replaced once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!helper.control) {
      if (helper.cannotStart) return false;
      if (!StartLocked(helper)) {
        helper.cannotStart = true;
        return false;
      }
    }
    switch (RequestSession(helper.control.Get(), requests_, datagrams_)) {
      case SessionReply::Opened:
        identifier_ = helper.identifier;
        helper_ = helper.pid;
        return true;
      case SessionReply::Refused:
        return false;
      case SessionReply::Broken:
        ForgetLocked(helper);
        break;
    }
  }
  return false;
}

ssize_t PingHelperSession::SendTo(std::span<const std::uint8_t> message, const IPv4Bytes& destination) {
  if (message.size() > kPingHelperMaxEchoMessage) {
    errno = EMSGSIZE;
    return -1;
  }
  PingHelperRequest request;
  std::copy(destination.begin(), destination.end(), request.destination);
  request.length = static_cast<std::uint16_t>(message.size());
  std::ranges::copy(message, request.message);

  bool delivered = false;
  for (int attempt = 0; attempt < 2 && !delivered; ++attempt) {
    if (!requests_ && !Reopen()) break;
    delivered = send(requests_.Get(), &request, sizeof request, MSG_NOSIGNAL | MSG_DONTWAIT) ==
                static_cast<ssize_t>(sizeof request);
    if (!delivered) Drop();  // the helper has gone since the last send
  }
  if (!delivered) throw KelvanoError(Fault::NoSocket);

  PingHelperResult result;
  if (!ReadRecord(requests_.Get(), result, PingHelperTag::Result, kAnswerMs)) {
    // Gone, or stuck: either way it is of no more use.
    ForgetHelper(helper_);
    Drop();
    throw KelvanoError(Fault::NoSocket);
  }
  if (result.error != 0) {
    errno = result.error;
    return -1;
  }
  return static_cast<ssize_t>(std::min<std::uint32_t>(result.sent, static_cast<std::uint32_t>(message.size())));
}

ssize_t PingHelperSession::Receive(std::span<std::uint8_t> buffer) {
  if (!datagrams_) return 0;
  const ssize_t n = recv(datagrams_.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
  if (n > 0) return n;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  Drop();  // the helper has ended
  throw KelvanoError(Fault::NoSocket);
}

std::string PingHelperPath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string exe = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
#if defined(KELVANO_BUILD_TREE) && defined(KELVANO_BUILT_PING_HELPER)
  if (!exe.empty() && exe.starts_with(Canonical(KELVANO_BUILD_TREE) + "/")) return KELVANO_BUILT_PING_HELPER;
#endif
#if defined(KELVANO_INSTALL_BINDIR) && defined(KELVANO_INSTALLED_PING_HELPER)
  if (!exe.empty() && exe.substr(0, exe.rfind('/')) == Canonical(KELVANO_INSTALL_BINDIR))
    return KELVANO_INSTALLED_PING_HELPER;
#endif
  return KELVANO_PACKAGED_PING_HELPER;
}

void UsePingHelperAt(const std::string& path) {
  HelperProcess& helper = Helper();
  std::lock_guard lock(helper.mutex);
  helper.path = path;
}

pid_t PingHelperPid() {
  HelperProcess& helper = Helper();
  std::lock_guard lock(helper.mutex);
  return helper.pid;
}
