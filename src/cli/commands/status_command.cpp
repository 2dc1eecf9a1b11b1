// `status`: every host probed at once through one echo sweep.
#include "cli_commands.h"

#include "echo_sweep.h"
#include "errors.h"
#include "host_to_address.h"
#include "name_matching.h"
#include "mac_check.h"
#include "message_texts.h"
#include "report_format.h"

#include <ostream>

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

}  // namespace

int RunStatus(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
              std::ostream& err) {
  std::vector<Probed> probed = Collect(options, list);

  ExitStatus exitStatus;
  std::vector<IPv4Bytes> addresses;
  std::vector<std::size_t> resolved;  // positions in `probed` of the addresses
  for (std::size_t i = 0; i < probed.size(); ++i) {
    Probed& p = probed[i];
    try {
      const IPv4Bytes address = LookupIPv4(p.hostBytes);
      p.line.address = FormatIPv4(address);
      addresses.push_back(address);
      resolved.push_back(i);
    } catch (const KelvanoError& error) {
      cli::Complain(err, cli::HostMissingMessage(p.line.host, ReasonOf(error).message));
      p.line.result = {roError, 0, {}, 0, error.what()};
      exitStatus.UsageError();
    }
  }

  if (!addresses.empty()) {
    try {
      EchoSweep sweep;
      SweepOptions sweepOptions;
      sweepOptions.timeoutMs = options.timeoutMs;
      auto results = sweep.Run(addresses, sweepOptions);
      for (std::size_t k = 0; k < resolved.size(); ++k) {
        StatusLine& line = probed[resolved[k]].line;
        line.result = results[k];
        // The host exists; the request could not leave (to a broadcast
        // address, say).
        if (line.result.outcome == roError)
          cli::Complain(err, line.host, ReasonOfMessage(line.result.error, ReasonUse::Probe).message);
      }
    } catch (const KelvanoError& error) {
      // Without a socket nothing could be probed at all.
      cli::Complain(err, Text(Msg::CannotProbe, {ReasonOf(error, ReasonUse::Probe).message}));
      for (std::size_t i : resolved) probed[i].line.result = {roError, 0, {}, 0, error.what()};
      exitStatus.UsageError();
    }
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
