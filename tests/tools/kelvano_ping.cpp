// SPDX-License-Identifier: GPL-3.0-or-later
// Runs echo probes from the command line, for tests that must run a probe
// inside a network namespace or under another user.
//
//   kelvano_ping HOST [--timeout=MS] [--payload=TEXT] [--sequence=N] [--count=N]
//                [--helper=PATH]
//   kelvano_ping --pipeline HOST... [--timeout=MS] [--helper=PATH]
//
// --pipeline probes every HOST at once through the probe pipeline, as the
// window's refresh does (a redirect about a request fails it), and prints
// one line per HOST: "Host=<host> Reach=<outcome> Fault=<n> Code=<n>".
//
// --helper starts kelvano-ping-helper from PATH (a copy that carries the
// capability) where the process may open neither ICMP socket itself.
// Prints one line per completed probe, fields as Key=Value separated by
// blanks; on a failure a line "Error=<message>" (CR and LF shown as \r and
// \n) and "Code=<n>" for a socket error, and the probe's sequence number.
// The last line is "OpenSockets=<n>", the sockets the process holds at the
// end. Exit code 0 when every probe completed, 1 on a failure, 2 on misuse.

#include "net/base/errors.h"
#include "net/probe/echo_probe.h"
#include "net/probe/probe_pipeline.h"
#include "net/icmp/ping_helper_client.h"
#include "outcome_name.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

int OpenSockets() {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.string().starts_with("socket:")) ++count;
  }
  return count;
}

bool Option(const std::string& argument, const std::string& name, std::string& value) {
  const std::string prefix = "--" + name + "=";
  if (!argument.starts_with(prefix)) return false;
  value = argument.substr(prefix.size());
  return true;
}

}  // namespace

const char* ReachName(Reach reach) {
  switch (reach) {
    case Reach::Answered: return "Answered";
    case Reach::TimedOut: return "TimedOut";
    case Reach::Unreachable: return "Unreachable";
    case Reach::TtlExpired: return "TtlExpired";
    case Reach::NotFound: return "NotFound";
    case Reach::Failed: return "Failed";
  }
  return "?";
}

int RunPipeline(int argc, char** argv) {
  std::vector<std::string> hosts;
  ProbePipelineOptions options;
  options.otherErrorsFail = true;
  for (int i = 2; i < argc; ++i) {
    std::string value;
    if (Option(argv[i], "timeout", value)) options.timeoutMs = std::stoi(value);
    else if (Option(argv[i], "helper", value)) UsePingHelperAt(value);
    else hosts.emplace_back(argv[i]);
  }
  ProbePipeline pipeline;
  const ProbePipelineRun run = pipeline.Run(hosts, options);
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const ProbeOutcome outcome = OutcomeOf(run.hosts[i]);
    std::cout << "Host=" << hosts[i] << " Reach=" << ReachName(outcome.reach)
              << " Fault=" << static_cast<int>(outcome.error.fault) << " Code=" << outcome.error.code << "\n";
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--pipeline") return RunPipeline(argc, argv);
  if (argc < 2) {
    std::cerr << "usage: kelvano_ping HOST [--timeout=MS] [--payload=TEXT] [--sequence=N] [--count=N]"
                 " [--helper=PATH]\n";
    return 2;
  }
  EchoProbe probe;
  probe.Host = argv[1];
  std::string payload;
  unsigned long sequence = 0;
  int count = 1;
  for (int i = 2; i < argc; ++i) {
    std::string value;
    if (Option(argv[i], "timeout", value)) probe.ReceiveTimeout = std::stoi(value);
    else if (Option(argv[i], "payload", value)) payload = value;
    else if (Option(argv[i], "sequence", value)) sequence = std::stoul(value);
    else if (Option(argv[i], "count", value)) count = std::stoi(value);
    else if (Option(argv[i], "helper", value)) UsePingHelperAt(value);
    else {
      std::cerr << "unknown argument " << argv[i] << "\n";
      return 2;
    }
  }

  int exitCode = 0;
  try {
    for (int i = 0; i < count; ++i) {
      probe.Probe(payload, static_cast<std::uint16_t>(i == 0 ? sequence : 0));
      const TReplyStatus& s = probe.ReplyStatus();
      std::cout << "Outcome=" << OutcomeName(s.Outcome) << " ByteCount=" << s.ByteCount
                << " SourceAddress=" << s.SourceAddress << " IcmpType=" << int(s.IcmpType)
                << " SequenceNumber=" << s.SequenceNumber << " RoundTripMs=" << s.RoundTripMs
                << " Ttl=" << int(s.Ttl) << "\n";
    }
  } catch (const SocketError& error) {
    std::cout << "Error=" << Escaped(error.what()) << "\nCode=" << error.Code() << "\n";
    exitCode = 1;
  } catch (const KelvanoError& error) {
    std::cout << "Error=" << Escaped(error.what()) << "\n";
    exitCode = 1;
  }
  std::cout << "NextSequence=" << probe.SequenceNumber() << "\nOpenSockets=" << OpenSockets() << "\n";
  return exitCode;
}
