// SPDX-License-Identifier: GPL-3.0-or-later
// `listen`: every wake request that reaches this machine, one line each,
// until --count packets have come, --duration has passed, or SIGINT
// (Ctrl+C), SIGTERM or SIGHUP ends it.
#include "cli/cli_commands.h"

#include "cli/output/listen_report.h"
#include "cli/texts/message_texts.h"
#include "net/base/descriptor.h"
#include "net/wake/wake_listener.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <ostream>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kUnprivilegedPortSysctl = "net.ipv4.ip_unprivileged_port_start";
constexpr const char* kUnprivilegedPortFile = "/proc/sys/net/ipv4/ip_unprivileged_port_start";

// The ending signals, taken as a readable descriptor while listen runs: the
// wait watches it beside the sockets, and the command ends the way it
// always does, output flushed and with its own exit status.
class StopSignals {
public:
  StopSignals() {
    sigemptyset(&set_);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, signal);
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    fd_.Reset(signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK));
  }
  ~StopSignals() {
    if (fd_) {
      Received();  // taken here, so that unblocking does not deliver it after all
      fd_.Reset();
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  int Fd() const { return fd_.Get(); }

  bool Received() {
    bool any = false;
    signalfd_siginfo info;
    while (fd_ && read(fd_.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) any = true;
    return any;
  }

private:
  sigset_t set_{};
  sigset_t previous_{};
  Descriptor fd_;
};

std::optional<int> UnprivilegedPortStart() {
  std::ifstream in(kUnprivilegedPortFile);
  int start = 0;
  if (in >> start) return start;
  return std::nullopt;
}

// "UDP port 9", "UDP ports 7, 9 and 80".
std::string PortList(const std::vector<std::uint16_t>& ports) {
  std::vector<std::string> numbers;
  for (auto port : ports) numbers.push_back(std::to_string(port));
  return Text(numbers.size() == 1 ? Msg::UdpPort : Msg::UdpPorts, {JoinedList(numbers, Msg::And)});
}

// What kept ports from listening, each said once. The ports that need root
// share one piece of advice: the lowest of them is the setting that
// allows them all.
void ReportBindProblems(const WakeListener& listener, std::ostream& err) {
  std::vector<std::uint16_t> refused;
  for (const auto& port : listener.Ports()) {
    if (port.error == 0) continue;
    if (port.error == EACCES || port.error == EPERM)
      refused.push_back(port.number);
    else if (port.error == EADDRINUSE)
      cli::Complain(err, Text(Msg::PortInUse, {PortList({port.number})}));
    else
      cli::Complain(err, PortList({port.number}), ReasonOfErrno(port.error).message);
  }
  if (refused.empty()) return;
  const auto lowest = *std::min_element(refused.begin(), refused.end());
  const auto start = UnprivilegedPortStart();
  cli::Complain(err, Text(Msg::PortsNotAllowed, {PortList(refused), start ? std::to_string(*start) : "1024",
                                                 kUnprivilegedPortSysctl, std::to_string(lowest)}));
}

std::vector<std::uint16_t> ListeningPorts(const WakeListener& listener) {
  std::vector<std::uint16_t> ports;
  for (const auto& port : listener.Ports())
    if (port.error == 0) ports.push_back(port.number);
  return ports;
}

}  // namespace

int RunListen(const CliOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<std::uint16_t> ports;
  for (int port : options.listenPorts) ports.push_back(static_cast<std::uint16_t>(port));
  if (ports.empty())
    for (int port : kDefaultListenPorts) ports.push_back(static_cast<std::uint16_t>(port));

  StopSignals stop;  // before the sockets: a Ctrl+C from now on ends listen cleanly
  WakeListener listener(ports, true);
  ReportBindProblems(listener, err);
  if (!listener.ListensAnywhere()) {
    cli::Complain(err, Text(Msg::NothingToListenOn));
    return kExitSomeFailed;
  }
  if (!options.quiet) {
    const std::string listening = PortList(ListeningPorts(listener));
    cli::Complain(err, Text(listener.WatchingEthernet() ? Msg::ListeningWithFrames : Msg::ListeningWithoutFrames,
                            {listening}));
  }
  err.flush();

  std::optional<SteadyClock::time_point> deadline;
  if (options.listenSeconds) deadline = SteadyClock::now() + std::chrono::seconds(*options.listenSeconds);
  int heard = 0;
  const auto countReached = [&] { return options.listenCount && heard >= *options.listenCount; };
  while (!countReached()) {
    int timeoutMs = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - SteadyClock::now()).count();
      if (left <= 0) break;
      timeoutMs = static_cast<int>(left);
    }
    for (const HeardWake& wake : listener.Wait(timeoutMs, stop.Fd())) {
      if (!options.quiet) out << (options.json ? HeardWakeJson(wake) : HeardWakeText(wake));
      ++heard;
      if (countReached()) break;
    }
    out.flush();
    // Nobody gets the report any more (a full disk, a closed pipe with
    // SIGPIPE ignored): listening on would only swallow packets. RunCli
    // names the failure.
    if (!out) break;
    if (stop.Received()) break;
  }
  return options.listenCount && !countReached() ? kExitSomeFailed : kExitSuccess;
}
