// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/report_format.h"

#include "cli/output/json_text.h"
#include "net/base/errors.h"

#include <cstdio>

namespace {

std::string Milliseconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", ms);
  return text;
}

// An unreachable or TTL-expired outcome counts too, because some machine did reply, if not with an
// echo. Both reports use this test to decide whether the time may be read.
bool HasRoundTrip(const SweepResult& result) { return result.outcome != roTimedOut && result.outcome != roError; }

// Another device's answer overrides the outcome word, so a host whose address answered from the
// wrong MAC is not listed as "on".
const char* LineOutcome(const StatusLine& line) {
  return line.otherDevice ? "other-device" : OutcomeWord(line.result.outcome);
}

// Call this only when macLookedUp is set. "unknown" then means that the lookup found nothing,
// while the callers show "-" or null when there was no lookup.
std::string SeenMacText(const StatusLine& line) {
  return line.macSeen ? FormatMacDashes(*line.macSeen) : "unknown";
}

JsonValue StringOrNull(const std::string& text) { return text.empty() ? JsonValue::Null() : JsonValue::String(text); }

}  // namespace

JsonValue ReasonJson(const Reason& reason) {
  return JsonInlineObject({{"code", JsonValue::String(reason.code)}, {"message", JsonValue::String(reason.message)}});
}

std::string ListText(const std::vector<ListedComputer>& list) {
  std::string text;
  for (const auto& entry : list)
    text += CellText(entry.host) + '\t' + CellText(entry.description) + '\t' + CellText(entry.mac) + '\t' +
            CellText(entry.status) + '\n';
  return text;
}

// Unlike ListText, this passes the texts on without CellText, so a tab in a description survives
// as \t instead of turning into a blank.
std::string ListJson(const std::vector<ListedComputer>& list) {
  std::vector<JsonObject> entries;
  for (const auto& entry : list) {
    entries.push_back({{"host", JsonValue::String(entry.host)},
                       {"description", JsonValue::String(entry.description)},
                       {"mac", JsonValue::String(entry.mac)},
                       {"status", JsonValue::String(entry.status)}});
  }
  return JsonArray(entries);
}

// There is no default label, so a compiler can warn when an enumerator is added without a word.
// roError and any value outside the enumeration end at the final return.
const char* OutcomeWord(TReplyOutcome outcome) {
  switch (outcome) {
    case roEcho: return "on";
    case roTimedOut: return "off";
    case roUnreachable: return "unreachable";
    case roTtlExpired: return "ttl-expired";
    case roError: break;
  }
  return "error";
}

bool Answered(const StatusLine& line) { return line.result.outcome == roEcho && !line.otherDevice; }

std::string StatusText(const std::vector<StatusLine>& lines, bool withMac) {
  std::string text;
  for (const auto& line : lines) {
    text += CellText(line.host) + '\t' + (line.address.empty() ? "-" : line.address) + '\t' + LineOutcome(line) +
            '\t' + (HasRoundTrip(line.result) ? Milliseconds(line.result.roundTripMs) : "-");
    if (withMac) text += '\t' + (line.macLookedUp ? SeenMacText(line) : "-");
    text += '\n';
  }
  return text;
}

// Works on the same lines as StatusText but keeps more: the time has three decimals instead of
// two, so 0.4217 ms is 0.422 here and "0.42 ms" there.
std::string StatusJson(const std::vector<StatusLine>& lines, bool withMac) {
  std::vector<JsonObject> hosts;
  for (const auto& line : lines) {
    const bool roundTrip = HasRoundTrip(line.result);
    // "by" depends on the raw outcome, so it is filled even when "answered" is false because
    // another device replied. For "error", a reason set on the line wins over the probe's own
    // code, and a code of 0 gives null. "ttl" needs both a reply and an ICMP check.
    JsonObject host{
        {"host", JsonValue::String(line.host)},
        {"address", StringOrNull(line.address)},
        {"outcome", JsonValue::String(LineOutcome(line))},
        {"answered", JsonValue::Boolean(Answered(line))},
        {"roundTripMs", roundTrip ? JsonValue::Number(line.result.roundTripMs, 3) : JsonValue::Null()},
        {"from", roundTrip ? JsonValue::String(FormatIPv4(line.result.from)) : JsonValue::Null()},
        {"ttl", roundTrip && line.by.kind == Check::Kind::Icmp ? JsonValue::Integer(line.result.ttl)
                                                                : JsonValue::Null()},
        {"by", line.result.outcome == roEcho ? JsonValue::String(CheckText(line.by)) : JsonValue::Null()},
        {"error", line.reason           ? ReasonJson(*line.reason)
                  : !line.result.error ? JsonValue::Null()
                                       : ReasonJson(ReasonOfCode(line.result.error, ReasonUse::Probe))},
    };
    // For a host that did not come from the list these two keys are left out altogether, not set
    // to null.
    if (line.fromList) {
      host.push_back({"description", JsonValue::String(line.description)});
      host.push_back({"mac", JsonValue::String(line.mac)});
    }
    // The key appears only when the MAC check was asked for; null then means that no lookup was
    // made for this host.
    if (withMac) host.push_back({"macSeen", line.macLookedUp ? JsonValue::String(SeenMacText(line)) : JsonValue::Null()});
    // The object is moved from here, so any further field has to be added before this line.
    hosts.push_back(std::move(host));
  }
  return JsonArray(hosts);
}
