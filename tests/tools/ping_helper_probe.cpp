// SPDX-License-Identifier: GPL-3.0-or-later
// Shows what a program gets from kelvano-ping-helper. Tests run it as an
// ordinary user, in a namespace where only the helper can make a ping work,
// with a copy of the helper that carries cap_net_raw+ep, or one that is
// missing, not executable, without the capability, or never answers.
//
//   ping_helper_probe --helper=PATH [--then=kill|stop] [--clear-capabilities]
//
// Starts as the programs do, with DropAllCapabilities() (and, with
// --clear-capabilities, clears them even as root, as a root process that
// may not open raw sockets is: it too has to go through the helper), then
// prints one Key=Value line each:
//   CapPrm, CapEff          this process (hex, as in /proc/self/status)
//   DirectRaw               a raw ICMP socket opened directly: "opened" or
//                           the errno name
//   Kind                    the kind of an IcmpSocket: Raw, Datagram, Helper,
//                           or the error that no socket could be had;
//                           Kind.ElapsedMs, how long that took
//   Helper.Pid, Helper.CapPrm, Helper.CapEff, Helper.NoNewPrivs,
//   Helper.Seccomp          the helper, while there is one
//   Probe1.*                an echo probe of 127.0.0.1 (timeout 2000 ms):
//                           Outcome, IcmpType, SourceAddress, or Error; and
//                           ElapsedMs, how long the probe took
//   Sweep                   an EchoSweep over 127.0.0.1 and 127.0.0.2: the
//                           outcomes, comma-separated, or the error
// --then=kill kills the helper after that and probes again (Probe2.*);
// --then=stop opens a socket, stops the helper (SIGSTOP), sends one request
// on that socket (Send2: "sent" or Send2.Error, and Send2.ElapsedMs) and
// probes once more (Probe3.*). Exit code 0.

#include "net/base/capabilities.h"
#include "net/base/errors.h"
#include "net/probe/echo_probe.h"
#include "net/probe/echo_sweep.h"
#include "net/icmp/icmp_echo_request.h"
#include "net/icmp/icmp_socket.h"
#include "net/icmp/ping_helper_client.h"
#include "outcome_name.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

// Lines of /proc/<pid>/status, printed as <prefix><key>=<value>.
void PrintStatus(const std::string& status, const std::string& prefix, std::initializer_list<const char*> keys) {
  std::ifstream file(status);
  std::string line;
  while (std::getline(file, line)) {
    for (const char* key : keys) {
      const std::string label = std::string(key) + ":";
      if (!line.starts_with(label)) continue;
      const auto value = line.find_first_not_of(" \t", label.size());
      std::cout << prefix << key << "=" << (value == std::string::npos ? "" : line.substr(value)) << "\n";
    }
  }
}

const char* KindName(IcmpSocketKind kind) {
  switch (kind) {
    case IcmpSocketKind::Raw: return "Raw";
    case IcmpSocketKind::Datagram: return "Datagram";
    case IcmpSocketKind::Helper: return "Helper";
  }
  return "?";
}

void PrintElapsed(const std::string& name, std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  std::cout << name << ".ElapsedMs=" << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()
            << "\n";
}

void Probe(EchoProbe& probe, const std::string& name) {
  const auto start = std::chrono::steady_clock::now();
  try {
    probe.Probe();
    const TReplyStatus& s = probe.ReplyStatus();
    std::cout << name << ".Outcome=" << OutcomeName(s.Outcome) << "\n"
              << name << ".IcmpType=" << int(s.IcmpType) << "\n"
              << name << ".SourceAddress=" << s.SourceAddress << "\n";
  } catch (const KelvanoError& error) {
    std::cout << name << ".Error=" << Escaped(error.what()) << "\n";
  }
  PrintElapsed(name, start);
}

}  // namespace

int main(int argc, char** argv) {
  DropAllCapabilities();
  std::string then;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.starts_with("--helper=")) {
      UsePingHelperAt(argument.substr(9));
    } else if (argument.starts_with("--then=")) {
      then = argument.substr(7);
    } else if (argument == "--clear-capabilities" && !ClearCapabilities()) {
      std::cout << "ClearCapabilities=" << strerrorname_np(errno) << "\n";
      return 1;
    }
  }

  PrintStatus("/proc/self/status", "", {"CapPrm", "CapEff"});
  const int direct = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  std::cout << "DirectRaw=" << (direct >= 0 ? std::string("opened") : std::string(strerrorname_np(errno))) << "\n";
  if (direct >= 0) close(direct);

  const auto opening = std::chrono::steady_clock::now();
  try {
    IcmpSocket socket(IPPROTO_ICMP);
    std::cout << "Kind=" << KindName(socket.Kind()) << "\n";
  } catch (const KelvanoError& error) {
    std::cout << "Kind=" << Escaped(error.what()) << "\n";
  }
  PrintElapsed("Kind", opening);
  const pid_t helper = PingHelperPid();
  std::cout << "Helper.Pid=" << helper << "\n";
  if (helper > 0)
    PrintStatus("/proc/" + std::to_string(helper) + "/status", "Helper.",
                {"CapPrm", "CapEff", "NoNewPrivs", "Seccomp"});

  EchoProbe probe;
  probe.Host = "127.0.0.1";
  probe.ReceiveTimeout = 2000;
  Probe(probe, "Probe1");

  try {
    EchoSweep sweep;
    SweepOptions options;
    options.timeoutMs = 2000;
    std::string outcomes;
    for (const SweepResult& result : sweep.Run({{127, 0, 0, 1}, {127, 0, 0, 2}}, options))
      outcomes += (outcomes.empty() ? "" : ",") + std::string(OutcomeName(result.outcome));
    std::cout << "Sweep=" << outcomes << "\n";
  } catch (const KelvanoError& error) {
    std::cout << "Sweep=" << Escaped(error.what()) << "\n";
  }

  const pid_t current = PingHelperPid();
  if (then == "kill" && current > 0) {
    kill(current, SIGKILL);
    Probe(probe, "Probe2");
  } else if (then == "stop" && current > 0) {
    IcmpSocket socket(IPPROTO_ICMP);
    kill(current, SIGSTOP);
    const auto start = std::chrono::steady_clock::now();
    try {
      socket.SendTo(BuildEchoRequest({socket.AnswerIdentifier(0), 1, 0}, {}), {127, 0, 0, 1}, 0);
      std::cout << "Send2=sent\n";
    } catch (const KelvanoError& error) {
      std::cout << "Send2.Error=" << Escaped(error.what()) << "\n";
    }
    PrintElapsed("Send2", start);
    Probe(probe, "Probe3");
  }
  std::cout.flush();
  return 0;
}
