// SPDX-License-Identifier: GPL-3.0-or-later
// `status`: every host looked up and probed at once, through the probe
// pipeline the window uses too; the hosts of networks whose status is asked
// of their relay, by one ssh per relay at the same time.
#include "cli/cli_commands.h"
#include "cli/commands/cli_networks.h"

#include "cli/commands/mac_check.h"
#include "cli/commands/name_matching.h"
#include "cli/commands/probe_plan.h"
#include "cli/output/report_format.h"
#include "cli/texts/message_language.h"
#include "cli/texts/message_texts.h"
#include "list/texts/remote_texts.h"
#include "net/probe/probe_pipeline.h"
#include "net/names/host_to_address.h"
#include "list/networks/network_routes.h"
#include "net/remote/relay_probe_engine.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <ostream>

namespace {

constexpr std::chrono::milliseconds kStatusSendSpread{100};

struct Probed {
  StatusLine line;
  std::string hostBytes;  // what the resolver gets: the list's bytes or the NAME
};

std::vector<Probed> Collect(const CliOptions& options, const std::vector<ListedComputer>& list) {
  std::vector<NamedTarget> targets;
  if (options.names.empty()) {
    for (int position = 0; position < static_cast<int>(list.size()); ++position)
      targets.push_back({NamedTarget::Kind::Entry, position, {}});
  } else {
    targets = MatchNames(list, options.names, NameUse::Status);
  }
  std::vector<Probed> probed;
  for (const auto& target : targets) {
    Probed p;
    if (target.kind == NamedTarget::Kind::Entry) {
      const ListedComputer& entry = list[target.position];
      p.hostBytes = entry.hostBytes;
      p.line = {entry.host, entry.description, entry.mac, true, {}, {}};
    } else {
      p.hostBytes = target.name;
      p.line.host = target.name;
    }
    probed.push_back(std::move(p));
  }
  return probed;
}

// Names each relay that gave no status once, with ssh's or its own reason;
// returns the relay of each input it failed.
std::map<std::size_t, std::string> NameFailedRelays(const ProbePipelineRun& run, const RelayProbeEngine& relays,
                                                    std::ostream& err) {
  std::map<std::size_t, std::string> failed;
  std::map<int, std::string> named;
  for (std::size_t i = 0; i < run.hosts.size(); ++i) {
    const auto& echo = run.hosts[i].result;
    if (!echo || echo->error.fault != Fault::RelayFailed) continue;
    const int code = echo->error.code;
    if (!named.contains(code)) {
      const auto last = relays.LastRunOf(code);
      if (!last) continue;
      const SshOutcome& outcome = last->outcome;
      const std::string why = outcome.Succeeded() ? Text(Msg::RelayAnswerUnreadable)
                                                  : SshFailureText(outcome, last->command,
                                                                   static_cast<int>(CurrentMessageLanguage()))
                                                        .toStdString();
      cli::Complain(err, last->relay, Text(Msg::RelayNoStatus, {why}));
      named[code] = last->relay;
    }
    failed[i] = named[code];
  }
  return failed;
}

}  // namespace

int RunStatus(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
              std::ostream& err) {
  std::vector<Probed> probed = Collect(options, list);

  std::vector<std::string> hosts;
  for (const Probed& p : probed) hosts.push_back(p.hostBytes);
  ProbePipelineOptions pipelineOptions;
  pipelineOptions.timeoutMs = options.timeoutMs;
  // 1 ms apart, closer for more than a hundred hosts: every request has left
  // within 100 ms, so a /24 takes little more than one timeout.
  pipelineOptions.sendSpread = kStatusSendSpread;
  NetworksFile networks;
  if (!options.ignoreNetworks && !cli::ReadNetworks(networks, err)) return kExitUsage;
  pipelineOptions.checksFor = ChecksOfOptions(options, networks);
  // The hosts of networks whose status is asked of their relay go there,
  // one ssh per relay at the same time as the checks from here.
  RelayProbeEngine engine(std::make_shared<ProbePipeline>(), [&networks](const std::vector<IPv4Bytes>& addresses) {
    return StatusRelays(networks, addresses);
  });
  const ProbePipelineRun run = engine.Run(hosts, pipelineOptions);
  const std::map<std::size_t, std::string> relayFailed = NameFailedRelays(run, engine, err);

  // The messages, each kind in the hosts' order: the hosts that cannot be
  // found, a missing socket once, then the hosts whose probe failed.
  ExitStatus exitStatus;
  for (std::size_t i = 0; i < probed.size(); ++i) {
    const HostProbe& host = run.hosts[i];
    if (!host.lookupError) continue;
    cli::Complain(err, cli::HostMissingMessage(probed[i].line.host, ReasonOfCode(host.lookupError).message));
    probed[i].line.result = {roError, 0, {}, 0, host.lookupError};
    exitStatus.UsageError();
  }
  if (run.socketError) {
    // Without a socket the hosts with nothing but the echo request to go
    // by could not be probed at all; said once.
    cli::ReportNoSocket(err, run.socketError);
    exitStatus.UsageError();
  }
  for (std::size_t i = 0; i < probed.size(); ++i) {
    const HostProbe& host = run.hosts[i];
    if (!host.address || !host.result) continue;
    StatusLine& line = probed[i].line;
    line.address = FormatIPv4(*host.address);
    line.result = *host.result;
    line.by = host.by;
    // Its relay did not answer: the relay was named, once.
    if (const auto relay = relayFailed.find(i); relay != relayFailed.end()) {
      line.reason = Reason{"relay-failed", Text(Msg::RelayDidNotAnswer, {relay->second})};
      continue;
    }
    // The host exists; the request could not leave (to a broadcast
    // address, say).
    if (line.result.outcome == roError && line.result.error.fault != Fault::NoSocket)
      cli::Complain(err, line.host, ReasonOfCode(line.result.error, ReasonUse::Probe).message);
  }

  std::vector<StatusLine> lines;
  for (auto& p : probed) lines.push_back(std::move(p.line));
  if (options.verifyMac && !VerifyAnsweringMacs(lines, err)) exitStatus.SomeFailed();
  for (const auto& line : lines)
    if (!Answered(line)) exitStatus.SomeFailed();
  if (!options.quiet)
    out << (options.json ? StatusJson(lines, options.verifyMac) : StatusText(lines, options.verifyMac));
  return exitStatus.Value();
}
