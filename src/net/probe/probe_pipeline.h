// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// From host texts to results: how the window's refresh, `kelvano-cli
// status` and `wake --wait` all probe.
//
//   1. Every distinct host text is looked up once, all at the same time
//      (HostLookups: address literals at once, names on threads of their
//      own), through LookupIPv4 as a single probe takes it. A host that
//      cannot be resolved fails as soon as that is known.
//   2. Once every lookup has ended, every distinct address gets the checks
//      of its plan (probe_check.h; an echo request unless told otherwise),
//      all at the same time: the echo requests through one EchoSweep, the
//      TCP connects (TcpConnects) in the same poll loop, so a run lasts
//      about one lookup time plus one timeout however many hosts and
//      checks it has. An address is up when any of its checks answers, with
//      the round trip of the first answer; without an answer its result is
//      the one that says most (a router's unreachable or TTL expired over
//      silence, silence over a check that could not be made).
//   3. Results come back per input: inputs that share a text, or texts that
//      share an address, share one result. Each is reported as soon as it
//      is known, through onResult, and all of them at the end.
//
// Everything runs on the calling thread except the lookups; onResult is
// called on the calling thread too, so a worker can post its results on as
// it likes, and a command can run the pipeline directly. A stop request
// ends a run within milliseconds: the wait for the lookups ends at once
// (threads still inside the resolver finish there on their own), the sweep
// between two short waits.
//
// Without an ICMP socket, an address whose plan has TCP checks is still
// checked by them; only an address with nothing but the echo request
// fails with Fault::NoSocket.
//
// The pipeline keeps its ICMP socket from one run to the next (kelvano-cli's
// `wake --wait` probes once a second), and sequence numbers stay unique in
// the process, as EchoSweep hands them out.

#include "net/base/program_defaults.h"
#include "net/probe/probe_check.h"
#include "net/probe/probe_outcome.h"
#include "net/probe/echo_round.h"
#include "net/names/host_lookups.h"
#include "net/names/host_to_address.h"

#include <chrono>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class EchoSweep;

// What became of one input.
struct HostProbe {
  std::optional<IPv4Bytes> address;  // once resolved
  ErrorCode lookupError;             // the lookup failed: nothing was probed
  // The result of its checks, once known: roEcho for an answer (an echo
  // reply, or a TCP connect accepted or refused), roTimedOut without one in
  // time; roError for a request that could not leave, for a redirect and
  // the like (with otherErrorsFail) and, with Fault::NoSocket, when no ICMP
  // socket could be had for an echo request.
  std::optional<SweepResult> result;
  Check by;  // the check `result` came from

  bool Known() const { return static_cast<bool>(lookupError) || result.has_value(); }
};

// The outcome of one input; the round trip as the echo probe measures it.
// An input without a result yet (a stopped run) failed.
ProbeOutcome OutcomeOf(const HostProbe& probe);

struct ProbePipelineOptions {
  int timeoutMs = kEchoTimeoutMs;  // per request, counted from its own send
  std::chrono::microseconds sendInterval{1000};
  // When not zero, all requests leave within it: for a long list the
  // interval shrinks (the window's refresh: 250 ms).
  std::chrono::microseconds sendSpread{0};
  // A redirect, source quench or parameter problem quoting a request fails
  // its host, as it fails a single probe (the window); otherwise it is
  // passed over (kelvano-cli).
  bool otherErrorsFail = false;
  std::stop_token stop;
  // Called once for each result as soon as it is known, with every input it
  // belongs to, on the thread that runs the pipeline; no more once a stop
  // has been requested.
  std::function<void(const std::vector<std::size_t>& inputs, const HostProbe& result)> onResult;
  // The lookup of one host text; tests give their own.
  HostLookups::Lookup lookup = LookupIPv4;
  // The checks of each address, asked once per distinct address of a run;
  // without it every address gets an echo request alone.
  ChecksFor checksFor;
};

struct ProbePipelineRun {
  std::vector<HostProbe> hosts;  // one per input, in the inputs' order
  // Why no ICMP socket could be had, for a caller that says so once:
  // Fault::None when one was had, or when no address had to go by the echo
  // request alone.
  ErrorCode socketError;
  bool stopped = false;  // then some results may be unknown
};

// The two steps of a probe, as whoever asks "is it up?" takes them: the
// pipeline below, or a test's world. Run() is the two in a row.
class ProbeEngine {
public:
  virtual ~ProbeEngine() = default;

  // Every result has an address or a lookup error, and onResult reports the
  // lookup errors.
  virtual ProbePipelineRun Resolve(const std::vector<std::string>& hosts, const ProbePipelineOptions& options) = 0;

  // Checks every address (known already, from Resolve) by its plan; the
  // step a later way per address (a relay) widens.
  virtual ProbePipelineRun Probe(const std::vector<IPv4Bytes>& addresses, const ProbePipelineOptions& options) = 0;

  // Looks the hosts up and probes what they resolve to; onResult reports
  // each result as it comes, with every input it belongs to.
  ProbePipelineRun Run(const std::vector<std::string>& hosts, const ProbePipelineOptions& options = {});
};

class ProbePipeline final : public ProbeEngine {
public:
  ProbePipeline();
  ~ProbePipeline() override;
  ProbePipeline(const ProbePipeline&) = delete;
  ProbePipeline& operator=(const ProbePipeline&) = delete;

  using ProbeEngine::Run;
  ProbePipelineRun Resolve(const std::vector<std::string>& hosts, const ProbePipelineOptions& options = {}) override;
  ProbePipelineRun Probe(const std::vector<IPv4Bytes>& addresses, const ProbePipelineOptions& options = {}) override;

  // The interval between two requests of a run over `targets` addresses.
  static std::chrono::microseconds SendInterval(const ProbePipelineOptions& options, std::size_t targets);

private:
  std::unique_ptr<EchoSweep> sweep_;  // made at the first probe that needs it
};
