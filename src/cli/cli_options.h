// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a kelvano-cli command line asks for: a command and its settings.
// option_table.h says which options set them, command_line.h reads them.

#include "net/base/program_defaults.h"
#include "net/names/host_to_address.h"
#include "net/wake/mac_address.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class CliCommand { List, Status, Wake, Discover, Import, Export, Listen, Networks, Shutdown, Relay, Schedule, Help, Version };

// The defaults are the window's (program_defaults.h); these are the bounds.
inline constexpr int kMaxTimeoutMs = 60000;
inline constexpr int kMaxRepeat = 100;
inline constexpr int kDefaultWaitSeconds = static_cast<int>(kWakeWaitTime.count());
inline constexpr int kMaxWaitSeconds = 86400;
inline constexpr int kDefaultListenPorts[] = {7, 9, 80};  // the window sends to 80
inline constexpr int kMaxListenCount = 1000000;

enum class ExportFormat { None, Csv, Ethers, Ansible };

struct CliOptions {
  CliCommand command = CliCommand::Help;
  std::optional<CliCommand> helpTopic;  // Help: the command whose help is asked for
  std::optional<std::string> file;      // none: kListFileName in the working folder
  int timeoutMs = kEchoTimeoutMs;
  bool json = false;
  bool quiet = false;  // no report; the exit status tells
  int port = kWakePort;
  IPv4Bytes broadcast = kLimitedBroadcastAddress;
  bool broadcastGiven = false;
  std::string interfaceName;  // empty: the route's choice (wake), every interface (discover)
  int repeat = 1;
  std::optional<int> waitSeconds;
  bool verifyMac = false;  // status: the answering MAC must be the entry's
  std::vector<std::uint16_t> tcpPorts;  // status, wake --wait: TCP connects that count as answers too
  bool add = false;        // discover: append new computers to the list
  bool force = false;      // discover: search subnets larger than /22 too
  std::optional<MacBytes> password;  // wake: SecureOn
  std::optional<std::string> thenCommand;  // wake --wait: run through sh -c once every computer answers
  bool ipv6 = false;                 // wake: to ff02::1 on --interface
  bool dryRun = false;               // import
  ExportFormat exportFormat = ExportFormat::None;
  bool spreadsheet = false;               // export --csv: BOM, semicolons, CR LF
  std::vector<int> listenPorts;           // empty: kDefaultListenPorts
  std::optional<int> listenCount;         // listen: stop after this many wake packets
  std::optional<int> listenSeconds;       // listen: stop after this long
  std::string via;                        // wake: the relay to wake every NAME through; empty: none
  bool ignoreNetworks = false;            // set by `relay` alone: networks.ini is not read
  // The operands: NAMEs, import's FILE; for schedule its action first
  // (add WHEN NAME..., list, remove ID).
  std::vector<std::string> names;
};
