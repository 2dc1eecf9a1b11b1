// SPDX-License-Identifier: GPL-3.0-or-later
// `wake`: magic packets for the named computers, then, if asked, a wait
// until they answer.
#include "cli/cli_commands.h"
#include "cli/commands/cli_networks.h"

#include "cli/commands/name_matching.h"
#include "cli/commands/probe_plan.h"
#include "cli/output/json_text.h"
#include "cli/output/report_format.h"
#include "cli/output/utf8_text.h"
#include "cli/texts/message_language.h"
#include "cli/texts/message_texts.h"
#include "list/networks/network_routes.h"
#include "list/texts/remote_texts.h"
#include "net/base/child_process.h"
#include "net/base/errors.h"
#include "net/base/program_defaults.h"
#include "net/probe/probe_pipeline.h"
#include "net/probe/probe_until.h"
#include "net/names/host_to_address.h"
#include "net/rtnetlink/broadcast_interfaces.h"
#include "net/wake/interface_sender.h"
#include "net/wake/ipv6_sender.h"
#include "net/wake/mac_address.h"
#include "net/wake/udp_sender.h"
#include "net/wake/wake_payload.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRepeatInterval = std::chrono::milliseconds(100);

struct Wakeable {
  std::string name;        // the NAME that asked for it
  std::string label;       // UTF-8, for messages and the --wait report
  std::string hostBytes;   // the entry's host name; empty for a MAC given directly
  std::string packet;      // empty when it could not be built
  std::string via;         // the relay that wakes it; empty: woken from here
  bool sendFailed = false;
  std::optional<Reason> failure;  // why nothing was sent
  // --wait: when it answered, counted from the wake.
  std::optional<double> upAfterSeconds;
};

std::vector<Wakeable> BuildPackets(const CliOptions& options, const std::vector<ListedComputer>& list,
                                   std::ostream& err, ExitStatus& exitStatus) {
  std::vector<Wakeable> wakeables;
  for (const auto& target : MatchNames(list, options.names, NameUse::Wake)) {
    Wakeable w;
    w.name = target.name;
    if (target.kind == NamedTarget::Kind::Unknown) {
      cli::Complain(err, Text(Msg::UnknownName, {target.name}));
      w.failure = Reason{"unknown-name", Text(Msg::UnknownName, {target.name})};
      exitStatus.UsageError();
      wakeables.push_back(std::move(w));
      continue;
    }
    if (target.kind == NamedTarget::Kind::Entry) {
      const ListedComputer& entry = list[target.position];
      w.label = entry.host;
      w.hostBytes = entry.hostBytes;
      w.packet = entry.packet;
      if (entry.noMac) w.failure = NoMacReason();
      if (entry.macFault) w.failure = MacTextReason(entry.mac, entry.macFault->kind, entry.macFault->quote);
    } else {
      w.label = target.name;
      // A MAC address given directly is read in any of its usual notations
      // (00:11:22:33:44:55 too); a text none of them covers is read as the
      // window reads a MAC text.
      const std::optional<MacBytes> mac = ParseMacAddress(target.name);
      const MagicPacketResult built = MakeMagicPacket(mac ? FormatMacDashes(*mac) : target.name);
      w.packet = built.packet;
      if (built.fault) w.failure = MacTextReason(target.name, built.fault->kind, ValidUtf8(built.fault->quote));
    }
    if (w.failure) {
      // The other computers are still woken.
      cli::Complain(err, w.label, w.failure->message);
      exitStatus.SomeFailed();
    }
    if (options.password && !w.packet.empty()) w.packet = WithSecureOnPassword(w.packet, *options.password);
    wakeables.push_back(std::move(w));
  }
  return wakeables;
}

// Sends every packet `repeat` times, rounds 100 ms apart.
void SendPackets(const CliOptions& options, std::vector<Wakeable>& wakeables, std::ostream& err,
                 ExitStatus& exitStatus) {
  // Nothing to send from here: every packet goes through a relay.
  if (std::none_of(wakeables.begin(), wakeables.end(),
                   [](const Wakeable& w) { return !w.packet.empty() && w.via.empty(); }))
    return;
  std::optional<UdpSender> udp;
  std::optional<InterfaceSender> device;
  std::optional<AllNodesSender> allNodes;
  std::function<void(const std::string&)> send;
  try {
    if (options.ipv6) {
      allNodes.emplace(options.interfaceName);
      send = [&](const std::string& data) { allNodes->Send(static_cast<std::uint16_t>(options.port), data); };
    } else if (options.interfaceName.empty()) {
      udp.emplace();
      udp->Host = FormatIPv4(options.broadcast);
      udp->Port = options.port;
      udp->SetBroadcastEnabled(true);
      // The limited broadcast (the default destination) leaves through every
      // local network, as the window's does; any other address goes where
      // the routing table sends it.
      udp->BroadcastInterfaces = ReadBroadcastInterfaces();
      send = [&](const std::string& data) { udp->SendDatagram(data); };
    } else {
      device.emplace(options.interfaceName);
      send = [&](const std::string& data) {
        device->SendTo(options.broadcast, static_cast<std::uint16_t>(options.port), data);
      };
    }
  } catch (const KelvanoError& error) {
    const Reason why = ReasonOf(error);
    cli::Complain(err, Text(Msg::CannotSend, {why.message}));
    for (auto& w : wakeables) {
      if (!w.via.empty()) continue;
      w.sendFailed = true;
      if (!w.failure) w.failure = why;
    }
    exitStatus.SomeFailed();
    return;
  }

  for (int round = 0; round < options.repeat; ++round) {
    if (round > 0) std::this_thread::sleep_for(kRepeatInterval);
    for (auto& w : wakeables) {
      if (w.packet.empty() || w.sendFailed || !w.via.empty()) continue;
      try {
        send(w.packet);
      } catch (const KelvanoError& error) {
        w.failure = ReasonOf(error);
        cli::Complain(err, w.label, w.failure->message);
        w.sendFailed = true;
        exitStatus.SomeFailed();
      }
    }
  }
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

// Probes the woken computers once a second until each answers or the time
// is up; prints each as it comes up, then those that did not (with --json
// they are in the JSON at the end). Their names are looked up once, all at
// the same time, before the first probe.
void WaitForHosts(const CliOptions& options, const NetworksFile& networks, std::vector<Wakeable>& wakeables,
                  Clock::time_point wokenAt, std::ostream& out, std::ostream& err, ExitStatus& exitStatus) {
  const bool lines = !options.json && !options.quiet;
  std::vector<Wakeable*> named;
  std::vector<std::string> hosts;
  for (auto& w : wakeables) {
    if (w.hostBytes.empty() || w.packet.empty() || w.sendFailed) continue;
    named.push_back(&w);
    hosts.push_back(w.hostBytes);
  }
  ProbePipeline pipeline;
  const ProbePipelineRun resolved = pipeline.Resolve(hosts);
  const auto deadline = wokenAt + std::chrono::seconds(*options.waitSeconds);
  ProbeUntil until;
  std::vector<Wakeable*> waiting;  // by watch id
  for (std::size_t i = 0; i < named.size(); ++i) {
    const HostProbe& host = resolved.hosts[i];
    if (host.address) {
      until.Add({waiting.size(), *host.address, deadline, WatchTarget::Up});
      waiting.push_back(named[i]);
    } else {
      cli::Complain(err, cli::HostMissingMessage(named[i]->label, ReasonOfCode(host.lookupError).message));
      exitStatus.UsageError();
    }
  }

  ProbePipelineOptions probing;
  probing.checksFor = ChecksOfOptions(options, networks);
  bool noSocketSaid = false;
  while (!until.Empty()) {
    const auto roundStart = Clock::now();
    const ProbeUntil::Round round = until.RunRound(pipeline, roundStart, probing);
    // Computers with a TCP check are still waited for.
    if (round.noSocket && !std::exchange(noSocketSaid, true)) cli::ReportNoSocket(err, round.noSocket);
    for (const ProbeUntil::Reaching& up : round.reached) {
      Wakeable& woken = *waiting[up.id];
      const auto answeredAt = roundStart - wokenAt + std::chrono::milliseconds(up.outcome.ms);
      woken.upAfterSeconds = std::chrono::duration<double>(answeredAt).count();
      if (!lines) continue;
      out << CellText(woken.label) << "\tup after " << Seconds(*woken.upAfterSeconds) << '\n';
      out.flush();
    }
    if (!out) return;  // the report is lost; RunCli names the failure
    if (!until.Empty()) std::this_thread::sleep_until(std::min(deadline, until.NextRound()));
  }
  for (const Wakeable* w : waiting) {
    if (w->upAfterSeconds) continue;
    if (lines) out << CellText(w->label) << "\tnot up after " << *options.waitSeconds << " s\n";
    exitStatus.SomeFailed();
  }
}
// One object per computer asked for, in the order of the NAMEs.
std::string WakeJson(const CliOptions& options, const std::vector<Wakeable>& wakeables) {
  std::vector<JsonObject> objects;
  for (const auto& w : wakeables) {
    const std::optional<WakePayload> payload = RecognizeWakePayload(w.packet);
    JsonObject object{
        {"name", JsonValue::String(w.name)},
        {"host", w.hostBytes.empty() ? JsonValue::Null() : JsonValue::String(w.label)},
        {"mac", payload ? JsonValue::String(FormatMacDashes(payload->target)) : JsonValue::Null()},
        {"sent", JsonValue::Boolean(!w.packet.empty() && !w.sendFailed)},
        {"via", w.via.empty() ? JsonValue::Null() : JsonValue::String(w.via)},
        {"error", w.failure ? ReasonJson(*w.failure) : JsonValue::Null()},
    };
    if (options.waitSeconds) {
      const bool waited = !w.hostBytes.empty() && !w.packet.empty() && !w.sendFailed;
      object.push_back({"up", waited ? JsonValue::Boolean(w.upAfterSeconds.has_value()) : JsonValue::Null()});
      object.push_back({"upAfterSeconds",
                        w.upAfterSeconds ? JsonValue::Number(*w.upAfterSeconds, 1) : JsonValue::Null()});
    }
    objects.push_back(std::move(object));
  }
  return JsonArray(objects);
}

// Which computers go through a relay: all with --via, otherwise those whose
// address lies in a network of networks.ini that has one. Sets their `via`
// and returns one group per relay (and wake command).
std::vector<RelayWakeGroup> PlanRelays(const CliOptions& options, const NetworksFile& networks,
                                       std::vector<Wakeable>& wakeables) {
  std::vector<std::optional<MacBytes>> macs;
  std::vector<std::string> hosts;
  for (const auto& w : wakeables) {
    const auto payload = RecognizeWakePayload(w.packet);
    macs.push_back(payload ? std::optional(payload->target) : std::nullopt);
    hosts.push_back(w.hostBytes);
  }
  WakePlan plan;
  if (!options.via.empty())
    plan = PlanWakeVia(macs, options.via);
  else if (networks.AnyRelay())
    plan = PlanWake(macs, NetworksOfHosts(networks, hosts));
  for (const auto& group : plan.relays)
    for (std::size_t member : group.members) wakeables[member].via = group.relay;
  return plan.relays;
}

// One ssh per relay, all at once; a relay that fails is named with its
// computers and ssh's or the remote command's reason, and so are they.
void WakeThroughRelays(const std::vector<RelayWakeGroup>& groups, std::vector<Wakeable>& wakeables,
                       const std::vector<SshOutcome>& outcomes, std::ostream& err, ExitStatus& exitStatus) {
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (outcomes[g].Succeeded()) continue;
    const std::string why =
        SshFailureText(outcomes[g], groups[g].Command(), static_cast<int>(CurrentMessageLanguage())).toStdString();
    std::string names;
    for (std::size_t member : groups[g].members) names += (names.empty() ? "" : ", ") + wakeables[member].label;
    cli::Complain(err, groups[g].relay, Text(Msg::RelayNotWoken, {names, why}));
    for (std::size_t member : groups[g].members) {
      wakeables[member].sendFailed = true;
      wakeables[member].failure = Reason{"relay-failed", why};
    }
    exitStatus.SomeFailed();
  }
}

// --then: the user's command, once every computer asked for has answered.
// A NAME that was not waited for (a MAC address given directly, a host
// that could not be found, a packet not sent) has not been seen to answer,
// so the command does not run then either.
int RunThen(const CliOptions& options, const std::vector<Wakeable>& wakeables, std::ostream& out, std::ostream& err,
            ExitStatus& exitStatus) {
  const bool allUp = std::all_of(wakeables.begin(), wakeables.end(),
                                 [](const Wakeable& w) { return w.upAfterSeconds.has_value(); });
  if (!allUp || exitStatus.Value() != kExitSuccess) {
    exitStatus.SomeFailed();
    return exitStatus.Value();
  }
  std::string up;
  for (const auto& w : wakeables) up += (up.empty() ? "" : " ") + w.label;
  // The report is out before the command writes beside it.
  out.flush();
  ChildRunOptions run;
  run.inheritOutput = true;
  run.endOnCallerSignals = true;
  const ChildResult result = RunChildProgram({{"sh", "-c", *options.thenCommand}, {"KELVANO_UP=" + up}}, run);
  switch (result.end) {
    case ChildResult::End::Exited: return result.exitStatus;
    case ChildResult::End::Signalled: return 128 + result.signal;
    case ChildResult::End::Stopped: return 128 + (result.callerSignal != 0 ? result.callerSignal : SIGTERM);
    case ChildResult::End::TimedOut: return 128 + SIGTERM;
    case ChildResult::End::NotStarted: break;
  }
  cli::Complain(err, Text(Msg::CannotRunThen, {ReasonOfErrno(result.startError).message}));
  return result.startError == ENOENT ? 127 : 126;
}

}  // namespace

int RunWake(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
            std::ostream& err) {
  NetworksFile networks;
  if (options.via.empty() && !options.ignoreNetworks && !cli::ReadNetworks(networks, err)) return kExitUsage;
  ExitStatus exitStatus;
  std::vector<Wakeable> wakeables = BuildPackets(options, list, err, exitStatus);
  const std::vector<RelayWakeGroup> groups = PlanRelays(options, networks, wakeables);
  std::vector<SshCommand> commands;
  for (const auto& group : groups) commands.push_back(group.Command());
  // The relays are asked while the packets from here leave.
  auto relayed = std::async(std::launch::async, [&commands] { return RunSshCommands(commands); });
  const auto wokenAt = Clock::now();
  SendPackets(options, wakeables, err, exitStatus);
  WakeThroughRelays(groups, wakeables, relayed.get(), err, exitStatus);
  if (options.waitSeconds) WaitForHosts(options, networks, wakeables, wokenAt, out, err, exitStatus);
  if (options.json) out << WakeJson(options, wakeables);
  if (options.thenCommand) return RunThen(options, wakeables, out, err, exitStatus);
  return exitStatus.Value();
}
