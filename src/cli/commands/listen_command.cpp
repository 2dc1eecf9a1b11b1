// `listen`: every wake request that reaches this machine, one line each,
// until --count packets have come, --duration has passed, or SIGINT
// (Ctrl+C), SIGTERM or SIGHUP ends it.
#include "cli_commands.h"

#include "descriptor.h"
#include "report_format.h"
#include "wake_listener.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <ostream>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kUnprivilegedPortSysctl = "net.ipv4.ip_unprivileged_port_start";
constexpr const char* kUnprivilegedPortFile = "/proc/sys/net/ipv4/ip_unprivileged_port_start";
constexpr const char* kNone = "-";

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

std::string BindProblem(const WakeListener::Port& port) {
  const std::string what = "UDP port " + std::to_string(port.number) + ": ";
  if (port.error == EACCES || port.error == EPERM) {
    const auto start = UnprivilegedPortStart();
    return what + "not allowed; ports below " + (start ? std::to_string(*start) : std::string("1024")) + " (" +
           kUnprivilegedPortSysctl + ") need root; to allow ports from " +
           std::to_string(port.number) + " up for every user: sudo sysctl -w " + kUnprivilegedPortSysctl + "=" +
           std::to_string(port.number);
  }
  if (port.error == EADDRINUSE) return what + "another program listens there already";
  return what + std::strerror(port.error);
}

std::string PortList(const WakeListener& listener) {
  std::vector<std::string> ports;
  for (const auto& port : listener.Ports())
    if (port.error == 0) ports.push_back(std::to_string(port.number));
  std::string text;
  for (std::size_t k = 0; k < ports.size(); ++k)
    text += (k == 0 ? "" : k + 1 == ports.size() ? " and " : ", ") + ports[k];
  return (ports.size() == 1 ? "UDP port " : "UDP ports ") + text;
}

// Local time to the millisecond: "2025-06-01 12:34:56.789".
std::string TimeText(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
  std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(ms));
  return text;
}

// time, how it came (udp/PORT or ether/INTERFACE), source address or MAC,
// source port, target MAC, SecureOn password; "-" for what is absent.
std::string HeardWakeText(const HeardWake& wake) {
  const bool udp = wake.via == HeardWake::Via::Udp;
  std::string line = TimeText(wake.time) + '\t';
  line += udp ? "udp/" + std::to_string(wake.localPort) : "ether/" + CellText(wake.interfaceName);
  line += '\t' + (wake.source.empty() ? std::string(kNone) : CellText(wake.source));
  line += '\t' + (udp ? std::to_string(wake.sourcePort) : std::string(kNone));
  line += '\t' + FormatMacDashes(wake.payload.target);
  line += '\t' + (wake.payload.password.empty() ? std::string(kNone) : HexBytesWithDashes(wake.payload.password));
  return line + '\n';
}

}  // namespace

int RunListen(const CliOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<std::uint16_t> ports;
  for (int port : options.listenPorts) ports.push_back(static_cast<std::uint16_t>(port));
  if (ports.empty())
    for (int port : kDefaultListenPorts) ports.push_back(static_cast<std::uint16_t>(port));

  StopSignals stop;  // before the sockets: a Ctrl+C from now on ends listen cleanly
  WakeListener listener(ports, true);
  for (const auto& port : listener.Ports())
    if (port.error != 0) cli::Complain(err, BindProblem(port));
  if (!listener.ListensAnywhere()) {
    cli::Complain(err, "nothing to listen on");
    return kExitSomeFailed;
  }
  std::string watching = "listening on " + PortList(listener);
  if (listener.WatchingEthernet())
    watching += " and for Ethernet frames of type 0x0842";
  else
    watching += " (Ethernet frames of type 0x0842 need root)";
  cli::Complain(err, watching + "; Ctrl+C ends");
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
      out << HeardWakeText(wake);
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
