// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What kelvano-cli prints: tab-separated lines for people and shell tools,
// and JSON for scripts.

#include "cli/commands/list_snapshot.h"
#include "cli/output/json_text.h"
#include "cli/output/terminal_output.h"
#include "cli/texts/error_reasons.h"
#include "net/probe/echo_sweep.h"
#include "net/probe/probe_check.h"
#include "net/wake/mac_address.h"

#include <string>
#include <vector>

// An error in JSON, alike in every report: {"code": ..., "message": ...},
// the stable code and the words in the message language.
JsonValue ReasonJson(const Reason& reason);

// Cells of the tab-separated lines go through CellText (terminal_output.h):
// control characters (a tab or line break would split the line, an escape
// sequence would steer the terminal) become blanks. JSON keeps texts
// exactly, escaped.

// `list`: host, description, MAC text and stored status of every entry, in
// list order.
std::string ListText(const std::vector<ListedComputer>& list);
std::string ListJson(const std::vector<ListedComputer>& list);

// One probed host of `status`.
struct StatusLine {
  std::string host;         // UTF-8: the entry's host name or the NAME given
  std::string description;  // entries only
  std::string mac;          // entries only
  bool fromList = false;
  std::string address;      // dotted; empty when the name could not be resolved
  SweepResult result;
  Check by{};  // the check `result` came from
  // --verify-mac, after an echo reply: the MAC the neighbour table holds for
  // the answering address (none: a routed host, "unknown"), and whether it
  // is another than the entry's.
  bool macLookedUp = false;
  std::optional<MacBytes> macSeen{};
  bool otherDevice = false;
  // The error when it is no probe's (a relay that did not answer); none:
  // the probe's own, if any.
  std::optional<Reason> reason{};
};

// An echo reply, and (with --verify-mac) from the entry's own MAC.
bool Answered(const StatusLine& line);

// "on", "off", "unreachable", "ttl-expired" or "error".
const char* OutcomeWord(TReplyOutcome outcome);

// host, address, outcome ("other-device" for an answer from another MAC)
// and round-trip time ("0.42 ms", "-" without one). `withMac` (--verify-mac)
// adds the MAC seen: "unknown" without a neighbour entry, "-" (JSON "macSeen":
// null) without an answer. JSON gives an outcome "error" its reason as
// "error" (ReasonJson), null otherwise, and an answer the check it came by
// as "by" ("icmp", "tcp:22"; null without one); a TCP answer has no "ttl".
std::string StatusText(const std::vector<StatusLine>& lines, bool withMac = false);
std::string StatusJson(const std::vector<StatusLine>& lines, bool withMac = false);
