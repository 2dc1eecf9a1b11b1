// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/remote/relay_probe_engine.h"

#include "net/remote/relay_status.h"

#include <algorithm>
#include <future>
#include <map>
#include <utility>

// Splits a probe by address: those the plan gives a relay are asked of it over ssh, the rest of
// the wrapped engine, and both parts land in one run at the caller's own positions. Probe groups
// the positions by relay, starts the ssh commands on a second thread, probes the local part on the
// calling one, then joins the two and reads the relays' answers. Each relay's last run is kept
// under a code guarded by mutex_, so a failed host carries only that number and LastRunOf can look
// it up from another thread.
RelayProbeEngine::RelayProbeEngine(std::shared_ptr<ProbeEngine> here, RelayPlan plan)
    : here_(std::move(here)), plan_(std::move(plan)) {}

ProbePipelineRun RelayProbeEngine::Resolve(const std::vector<std::string>& hosts, const ProbePipelineOptions& options) {
  return here_->Resolve(hosts, options);
}

// With timeoutMs 2000 this is the ssh connect limit plus 3 seconds.
std::chrono::milliseconds RelayProbeEngine::TimeLimit(int timeoutMs) {
  return std::chrono::seconds(kSshConnectTimeoutSeconds) + std::chrono::milliseconds(timeoutMs) +
         std::chrono::seconds(1);
}

// A code is the relay's position in relays_. Both vectors grow together and never shrink, so a
// code handed out earlier keeps naming the same relay.
int RelayProbeEngine::CodeOf(const std::string& relay) {
  const auto known = std::find(relays_.begin(), relays_.end(), relay);
  if (known != relays_.end()) return static_cast<int>(known - relays_.begin());
  relays_.push_back(relay);
  runs_.push_back(RelayRun{relay, {}, {}});
  return static_cast<int>(relays_.size() - 1);
}

std::optional<RelayProbeEngine::RelayRun> RelayProbeEngine::LastRunOf(int code) const {
  std::lock_guard lock(mutex_);
  if (code < 0 || code >= static_cast<int>(runs_.size())) return std::nullopt;
  return runs_[static_cast<std::size_t>(code)];
}

ProbePipelineRun RelayProbeEngine::Probe(const std::vector<IPv4Bytes>& addresses, const ProbePipelineOptions& options) {
  const std::vector<std::optional<std::string>> relayOf =
      plan_ ? plan_(addresses) : std::vector<std::optional<std::string>>(addresses.size());
  struct Asked {
    std::vector<IPv4Bytes> addresses;  // each once
    std::vector<std::size_t> indexes;  // into `addresses` of the call
  };
  // Ordered by name, so both loops over it meet the relays in the same order and `g` matches
  // commands and outcomes to them.
  std::map<std::string, Asked> relays;
  std::vector<IPv4Bytes> local;
  std::vector<std::size_t> localIndexes;
  for (std::size_t k = 0; k < addresses.size(); ++k) {
    // A plan shorter than `addresses` leaves the rest to the local engine.
    if (k >= relayOf.size() || !relayOf[k]) {
      local.push_back(addresses[k]);
      localIndexes.push_back(k);
      continue;
    }
    Asked& asked = relays[*relayOf[k]];
    // For A, B, A the relay is asked for A and B, while indexes keeps 0, 1 and 2, so both A
    // entries get the one answer.
    if (std::find(asked.addresses.begin(), asked.addresses.end(), addresses[k]) == asked.addresses.end())
      asked.addresses.push_back(addresses[k]);
    asked.indexes.push_back(k);
  }
  if (relays.empty()) return here_->Probe(addresses, options);

  // The ssh thread reads this by reference. The future is declared later, so it is destroyed first
  // and waits for that thread even when an exception leaves this function.
  std::vector<SshCommand> commands;
  for (const auto& [relay, asked] : relays) {
    // The relay checks the ports these addresses have here as well.
    std::vector<std::uint16_t> ports;
    if (options.checksFor)
      for (const IPv4Bytes& address : asked.addresses)
        for (const Check& check : options.checksFor(address))
          if (check.kind == Check::Kind::Tcp && std::find(ports.begin(), ports.end(), check.port) == ports.end())
            ports.push_back(check.port);
    commands.push_back({relay, {}, RelayStatusWords(asked.addresses, options.timeoutMs, ports)});
  }
  SshRunOptions sshOptions;
  sshOptions.timeLimit = TimeLimit(options.timeoutMs);
  sshOptions.stop = options.stop;
  // The relays' runs wait on their own thread for as long as the echo
  // requests from here take on this one.
  auto answers = std::async(std::launch::async, [&commands, sshOptions] { return RunSshCommands(commands, sshOptions); });

  ProbePipelineRun run;
  run.hosts.resize(addresses.size());
  for (std::size_t k = 0; k < addresses.size(); ++k) run.hosts[k].address = addresses[k];
  if (!local.empty()) {
    ProbePipelineOptions probing = options;
    // The wrapped engine counts within `local`: with localIndexes {0, 2}, its position 1 is
    // reported as 2.
    if (options.onResult)
      probing.onResult = [&options, &localIndexes](const std::vector<std::size_t>& probed, const HostProbe& result) {
        std::vector<std::size_t> indexes;
        indexes.reserve(probed.size());
        for (std::size_t k : probed) indexes.push_back(localIndexes[k]);
        options.onResult(indexes, result);
      };
    const ProbePipelineRun here = here_->Probe(local, probing);
    for (std::size_t k = 0; k < local.size(); ++k) {
      run.hosts[localIndexes[k]].result = here.hosts[k].result;
      run.hosts[localIndexes[k]].by = here.hosts[k].by;
    }
    run.socketError = here.socketError;
    run.stopped = here.stopped;
  }

  const std::vector<SshOutcome> outcomes = answers.get();
  // After a stop the relays' outcomes are dropped: their hosts keep only the address set above,
  // and no run is recorded.
  if (options.stop.stop_requested()) {
    run.stopped = true;
    return run;
  }
  std::size_t g = 0;
  for (const auto& [relay, asked] : relays) {
    const SshOutcome& outcome = outcomes[g];
    // The relay's kelvano-cli exits 1 when a host did not answer, and says
    // so in its JSON all the same; a refusal or a failure of ssh leaves none.
    const bool ran = outcome.end == SshOutcome::End::Succeeded || outcome.end == SshOutcome::End::Failed;
    const auto answer = ran ? ParseRelayStatusAnswer(outcome.output) : std::nullopt;
    int code = 0;
    {
      // Stored before the results go out and unlocked by then, so onResult may call LastRunOf with
      // the code it receives.
      std::lock_guard lock(mutex_);
      code = CodeOf(relay);
      runs_[static_cast<std::size_t>(code)] = RelayRun{relay, commands[g], outcome};
    }
    for (std::size_t k : asked.indexes) {
      const auto found = answer ? answer->find(addresses[k]) : decltype(answer->end()){};
      if (answer && found != answer->end()) {
        run.hosts[k].result = found->second.result;
        run.hosts[k].by = found->second.by;
      } else {
        SweepResult none;
        none.outcome = roError;
        none.error = {Fault::RelayFailed, code};
        run.hosts[k].result = none;
      }
      if (options.onResult) options.onResult({k}, run.hosts[k]);
    }
    ++g;
  }
  return run;
}
