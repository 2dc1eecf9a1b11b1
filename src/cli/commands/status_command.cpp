// SPDX-License-Identifier: GPL-3.0-or-later
// `status`: every host looked up and probed at once, through the probe
// pipeline the window uses too; the hosts of networks whose status is asked
// of their relay, by one ssh per relay at the same time.
#include "cli/cli_commands.h"
#include "cli/commands/cli_networks.h"

#include "cli/commands/mac_check.h"
#include "cli/commands/name_matching.h"
#include "cli/output/report_format.h"
#include "cli/texts/message_language.h"
#include "cli/texts/message_texts.h"
#include "list/texts/remote_texts.h"
#include "net/icmp/probe_pipeline.h"
#include "net/names/host_to_address.h"
#include "net/remote/relay_status.h"
#include "net/remote/ssh_command.h"

#include <algorithm>
#include <future>
#include <map>
#include <ostream>
#include <set>

namespace {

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

bool StatusThroughRelay(const NetworkSettings* network) {
  return network && network->status == StatusWay::Relay && network->HasRelay();
}

// The hosts whose network asks its relay: looked up here, asked there with
// one ssh per relay, all at the same time as the echo requests for the
// others. A relay that does not answer is named once; its hosts are
// errors. `failed` gets the inputs whose error is such a relay's.
ProbePipelineRun RunThroughRelays(ProbePipeline& pipeline, const std::vector<std::string>& hosts,
                                  const ProbePipelineOptions& options, const NetworksFile& networks,
                                  std::ostream& err, std::set<std::size_t>& failed) {
  ProbePipelineRun run = pipeline.Resolve(hosts, options);
  struct Relay {
    std::vector<IPv4Bytes> addresses;
    std::vector<std::size_t> inputs;
  };
  std::map<std::string, Relay> relays;
  std::vector<IPv4Bytes> local;
  std::vector<std::size_t> localInputs;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const std::optional<IPv4Bytes>& address = run.hosts[i].address;
    if (!address) continue;
    const NetworkSettings* network = networks.NetworkFor(*address);
    if (!StatusThroughRelay(network)) {
      local.push_back(*address);
      localInputs.push_back(i);
      continue;
    }
    Relay& relay = relays[network->relay.toStdString()];
    if (std::find(relay.addresses.begin(), relay.addresses.end(), *address) == relay.addresses.end())
      relay.addresses.push_back(*address);
    relay.inputs.push_back(i);
  }
  std::vector<SshCommand> commands;
  for (const auto& [name, relay] : relays)
    commands.push_back({name, {}, RelayStatusWords(relay.addresses, options.timeoutMs)});
  SshRunOptions sshOptions;
  // The relay's connection, its own probe's timeout, and kelvano-cli's start there.
  sshOptions.timeLimit = std::chrono::seconds(kSshConnectTimeoutSeconds) + std::chrono::milliseconds(options.timeoutMs) +
                         std::chrono::seconds(1);
  auto asked = std::async(std::launch::async, [&commands, sshOptions] { return RunSshCommands(commands, sshOptions); });

  const ProbePipelineRun probed = pipeline.Probe(local, options);
  run.socketError = probed.socketError;
  for (std::size_t k = 0; k < localInputs.size(); ++k) run.hosts[localInputs[k]].echo = probed.hosts[k].echo;

  const std::vector<SshOutcome> outcomes = asked.get();
  std::size_t g = 0;
  for (const auto& [name, relay] : relays) {
    const SshOutcome& outcome = outcomes[g];
    // The relay's kelvano-cli exits 1 when a host did not answer, and says
    // so in its JSON all the same; a refusal or a failure of ssh leaves none.
    const auto answer = outcome.end == SshOutcome::End::Succeeded || outcome.end == SshOutcome::End::Failed
                            ? ParseRelayStatusAnswer(outcome.output)
                            : std::nullopt;
    if (!answer) {
      const std::string why = outcome.Succeeded() ? Text(Msg::RelayAnswerUnreadable)
                                                  : SshFailureText(outcome, commands[g],
                                                                   static_cast<int>(CurrentMessageLanguage()))
                                                        .toStdString();
      cli::Complain(err, name, Text(Msg::RelayNoStatus, {why}));
    }
    for (std::size_t input : relay.inputs) {
      const auto found = answer ? answer->find(*run.hosts[input].address) : decltype(answer->end()){};
      if (answer && found != answer->end()) {
        run.hosts[input].echo = found->second;
        continue;
      }
      SweepResult none;
      none.outcome = roError;
      none.error = Text(Msg::RelayDidNotAnswer, {name});
      run.hosts[input].echo = none;
      failed.insert(input);
    }
    ++g;
  }
  return run;
}

}  // namespace

int RunStatus(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
              std::ostream& err) {
  std::vector<Probed> probed = Collect(options, list);

  std::vector<std::string> hosts;
  for (const Probed& p : probed) hosts.push_back(p.hostBytes);
  ProbePipelineOptions pipelineOptions;
  pipelineOptions.timeoutMs = options.timeoutMs;
  ProbePipeline pipeline;
  NetworksFile networks;
  if (!options.ignoreNetworks && !cli::ReadNetworks(networks, err)) return kExitUsage;
  const bool throughRelays = std::any_of(networks.networks.begin(), networks.networks.end(),
                                         [](const NetworkSettings& network) { return StatusThroughRelay(&network); });
  std::set<std::size_t> relayFailed;
  const ProbePipelineRun run = throughRelays
                                   ? RunThroughRelays(pipeline, hosts, pipelineOptions, networks, err, relayFailed)
                                   : pipeline.Run(hosts, pipelineOptions);

  // The messages, each kind in the hosts' order: the hosts that cannot be
  // found, a missing socket once, then the hosts whose probe failed.
  ExitStatus exitStatus;
  for (std::size_t i = 0; i < probed.size(); ++i) {
    const HostProbe& host = run.hosts[i];
    if (!host.lookupError) continue;
    cli::Complain(err, cli::HostMissingMessage(probed[i].line.host, ReasonOfMessage(*host.lookupError).message));
    probed[i].line.result = {roError, 0, {}, 0, *host.lookupError};
    exitStatus.UsageError();
  }
  if (run.socketError) {
    // Without a socket nothing could be probed at all.
    cli::ReportNoSocket(err, run.socketError);
    exitStatus.UsageError();
  }
  for (std::size_t i = 0; i < probed.size(); ++i) {
    const HostProbe& host = run.hosts[i];
    if (!host.address || !host.echo) continue;
    StatusLine& line = probed[i].line;
    line.address = FormatIPv4(*host.address);
    line.result = *host.echo;
    // Its relay did not answer: the relay was named, once.
    if (relayFailed.contains(i)) {
      line.reason = Reason{"relay-failed", line.result.error};
      continue;
    }
    // The host exists; the request could not leave (to a broadcast
    // address, say).
    if (line.result.outcome == roError && !run.socketError)
      cli::Complain(err, line.host, ReasonOfMessage(line.result.error, ReasonUse::Probe).message);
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
