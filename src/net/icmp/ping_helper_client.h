// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's side of kelvano-ping-helper: echo requests through a small
// separate program that alone holds CAP_NET_RAW (src/pinghelper), for users
// who may open neither a raw ICMP socket nor the unprivileged ICMP datagram
// socket. The helper works the way the kernel's ping socket does: it sends
// only echo requests, with its own identifier, to the one address asked for,
// and passes back only what answers such requests (ping_helper_protocol.h).
//
// One helper serves the whole process. It is started at the first session
// that needs it, and ends with the process (its control channel closes). A
// helper that cannot start (missing, not executable, no capability, no
// greeting within a second) is not tried again in this process; one that
// worked and then died or stopped answering is killed and started once more
// at the next session or send. No exchange waits longer than a second.
//
// Where the helper is comes from where this program's own executable is
// (/proc/self/exe), never from PATH or the environment, so nobody can slip
// another program in its place:
// - a program inside the build folder it was built in uses the helper built
//   there;
// - a program in the bin folder of the prefix the build was configured for
//   (cmake --install) uses <prefix>/libexec/kelvano/kelvano-ping-helper;
// - any other, such as the Debian package's /usr/bin/kelvano, uses the
//   package's /usr/libexec/kelvano/kelvano-ping-helper.

#include "net/base/descriptor.h"
#include "net/names/host_to_address.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class PingHelperSession {
public:
  // A session with this process's helper, starting it first when there is
  // none. Null when no helper can be had.
  static std::unique_ptr<PingHelperSession> Open();

  ~PingHelperSession();  // closes both channels
  PingHelperSession(const PingHelperSession&) = delete;
  PingHelperSession& operator=(const PingHelperSession&) = delete;

  // The identifier the helper writes into every request.
  std::uint16_t Identifier() const { return identifier_; }

  // One echo request to `destination`, as a send-to call would: the number of
  // bytes sent, or -1 with errno set (the helper's send error, EINVAL for a
  // message it refuses, EMSGSIZE for one longer than it takes). A helper that
  // has gone is replaced once; throws KelvanoError "Cannot allocate socket."
  // when none can be had or it does not answer.
  ssize_t SendTo(std::span<const std::uint8_t> message, const IPv4Bytes& destination);

  // What to wait on for datagrams: -1 once the helper is gone (a wait on it
  // then simply lasts its time).
  int DatagramChannel() const { return datagrams_.Get(); }

  // One forwarded IPv4 datagram into `buffer` (cut to its size): the number
  // of bytes, 0 when none is waiting. Throws "Cannot allocate socket." when
  // the helper has gone; the session then waits on nothing until the next send.
  ssize_t Receive(std::span<std::uint8_t> buffer);

private:
  PingHelperSession() = default;
  bool Reopen();
  void Drop();

  Descriptor requests_;
  Descriptor datagrams_;
  std::uint16_t identifier_ = 0;
  pid_t helper_ = 0;
};

// The helper this program starts, by the rule above.
std::string PingHelperPath();

// Test programs only: start the helper at `path` instead (a copy that
// carries the capability). The shipped programs never call it.
void UsePingHelperAt(const std::string& path);

// The helper's process id; 0 while there is none.
pid_t PingHelperPid();
