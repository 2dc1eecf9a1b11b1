// SPDX-License-Identifier: GPL-3.0-or-later
// `shutdown`: one ssh per named computer, all at once, through the relay of
// its network where it has one.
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

#include <ostream>

namespace {

struct Target {
  std::string name;       // the NAME that asked for it
  std::string host;       // UTF-8: what ssh is given
  std::string hostBytes;  // what the resolver is given
};

std::vector<Target> Targets(const CliOptions& options, const std::vector<ListedComputer>& list) {
  std::vector<Target> targets;
  for (const NamedTarget& named : MatchNames(list, options.names, NameUse::Status)) {
    if (named.kind == NamedTarget::Kind::Entry)
      targets.push_back({named.name, list[named.position].host, list[named.position].hostBytes});
    else
      targets.push_back({named.name, named.name, named.name});
  }
  return targets;
}

}  // namespace

int RunShutdown(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
                std::ostream& err) {
  NetworksFile networks;
  if (!cli::ReadNetworks(networks, err)) return kExitUsage;
  const std::vector<Target> targets = Targets(options, list);
  std::vector<std::string> hosts;
  for (const Target& target : targets) hosts.push_back(target.hostBytes);
  const std::vector<HostNetwork> ways = NetworksOfHosts(networks, hosts);

  std::vector<SshCommand> commands;
  for (std::size_t i = 0; i < targets.size(); ++i) commands.push_back(ShutdownCommand(targets[i].host, ways[i]));
  const std::vector<SshOutcome> outcomes = RunSshCommands(commands);

  ExitStatus exitStatus;
  const int language = static_cast<int>(CurrentMessageLanguage());
  std::vector<JsonObject> objects;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const bool done = outcomes[i].Succeeded();
    const std::string why = SshFailureText(outcomes[i], commands[i], language).toStdString();
    if (!done) {
      cli::Complain(err, targets[i].host, Text(Msg::NotShutDown, {why}));
      exitStatus.SomeFailed();
    }
    if (options.quiet) continue;
    if (!options.json) {
      if (done) out << CellText(targets[i].host) << "\tshut down\n";
      continue;
    }
    objects.push_back({
        {"name", JsonValue::String(targets[i].name)},
        {"host", JsonValue::String(targets[i].host)},
        {"via", commands[i].jump.empty() ? JsonValue::Null() : JsonValue::String(commands[i].jump)},
        {"shutDown", JsonValue::Boolean(done)},
        {"error", done ? JsonValue::Null() : ReasonJson(Reason{"not-shut-down", why})},
    });
  }
  if (options.json) out << JsonArray(objects);
  return exitStatus.Value();
}
