// SPDX-License-Identifier: GPL-3.0-or-later
// `shutdown`: one ssh per named computer, all at once, through the relay of
// its network where it has one; with --wait, then a probe of each computer
// shut down once a second until it stops answering.
#include "cli/cli_commands.h"
#include "cli/commands/cli_networks.h"

#include "cli/commands/name_matching.h"
#include "cli/output/json_text.h"
#include "cli/output/report_format.h"
#include "cli/output/terminal_output.h"
#include "cli/texts/message_language.h"
#include "cli/texts/message_texts.h"
#include "list/networks/network_routes.h"
#include "list/texts/remote_texts.h"
#include "net/probe/probe_until.h"
#include "net/remote/relay_probe_engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

namespace {

struct Target {
  std::string name;       // the NAME that asked for it
  std::string host;       // UTF-8: what ssh is given
  std::string hostBytes;  // what the resolver is given
  bool shutDown = false;
  // --wait: when it stopped answering, counted from the ssh runs' end.
  std::optional<double> downAfterSeconds;
};

using Clock = std::chrono::steady_clock;

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

// Probes the computers shut down once a second (through their relays where
// their network's status is asked there) until each stops answering or the
// time is up; prints each as it goes down, then those still up.
void WaitUntilDown(const CliOptions& options, const NetworksFile& networks, std::vector<Target>& targets,
                   const std::vector<HostNetwork>& ways, std::ostream& out, std::ostream& err, ExitStatus& exitStatus) {
  const bool lines = !options.json && !options.quiet;
  const Clock::time_point shutAt = Clock::now();
  const auto deadline = shutAt + std::chrono::seconds(*options.waitSeconds);
  RelayProbeEngine engine(std::make_shared<ProbePipeline>(), [&networks](const std::vector<IPv4Bytes>& addresses) {
    return StatusRelays(networks, addresses);
  });
  ProbeUntil until;
  std::vector<Target*> waiting;  // by watch id
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // One whose name cannot be found here cannot be watched: it counts as
    // still up.
    if (!targets[i].shutDown) continue;
    if (ways[i].address) until.Add({waiting.size(), *ways[i].address, deadline, WatchTarget::Down});
    waiting.push_back(&targets[i]);
  }
  while (!until.Empty()) {
    const auto roundStart = Clock::now();
    const ProbeUntil::Round round = until.RunRound(engine, roundStart);
    if (round.noSocket) {
      cli::ReportNoSocket(err, round.noSocket);
      break;
    }
    for (const ProbeUntil::Reaching& down : round.reached) {
      Target& target = *waiting[down.id];
      target.downAfterSeconds = std::chrono::duration<double>(roundStart - shutAt).count();
      if (!lines) continue;
      out << CellText(target.host) << "\tdown after " << Seconds(*target.downAfterSeconds) << '\n';
      out.flush();
    }
    if (!out) return;
    if (!until.Empty()) std::this_thread::sleep_until(std::min(deadline, until.NextRound()));
  }
  for (const Target* target : waiting) {
    if (target->downAfterSeconds) continue;
    if (lines) out << CellText(target->host) << "\tstill up after " << *options.waitSeconds << " s\n";
    exitStatus.SomeFailed();
  }
}

std::vector<Target> Targets(const CliOptions& options, const std::vector<ListedComputer>& list) {
  std::vector<Target> targets;
  for (const NamedTarget& named : MatchNames(list, options.names, NameUse::Status)) {
    if (named.kind == NamedTarget::Kind::Entry)
      targets.push_back({named.name, list[named.position].host, list[named.position].hostBytes, false, std::nullopt});
    else
      targets.push_back({named.name, named.name, named.name, false, std::nullopt});
  }
  return targets;
}

}  // namespace

int RunShutdown(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
                std::ostream& err) {
  NetworksFile networks;
  if (!cli::ReadNetworks(networks, err)) return kExitUsage;
  std::vector<Target> targets = Targets(options, list);
  std::vector<std::string> hosts;
  for (const Target& target : targets) hosts.push_back(target.hostBytes);
  const std::vector<HostNetwork> ways = NetworksOfHosts(networks, hosts);

  std::vector<SshCommand> commands;
  for (std::size_t i = 0; i < targets.size(); ++i) commands.push_back(ShutdownCommand(targets[i].host, ways[i]));
  const std::vector<SshOutcome> outcomes = RunSshCommands(commands);

  ExitStatus exitStatus;
  const int language = static_cast<int>(CurrentMessageLanguage());
  std::vector<std::string> whys(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    targets[i].shutDown = outcomes[i].Succeeded();
    whys[i] = SshFailureText(outcomes[i], commands[i], language).toStdString();
    if (!targets[i].shutDown) {
      cli::Complain(err, targets[i].host, Text(Msg::NotShutDown, {whys[i]}));
      exitStatus.SomeFailed();
    }
    if (!options.quiet && !options.json && targets[i].shutDown) out << CellText(targets[i].host) << "\tshut down\n";
  }
  if (options.waitSeconds) {
    out.flush();
    WaitUntilDown(options, networks, targets, ways, out, err, exitStatus);
  }
  if (options.quiet || !options.json) return exitStatus.Value();
  std::vector<JsonObject> objects;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const bool done = targets[i].shutDown;
    JsonObject object{
        {"name", JsonValue::String(targets[i].name)},
        {"host", JsonValue::String(targets[i].host)},
        {"via", commands[i].jump.empty() ? JsonValue::Null() : JsonValue::String(commands[i].jump)},
        {"shutDown", JsonValue::Boolean(done)},
        {"error", done ? JsonValue::Null() : ReasonJson(Reason{"not-shut-down", whys[i]})},
    };
    if (options.waitSeconds) {
      object.push_back({"down", done ? JsonValue::Boolean(targets[i].downAfterSeconds.has_value()) : JsonValue::Null()});
      object.push_back({"downAfterSeconds", targets[i].downAfterSeconds ? JsonValue::Number(*targets[i].downAfterSeconds, 1)
                                                                        : JsonValue::Null()});
    }
    objects.push_back(std::move(object));
  }
  out << JsonArray(objects);
  return exitStatus.Value();
}
