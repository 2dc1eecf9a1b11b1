// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/remote/ssh_command.h"

namespace {

// What ssh must not do whatever the user's configuration says, since nobody
// can answer it: ask for a password, a passphrase or a host key. The hop
// that -J starts does not inherit BatchMode; it has no terminal to ask at
// (RunChildPrograms), and SSH_ASKPASS_REQUIRE keeps it from a graphical
// program that asks.
const std::vector<std::string> kSshEnvironment = {"SSH_ASKPASS_REQUIRE=never"};

SshOutcome Refused(DestinationFault fault, bool inJump) {
  SshOutcome outcome;
  outcome.end = SshOutcome::End::RefusedHere;
  outcome.fault = fault;
  outcome.faultInJump = inJump;
  return outcome;
}

SshOutcome OutcomeOf(const ChildResult& result) {
  SshOutcome outcome;
  outcome.output = result.output;
  outcome.errorLine = result.FirstErrorLine();
  switch (result.end) {
    case ChildResult::End::Exited:
      outcome.end = result.exitStatus == 0 ? SshOutcome::End::Succeeded : SshOutcome::End::Failed;
      outcome.exitStatus = result.exitStatus;
      break;
    case ChildResult::End::Signalled: outcome.end = SshOutcome::End::Failed; break;
    case ChildResult::End::TimedOut: outcome.end = SshOutcome::End::TimedOut; break;
    case ChildResult::End::Stopped: outcome.end = SshOutcome::End::Stopped; break;
    case ChildResult::End::NotStarted:
      outcome.end = SshOutcome::End::NotStarted;
      outcome.startError = result.startError;
      break;
  }
  return outcome;
}

}  // namespace

std::optional<std::vector<std::string>> SshArguments(const SshCommand& command) {
  if (CheckSshDestination(command.destination)) return std::nullopt;
  if (!command.jump.empty() && CheckSshDestination(command.jump)) return std::nullopt;
  std::vector<std::string> arguments = {
      kSshProgram, "-o", "BatchMode=yes", "-o", "ConnectTimeout=" + std::to_string(kSshConnectTimeoutSeconds)};
  if (!command.jump.empty()) {
    arguments.push_back("-J");
    arguments.push_back(command.jump);
  }
  arguments.push_back("--");
  arguments.push_back(command.destination);
  arguments.insert(arguments.end(), command.remoteWords.begin(), command.remoteWords.end());
  return arguments;
}

std::vector<SshOutcome> RunSshCommands(const std::vector<SshCommand>& commands, const SshRunOptions& options) {
  std::vector<SshOutcome> outcomes(commands.size());
  std::vector<ChildProgram> programs;
  std::vector<std::size_t> started;  // the command of each program
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (const auto fault = CheckSshDestination(commands[i].destination)) {
      outcomes[i] = Refused(*fault, false);
      continue;
    }
    if (!commands[i].jump.empty()) {
      if (const auto fault = CheckSshDestination(commands[i].jump)) {
        outcomes[i] = Refused(*fault, true);
        continue;
      }
    }
    programs.push_back({*SshArguments(commands[i]), kSshEnvironment});
    started.push_back(i);
  }
  if (programs.empty()) return outcomes;
  ChildRunOptions run;
  run.timeLimit = options.timeLimit;
  run.stop = options.stop;
  // A relay's answer (a status of many addresses) is small; ssh's chatter
  // on errors even more so.
  run.keptOutputBytes = 1 << 20;
  const std::vector<ChildResult> results = RunChildPrograms(programs, run);
  for (std::size_t k = 0; k < results.size(); ++k) {
    outcomes[started[k]] = OutcomeOf(results[k]);
    outcomes[started[k]].timeLimit = options.timeLimit;
  }
  return outcomes;
}
