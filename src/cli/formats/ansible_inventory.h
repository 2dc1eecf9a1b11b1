// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list as an Ansible inventory (YAML): one group per network of
// networks.ini that holds computers of the list, the others in
// "ungrouped", each computer with its ansible_host, its mac (colon form),
// and where its network has them, wol_relay (the network's relay) and
// wol_broadcast (the network's broadcast address):
//
//   all:
//     children:
//       lab_2:
//         hosts:
//           "far-pc":
//             ansible_host: "198.51.100.7"
//             mac: "00:11:22:33:44:55"
//             wol_relay: "lab2-gw"
//             wol_broadcast: "198.51.100.255"
//       ungrouped:
//         hosts: ...
//
// Every text is a double-quoted YAML scalar, escaped, so a name from the
// list is never read as YAML syntax.

#include "net/wake/mac_address.h"

#include <optional>
#include <string>
#include <vector>

struct InventoryHost {
  std::string name;         // the entry's host name, UTF-8
  std::string ansibleHost;  // its address, or the name where it has none
  std::optional<MacBytes> mac;
  std::string group;        // the network's name; empty: ungrouped
  std::string relay;        // empty: none
  std::string broadcast;    // empty: none
};

// A group name Ansible takes without a warning: letters, digits and "_",
// not starting with a digit, none of its own group names ("all",
// "ungrouped"); "Lab 2" is lab_2. `taken` holds the names given so far; a
// name made the same as one of them gets "_2", "_3"... and joins them.
std::string AnsibleGroupName(const std::string& network, std::vector<std::string>& taken);

// "text", with YAML's double-quoted escapes for '"', '\' and control
// characters.
std::string YamlQuoted(const std::string& utf8);

// The inventory, groups in the order of their first host.
std::string AnsibleInventory(const std::vector<InventoryHost>& hosts);
