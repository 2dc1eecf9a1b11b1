// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/discover_report.h"

#include "cli/output/json_text.h"
#include "cli/output/report_format.h"
#include "cli/texts/message_texts.h"

#include <utility>

std::string UnusableInterfaceText(const std::string& why) {
  // The keys must equal the English reasons of PlanSubnets letter for letter, since they are
  // compared whole. Rewording one there means rewording it here.
  static const std::pair<const char*, Msg> kWords[] = {
      {"is a loopback interface", Msg::IsLoopback}, {"is a point-to-point link", Msg::IsPointToPoint},
      {"is down", Msg::IsDown},                     {"has no neighbour table (no ARP)", Msg::HasNoArp},
      {"has no IPv4 subnet", Msg::HasNoSubnet},     {"does not exist", Msg::DoesNotExist},
  };
  for (const auto& [english, msg] : kWords)
    if (why == english) return Text(msg);
  // A reason missing from the table is passed on in English, so the user still learns why.
  return why;
}

const char* InListWord(DiscoveredLine::InList inList) {
  switch (inList) {
    case DiscoveredLine::InList::Listed: return "listed";
    case DiscoveredLine::InList::Added: return "added";
    // New shares the return below, which also covers a value outside the enum.
    case DiscoveredLine::InList::New: break;
  }
  return "new";
}

// The host passes through CellText, the other columns go out as they are. No computers give an
// empty text.
std::string DiscoverText(const std::vector<DiscoveredLine>& lines) {
  std::string text;
  for (const auto& line : lines)
    text += line.address + '\t' + line.mac + '\t' + (line.host.empty() ? "-" : CellText(line.host)) + '\t' +
            InListWord(line.inList) + '\n';
  return text;
}

std::string DiscoverJson(const std::vector<DiscoveredLine>& lines) {
  std::vector<JsonObject> computers;
  // Unlike the text form this adds interface and state, and a missing host is null instead of "-".
  for (const auto& line : lines) {
    computers.push_back({{"address", JsonValue::String(line.address)},
                         {"mac", JsonValue::String(line.mac)},
                         {"host", line.host.empty() ? JsonValue::Null() : JsonValue::String(line.host)},
                         {"interface", JsonValue::String(line.interfaceName)},
                         {"state", JsonValue::String(line.state)},
                         {"list", JsonValue::String(InListWord(line.inList))}});
  }
  return JsonArray(computers);
}
