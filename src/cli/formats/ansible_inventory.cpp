// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/formats/ansible_inventory.h"

#include <algorithm>
#include <cstdio>

namespace {

// Turns hosts into Ansible inventory YAML built as plain text. AnsibleInventory collects the
// distinct groups first, then goes through the hosts once per group, so hosts of one group come
// out together even when the input mixes them. Values pass through YamlQuoted, while group names
// are written bare and so must already be plain keys, such as AnsibleGroupName returns.
constexpr char kUngrouped[] = "ungrouped";

bool IsNameCharacter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string Hex(const char* format, unsigned value) {
  char text[12];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string AnsibleGroupName(const std::string& network, std::vector<std::string>& taken) {
  std::string name;
  for (const char ch : network) {
    const auto c = static_cast<unsigned char>(ch);
    // A character Ansible does not take (a blank, "-", a letter beyond
    // ASCII, one byte of it at a time) becomes one "_".
    const char kept = IsNameCharacter(c) ? static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) : '_';
    // Folds a run of replaced bytes into one "_": the two UTF-8 bytes of "ü" give a single one.
    // Underscores present in the network's name are all kept.
    if (kept == '_' && !name.empty() && name.back() == '_' && !IsNameCharacter(c)) continue;
    name += kept;
  }
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) name = "net_" + name;
  if (name == "all" || name == kUngrouped) name += "_network";
  // Compared after all rewriting, so "Lab 2" and then "lab-2" give lab_2 and lab_2_2.
  std::string unique = name;
  for (int n = 2; std::find(taken.begin(), taken.end(), unique) != taken.end(); ++n) unique = name + "_" + std::to_string(n);
  taken.push_back(unique);
  return unique;
}

std::string YamlQuoted(const std::string& utf8) {
  std::string quoted = "\"";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // Unsigned, because a negative char from a multi-byte character would pass the c < 0x20 test
    // below.
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      // An escape character becomes \x1b.
      quoted += Hex("\\x%02x", c);
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
      // C1 controls (U+0080 to U+009F): YAML wants them escaped too.
      quoted += Hex("\\u%04x", static_cast<unsigned char>(utf8[++i]));
    } else {
      // Other UTF-8 bytes are copied unchanged.
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

std::string AnsibleInventory(const std::vector<InventoryHost>& hosts) {
  std::vector<std::string> groups;
  for (const auto& host : hosts) {
    const std::string group = host.group.empty() ? kUngrouped : host.group;
    if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
  }
  std::string yaml = "# The Kelvano list as an Ansible inventory (kelvano-cli export --ansible)\nall:\n";
  // Without hosts, "children:" would have nothing beneath it, so an explicit empty map is written
  // instead.
  if (groups.empty()) return yaml + "  hosts: {}\n";
  yaml += "  children:\n";
  for (const auto& group : groups) {
    yaml += "    " + group + ":\n      hosts:\n";
    for (const auto& host : hosts) {
      // Needs the same fallback as the collecting loop, or hosts without a group would match none.
      if ((host.group.empty() ? kUngrouped : host.group) != group) continue;
      yaml += "        " + YamlQuoted(host.name) + ":\n";
      yaml += "          ansible_host: " + YamlQuoted(host.ansibleHost) + "\n";
      if (host.mac) yaml += "          mac: " + YamlQuoted(FormatMacColons(*host.mac)) + "\n";
      if (!host.relay.empty()) yaml += "          wol_relay: " + YamlQuoted(host.relay) + "\n";
      if (!host.broadcast.empty()) yaml += "          wol_broadcast: " + YamlQuoted(host.broadcast) + "\n";
    }
  }
  return yaml;
}
