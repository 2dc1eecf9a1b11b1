// Shows what ConfineRawSocketCapability() leaves a process. Tests run a copy
// of it that carries the file capability cap_net_raw+ep, as an ordinary
// user, the way the installed programs run.
//
//   raw_access_probe [--kill-broker]
//
// Prints one Key=Value line each, in this order:
//   CapPrm, CapEff          this process after the start-up call (hex, as in
//                           /proc/self/status)
//   BrokerPid               0 when no broker was started
//   BrokerCapPrm, BrokerCapEff   the broker's, when there is one
//   DirectRaw               a raw ICMP socket opened directly: "opened" or
//                           the errno name
//   BrokeredIcmp            OpenRawSocket(IPPROTO_ICMP): the socket's SO_TYPE
//                           (SOCK_RAW, SOCK_DGRAM) or the errno name
//   BrokeredUdp             OpenRawSocket(IPPROTO_UDP), likewise
//   BrokerPidAfter          the broker's id after those requests
//   then an echo probe of 127.0.0.1: Outcome, IcmpType, SourceAddress, or
//   Error (CR and LF shown as \r and \n).
// --kill-broker kills the broker right after BrokerPid, to show that the
// requests then fail at once. Exit code 0 when the probe completed, 1 when
// it failed.

#include "echo_probe.h"
#include "errors.h"
#include "outcome_name.h"
#include "raw_socket_access.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

std::string ErrnoName(int error) {
  switch (error) {
    case EPERM: return "EPERM";
    case EACCES: return "EACCES";
    case EPROTONOSUPPORT: return "EPROTONOSUPPORT";
    default: return "errno" + std::to_string(error);
  }
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

// The CapPrm and CapEff lines of /proc/<pid>/status, printed with `prefix`.
void PrintCapabilities(const std::string& status, const std::string& prefix) {
  std::ifstream file(status);
  std::string line;
  while (std::getline(file, line)) {
    for (const char* key : {"CapPrm", "CapEff"}) {
      const std::string label = std::string(key) + ":";
      if (!line.starts_with(label)) continue;
      const auto value = line.find_first_not_of(" \t", label.size());
      std::cout << prefix << key << "=" << (value == std::string::npos ? "" : line.substr(value)) << "\n";
    }
  }
}

std::string SocketType(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) return "getsockopt failed";
  return type == SOCK_RAW ? "SOCK_RAW" : type == SOCK_DGRAM ? "SOCK_DGRAM" : std::to_string(type);
}

std::string ThroughOpenRawSocket(int protocol) {
  const int fd = OpenRawSocket(protocol);
  if (fd < 0) return ErrnoName(errno);
  const std::string type = SocketType(fd);
  close(fd);
  return type;
}

}  // namespace

int main(int argc, char** argv) {
  ConfineRawSocketCapability();
  const bool killBroker = argc > 1 && std::string(argv[1]) == "--kill-broker";

  PrintCapabilities("/proc/self/status", "");
  const int broker = RawSocketBrokerPid();
  std::cout << "BrokerPid=" << broker << "\n";
  if (broker > 0) PrintCapabilities("/proc/" + std::to_string(broker) + "/status", "Broker");
  if (killBroker && broker > 0) kill(broker, SIGKILL);

  const int direct = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  std::cout << "DirectRaw=" << (direct >= 0 ? std::string("opened") : ErrnoName(errno)) << "\n";
  if (direct >= 0) close(direct);
  std::cout << "BrokeredIcmp=" << ThroughOpenRawSocket(IPPROTO_ICMP) << "\n";
  std::cout << "BrokeredUdp=" << ThroughOpenRawSocket(IPPROTO_UDP) << "\n";
  std::cout << "BrokerPidAfter=" << RawSocketBrokerPid() << "\n";

  EchoProbe probe;
  probe.Host = "127.0.0.1";
  probe.ReceiveTimeout = 2000;
  try {
    probe.Probe();
    const TReplyStatus& s = probe.ReplyStatus();
    std::cout << "Outcome=" << OutcomeName(s.Outcome) << "\nIcmpType=" << int(s.IcmpType)
              << "\nSourceAddress=" << s.SourceAddress << "\n";
    return 0;
  } catch (const KelvanoError& error) {
    std::cout << "Error=" << Escaped(error.what()) << "\n";
    return 1;
  }
}
