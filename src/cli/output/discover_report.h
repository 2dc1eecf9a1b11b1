// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What `discover` prints: one line (or JSON object) per computer found.

#include <string>
#include <vector>

struct DiscoveredLine {
  enum class InList {
    Listed,  // an entry of the list has its MAC
    New,     // none has
    Added,   // appended by --add in this run
  };
  std::string address;  // dotted
  std::string mac;      // the list's dash form
  std::string host;     // UTF-8 reverse name; empty when there is none
  std::string interfaceName;
  std::string state;    // of the neighbour entry: "reachable", "stale", ...
  InList inList = InList::New;
};

// Why `discover --interface` finds nothing to search there, as PlanSubnets
// says it ("is down", in English, for logs), in the message language.
std::string UnusableInterfaceText(const std::string& why);

// "listed", "new" or "added".
const char* InListWord(DiscoveredLine::InList inList);

// address, MAC, host ("-" without one) and InListWord, tab-separated.
std::string DiscoverText(const std::vector<DiscoveredLine>& lines);
// address, mac, host (the reverse name, null without one), interface,
// state, list.
std::string DiscoverJson(const std::vector<DiscoveredLine>& lines);
