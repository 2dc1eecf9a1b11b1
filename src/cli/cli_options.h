#pragma once
// The command line of kelvano-cli: a command, its options and its NAMEs.
// Parsing checks every value against its own use and nothing else, so no
// option can reach beyond what it is for.

#include "host_to_address.h"
#include "program_defaults.h"
#include "mac_address.h"

#include <optional>
#include <string>
#include <vector>

enum class CliCommand { List, Status, Wake, Discover, Import, Export, Listen, Help, Version };

// The defaults are the window's (program_defaults.h); these are the bounds.
inline constexpr int kMaxTimeoutMs = 60000;
inline constexpr int kMaxRepeat = 100;
inline constexpr int kDefaultWaitSeconds = static_cast<int>(kWakeWaitTime.count());
inline constexpr int kMaxWaitSeconds = 86400;
inline constexpr int kDefaultListenPorts[] = {7, 9, 80};  // the window sends to 80
inline constexpr int kMaxListenCount = 1000000;

enum class ExportFormat { None, Csv, Ethers };

struct CliOptions {
  CliCommand command = CliCommand::Help;
  std::optional<std::string> file;  // none: kListFileName when it exists
  int timeoutMs = kEchoTimeoutMs;
  bool json = false;
  int port = kWakePort;
  IPv4Bytes broadcast = kWakeBroadcastAddress;
  std::string interfaceName;  // empty: the route's choice (wake), every interface (discover)
  int repeat = 1;
  std::optional<int> waitSeconds;
  bool verifyMac = false;  // status: the answering MAC must be the entry's
  bool add = false;        // discover: append new computers to the list
  bool force = false;      // discover: search subnets larger than /22 too
  std::optional<MacBytes> password;  // wake: SecureOn
  bool ipv6 = false;                 // wake: to ff02::1 on --interface
  bool dryRun = false;               // import
  ExportFormat exportFormat = ExportFormat::None;
  bool spreadsheet = false;               // export --csv: BOM, semicolons, CR LF
  std::vector<int> listenPorts;           // empty: kDefaultListenPorts
  std::optional<int> listenCount;         // listen: stop after this many wake packets
  std::optional<int> listenSeconds;       // listen: stop after this long
  std::vector<std::string> names;
};

struct ParsedCommandLine {
  CliOptions options;
  std::string error;  // a usage error when not empty
};

// `args` without the program name. Option values may follow as the next
// argument or after "="; "--" ends the options. `--wait` takes the next
// argument as its seconds only when that is a plain decimal number.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text of --help.
std::string UsageText();
