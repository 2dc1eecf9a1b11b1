// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A probe engine that asks the relays of other networks for their hosts: the
// addresses whose network takes its status from a relay go to that relay,
// one `ssh RELAY kelvano-cli status --json ADDRESS...` per relay, all relays
// at once and at the same time as the echo requests the engine it wraps
// sends for the others. So the window's refresh and watches, and
// `kelvano-cli status`, all take the same way, and a refresh still lasts
// one probe timeout plus the ssh connection, however many relays it asks.
//
// A relay that gives no status (down, a refused key, no kelvano-cli there,
// an answer that is no status, an address it left out) fails each of its
// hosts with Fault::RelayFailed, whose code numbers the relay: LastRunOf()
// tells which relay that is and what became of its last run, for a caller
// that names each relay once.

#include "net/probe/probe_pipeline.h"
#include "net/remote/ssh_command.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class RelayProbeEngine final : public ProbeEngine {
public:
  // For each address, the relay to ask for it; none: probed from here. Asked
  // once per probe, on the thread that probes.
  using RelayPlan = std::function<std::vector<std::optional<std::string>>(const std::vector<IPv4Bytes>& addresses)>;

  struct RelayRun {
    std::string relay;
    SshCommand command;
    // Succeeded or Failed with output: it answered, but gave no status
    // (for the host).
    SshOutcome outcome;
  };

  RelayProbeEngine(std::shared_ptr<ProbeEngine> here, RelayPlan plan);

  ProbePipelineRun Resolve(const std::vector<std::string>& hosts, const ProbePipelineOptions& options) override;
  ProbePipelineRun Probe(const std::vector<IPv4Bytes>& addresses, const ProbePipelineOptions& options) override;

  // The last run of the relay a Fault::RelayFailed code names; none for a
  // code of no relay. Safe on any thread.
  std::optional<RelayRun> LastRunOf(int code) const;

  // How long a relay may take: its connection, its own probe's timeout and
  // the start of kelvano-cli there.
  static std::chrono::milliseconds TimeLimit(int timeoutMs);

private:
  int CodeOf(const std::string& relay);  // with mutex_ held

  std::shared_ptr<ProbeEngine> here_;
  RelayPlan plan_;
  mutable std::mutex mutex_;
  std::vector<std::string> relays_;  // by code
  std::vector<RelayRun> runs_;
};
