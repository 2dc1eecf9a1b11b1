// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/option_table.h"

#include "cli/texts/message_texts.h"
#include "list/file/list_file.h"
#include "list/networks/networks_file.h"
#include "list/texts/language_table.h"
#include "list/texts/remote_texts.h"
#include "net/probe/probe_check.h"
#include "net/remote/remote_tokens.h"
#include "net/wake/interface_sender.h"

#include <algorithm>

namespace {

// One bit per command: an option joins the commands it serves with |, and a single & tells whether
// a given command is among them. kList | kWake, for instance, holds exactly two bits.
constexpr CommandSet kList = CommandBit(CliCommand::List);
constexpr CommandSet kStatus = CommandBit(CliCommand::Status);
constexpr CommandSet kWake = CommandBit(CliCommand::Wake);
constexpr CommandSet kDiscover = CommandBit(CliCommand::Discover);
constexpr CommandSet kImport = CommandBit(CliCommand::Import);
constexpr CommandSet kExport = CommandBit(CliCommand::Export);
constexpr CommandSet kListen = CommandBit(CliCommand::Listen);
constexpr CommandSet kNetworks = CommandBit(CliCommand::Networks);
constexpr CommandSet kShutdown = CommandBit(CliCommand::Shutdown);
constexpr CommandSet kRelay = CommandBit(CliCommand::Relay);
constexpr CommandSet kSchedule = CommandBit(CliCommand::Schedule);
// The set --help and --version are offered for. A new command has to be joined in here as well, or
// UseFor would find no use of those two options for it.
constexpr CommandSet kEveryCommand =
    kList | kStatus | kWake | kDiscover | kImport | kExport | kListen | kNetworks | kShutdown | kRelay | kSchedule;

// The empty text needs its own test because all_of holds for an empty range. Comparing with '0'
// and '9' keeps the locale out of it and is well defined for negative char values too.
bool IsDecimal(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A plain decimal number within [low, high]; nothing else (no sign, no
// blanks, no hex) so that a value means exactly what it says.
std::optional<int> Number(const std::string& text, int low, int high) {
  // The limit of nine digits keeps std::stoi from throwing out_of_range: the largest text let
  // through, 999999999, fits a 32-bit int. Leading zeros count towards the nine, so "0080" is read
  // as 80, while ten digits are refused even when most of them are zeros.
  if (!IsDecimal(text) || text.size() > 9) return std::nullopt;
  const int value = std::stoi(text);
  if (value < low || value > high) return std::nullopt;
  return value;
}

// The number, or the complaint "<name> must be a number ... from low to high".
std::string SetNumber(int& field, const char* name, Msg wording, const std::string& value, int low, int high) {
  const auto number = Number(value, low, high);
  // A refused value leaves field as it was. The wording gets its parts in this fixed order: option
  // name, low, high, and the text as typed. An empty return means success, so the complaint itself
  // must never be empty.
  if (!number) return Text(wording, {name, std::to_string(low), std::to_string(high), value});
  field = *number;
  return {};
}

// The variant for a field that can stay unset, so that "not given" remains distinct from every
// number.
std::string SetNumber(std::optional<int>& field, const char* name, Msg wording, const std::string& value, int low,
                      int high) {
  int number = 0;
  // An int variable cannot bind to std::optional<int>&, so this picks the overload above and does
  // not call itself. field is set only once the number has passed; a refused one therefore does
  // not turn an unset field into 0.
  std::string error = SetNumber(number, name, wording, value, low, high);
  if (error.empty()) field = number;
  return error;
}

const char* FormatOption(ExportFormat format) {
  switch (format) {
    case ExportFormat::Csv: return "--csv";
    case ExportFormat::Ethers: return "--ethers";
    case ExportFormat::Ansible: return "--ansible";
    // None has no option to name and falls through to the empty text. With no default label, a
    // compiler that warns about unhandled enumerators can point here when a format is added.
    case ExportFormat::None: break;
  }
  return "";
}

std::string SetExportFormat(CliOptions& o, ExportFormat format) {
  // Giving the same format twice passes; two different ones are refused in either order. With
  // --csv --ethers the first call stores Csv, and the second finds it there, names both options in
  // typed order and leaves Csv in place.
  if (o.exportFormat != ExportFormat::None && o.exportFormat != format)
    return Text(Msg::ExcludeEachOther, {FormatOption(o.exportFormat), FormatOption(format)});
  o.exportFormat = format;
  return {};
}

// Joins numbers the way a sentence lists them: {7, 9, 80} becomes "7, 9 and 80", {7, 9} becomes "7
// and 9", and a single number stands alone.
std::string Defaults(std::initializer_list<int> values) {
  std::vector<std::string> words;
  for (int value : values) words.push_back(std::to_string(value));
  std::string text;
  // The test for k == 0 has to come first: with a single number the first word is also the last,
  // and would otherwise get " and " in front of it.
  for (std::size_t k = 0; k < words.size(); ++k)
    text += (k == 0 ? "" : k + 1 == words.size() ? " and " : ", ") + words[k];
  return text;
}

// The order matters twice: CommandTable hands it on as the order of the help, and its first
// element is what CommandOf falls back to. The descriptions carry their own line breaks, so a
// changed text has to be wrapped again by hand. The default of --wait is written from
// kDefaultWaitSeconds, the constant the option itself stores.
std::vector<CommandSpec> MakeCommands() {
  const std::string wakeTarget = FormatIPv4(kLimitedBroadcastAddress) + " port " + std::to_string(kWakePort);
  return {
      {CliCommand::List, "list", "", "print the entries of the list",
       "Print the entries in list order: host, description, MAC address and\n"
       "stored status, separated by tabs."},
      {CliCommand::Status, "status", "[NAME...]", "probe the computers and say which answer",
       "Send an ICMP echo request to every entry, or to the NAMEs, all at\n"
       "once, and print each outcome (on, off, unreachable, ttl-expired,\n"
       "error) with its round-trip time. With --tcp, a TCP connect to one of\n"
       "its ports, accepted or refused, counts as an answer too (for a\n"
       "firewall that drops echo requests). With --verify-mac, an answer from\n"
       "a MAC address other than the entry's is other-device. Exit status 0\n"
       "when every host answered, 1 when some did not."},
      {CliCommand::Wake, "wake", "NAME...", "send the Wake-on-LAN magic packet",
       "Send the Wake-on-LAN magic packet for each NAME, by default to\n" + wakeTarget +
           " out of every local network. With --wait,\n"
           "check each woken computer once a second until it answers (at most SECONDS, default " +
           std::to_string(kDefaultWaitSeconds) +
           ").\n"
           "--password appends a SecureOn password (108 bytes in all); --ipv6\n"
           "sends to ff02::1 on the --interface instead."},
      {CliCommand::Discover, "discover", "", "list the computers on the local subnets",
       "List the computers on the directly connected IPv4 subnets (subnets\n"
       "up to /22 unless --force): address, MAC address, reverse name and\n"
       "whether the list has its MAC. --add appends the new ones."},
      {CliCommand::Import, "import", "FILE", "merge an /etc/ethers or CSV file into the list",
       "Merge an /etc/ethers file, a CSV file (header host,description,mac;\n"
       "commas or semicolons) or the window's copy (Ctrl+C) into the list by\n"
       "MAC address: known MACs get the file's host and description, new ones\n"
       "are appended. --dry-run shows the changes and writes nothing; --json\n"
       "prints them, and the computers left as they are, as JSON. FILE -\n"
       "reads standard input."},
      {CliCommand::Export, "export", "", "write the list as CSV, /etc/ethers lines or an Ansible inventory",
       "Write the list as CSV, as /etc/ethers lines or as an Ansible inventory\n"
       "(YAML: a group per network of networks.ini, the others ungrouped) to\n"
       "standard output. --spreadsheet writes CSV as spreadsheets open it\n"
       "directly: a UTF-8 byte order mark, semicolons and CR LF."},
      {CliCommand::Listen, "listen", "", "show the wake packets that arrive here",
       "Show every wake packet that arrives on UDP ports " + Defaults({7, 9, 80}) +
           " (or the\n"
           "--port Ns), and as root Ethernet frames of type 0x0842. Ends after\n"
           "--count packets, after --duration, or on Ctrl+C."},
      {CliCommand::Networks, "networks", "", "print the networks of networks.ini",
       "Print the networks of ~/.config/kelvano/networks.ini: name, network,\n"
       "relay, how the status is asked, the checks, the shut-down command and\n"
       "the wake command, separated by tabs."},
      {CliCommand::Shutdown, "shutdown", "NAME...", "shut the computers down through ssh",
       "Shut each NAME down with ssh, all at once: ssh HOST COMMAND, with -J\n"
       "RELAY when its network has a relay and COMMAND its network's shutdown\n"
       "(default systemctl poweroff). HOST is the entry's host name, so\n"
       "~/.ssh/config applies. Exit status 1 when one was not shut down."},
      {CliCommand::Relay, "relay", "", "the command an authorized_keys line forces on a relay",
       "Run the command line ssh was asked for (SSH_ORIGINAL_COMMAND) when\n"
       "it is one another Kelvano sends a relay: the version, a wake of MAC\n"
       "addresses, or the status of IPv4 addresses as JSON, with the options\n"
       "allowed there; refuse anything else with exit status 2, running\n"
       "nothing. Meant for restrict,command=\"kelvano-cli relay\" in\n"
       "authorized_keys (see the manual page)."},
      {CliCommand::Schedule, "schedule", "add WHEN NAME... | list | remove ID", "wake on a schedule, by systemd timers",
       "add: wake the NAMEs at WHEN, a systemd calendar expression such as\n"
       "\"Mon..Fri 07:00\", through a user timer that runs this kelvano-cli with\n"
       "the list's absolute path; prints the schedule's ID, WHEN as systemd\n"
       "reads it and the next time. list: every schedule. remove: stops and\n"
       "removes one. The units are kelvano-wake-ID.timer and .service in\n"
       "$XDG_CONFIG_HOME/systemd/user (~/.config/systemd/user)."},
  };
}

// Couples the help of each option, worded per command, with the function that stores its value.
// The functions are lambdas without captures because OptionApply is a plain function pointer; they
// work on nothing but the options and the value passed in. Those that return {} spell out
// std::string, since a braced list gives the compiler no type to deduce. --help and --version have
// nullptr there, so a caller must deal with them before calling apply.
std::vector<OptionSpec> MakeOptions() {
  // Limits shown in the help and limits checked come from the same constants: kMaxRepeat, for
  // example, stands both in the text of --repeat and in its SetNumber call. Changing the constant
  // changes both, while a number typed into the text would drift.
  return {
      {"--file", 'f', Takes::Value, "PATH",
       {{kList | kStatus | kWake | kDiscover | kImport | kExport | kShutdown,
         std::string("the list file (default: ") + kListFileName + " in the working folder)"},
        {kSchedule, std::string("add: the list the scheduled wake reads (default: ") + kListFileName +
                        " in the working folder)"}},
       [](CliOptions& o, const std::optional<std::string>& value) -> std::string {
         // value is dereferenced without a test, here and in the other Takes::Value options, so
         // the caller must have made sure that there is one. An empty path, as "--file=" can give,
         // is refused at once and the former o.file stays.
         if (value->empty()) return Text(Msg::NeedsFileName, {"--file"});
         o.file = *value;
         return {};
       }},
      {"--json", 0, Takes::Nothing, nullptr,
       {{kList | kStatus | kWake | kDiscover | kNetworks | kShutdown, "print JSON instead of tab-separated lines"},
        {kImport, "print the changes, and the computers left as they are, as JSON"},
        {kListen, "print one JSON object per line"},
        {kSchedule, "list: print the schedules as JSON"}},
       [](CliOptions& o, const std::optional<std::string>&) -> std::string {
         // One flag serves all the commands listed; the separate uses differ only in what the help
         // says the JSON contains.
         o.json = true;
         return {};
       }},
      {"--quiet", 'q', Takes::Nothing, nullptr,
       {{kStatus | kWake | kDiscover | kListen | kShutdown, "print no report, only errors: the exit status tells"}},
       [](CliOptions& o, const std::optional<std::string>&) -> std::string {
         o.quiet = true;
         return {};
       }},
      {"--timeout", 0, Takes::Value, "MS",
       {{kStatus, "how long to wait for each answer (0 to " + std::to_string(kMaxTimeoutMs) + ", default " +
                      std::to_string(kEchoTimeoutMs) + ")"}},
       [](CliOptions& o, const std::optional<std::string>& value) {
         // Zero is a valid timeout, whereas the counts, repeats and waits below start at 1.
         return SetNumber(o.timeoutMs, "--timeout", Msg::MillisecondsRange, *value, 0, kMaxTimeoutMs);
       }},
      {"--verify-mac", 0, Takes::Nothing, nullptr,
       {{kStatus, "check the answering MAC against the entry's"}},
       [](CliOptions& o, const std::optional<std::string>&) -> std::string {
         o.verifyMac = true;
         return {};
       }},
      {"--tcp", 0, Takes::Value, "PORTS",
       {{kStatus, "count a TCP connect to one of these ports (22,3389), accepted or refused, as an answer too",
         true},
        {kWake, "with --wait, count a TCP connect to one of these ports as an answer too", true}},
       [](CliOptions& o, const std::optional<std::string>& value) -> std::string {
         // "22,3389": each a port as the networks file writes it after "tcp:".
         std::vector<std::uint16_t> ports;
         // Walks the text piece by piece. For "22,3389" the first comma is at 2, giving "22"; from
         // becomes 3, no further comma is found, and the rest, "3389", ends the loop.
         std::size_t from = 0;
         for (;;) {
           // find returns npos when no comma is left, and min turns that into the end of the text,
           // so the last piece needs no code of its own.
           const std::size_t comma = std::min(value->find(',', from), value->size());
           // The prefix lets ParseCheck apply the rules of the networks file, so both places
           // accept the same ports. An empty piece, as in "22,,80", reaches it as plain "tcp:".
           const auto check = ParseCheck("tcp:" + value->substr(from, comma - from));
           // Ports are gathered in a local list first, so one bad piece refuses the whole value
           // and leaves o.tcpPorts untouched. The complaint quotes the full text, not just the
           // piece.
           if (!check) return Text(Msg::PortList, {"--tcp", "1", "65535", *value});
           ports.push_back(check->port);
           if (comma == value->size()) break;
           // After a trailing comma from equals the size. substr still allows that and yields an
           // empty piece, which is then checked like the others.
           from = comma + 1;
         }
         // Adds to what an earlier --tcp stored, as this option may repeat. Ports already present
         // are skipped and the order of first mention is kept: "22,80" followed by "80,443" gives
         // 22, 80, 443.
         for (std::uint16_t port : ports)
           if (std::find(o.tcpPorts.begin(), o.tcpPorts.end(), port) == o.tcpPorts.end()) o.tcpPorts.push_back(port);
         return {};
       }},
      {"--port", 'p', Takes::Value, "N",
       {{kWake, "UDP port of the magic packet (1 to 65535, default " + std::to_string(kWakePort) + ")"},
        {kListen, "a UDP port to listen on, as often as needed (default " + Defaults({7, 9, 80}) + ")", true}},
       [](CliOptions& o, const std::optional<std::string>& value) -> std::string {
         int port = 0;
         // The range is checked before looking at the command, so the same limits hold for wake
         // and listen, and a refused port reaches neither field.
         if (auto error = SetNumber(port, "--port", Msg::NumberRange, *value, 1, 65535); !error.empty()) return error;
         auto& listen = o.listenPorts;
         // The meaning depends on o.command, so the command must already be stored when this runs.
         // For listen the ports add up, each kept once in typed order; for another command the
         // single port is replaced.
         if (o.command != CliCommand::Listen)
           o.port = port;
         else if (std::find(listen.begin(), listen.end(), port) == listen.end())
           listen.push_back(port);
         return {};
       }},
      {"--broadcast", 'b', Takes::Value, "ADDR",
       {{kWake, "destination address, e.g. 192.168.1.255 (default " + FormatIPv4(kLimitedBroadcastAddress) + ")"}},
       [](CliOptions& o, const std::optional<std::string>& value) -> std::string {
         const auto address = ParseIPv4Literal(*value);
         if (!address) return Text(Msg::NotAnAddress, {"--broadcast", *value});
         o.broadcast = *address;
         // Remembered apart from the address, so that typing the very address that is the default
         // still counts as having given one.
         o.broadcastGiven = true;
         return {};
       }},
      {"--interface", 'i', Takes::Value, "IF",
       {{kWake, "leave through this network interface"}, {kDiscover, "search only this network interface"}},
       [](CliOptions& o, const std::optional<std::string>& value) -> std::string {
         // Index 0 stands for "no such interface", so a mistyped name is reported while the
         // options are read. The name is what gets stored; the index serves only this test.
         if (InterfaceIndex(*value) == 0) return Text(Msg::NoSuchInterfaceNamed, {"--interface", *value});
         o.interfaceName = *value;
         return {};
       }},
      {"--repeat", 0, Takes::Value, "N",
       {{kWake, "send each packet N times, 100 ms apart (1 to " + std::to_string(kMaxRepeat) + ")"}},
       [](CliOptions& o, const std::optional<std::string>& value) {
         return SetNumber(o.repeat, "--repeat", Msg::NumberRange, *value, 1, kMaxRepeat);
       }},
      {"--wait", 0, Takes::OptionalNumber, "SECONDS",
       {{kWake, "wait for the woken computers to answer (1 to " + std::to_string(kMaxWaitSeconds) + ", default " +
                    std::to_string(kDefaultWaitSeconds) + ")"},
        {kShutdown, "wait for the computers shut down to stop answering (1 to " + std::to_string(kMaxWaitSeconds) +
                        ", default " + std::to_string(kDefaultWaitSeconds) + ")"}},
       [](CliOptions& o, const std::optional<std::string>& value) -> std::string {
         // No value means that --wait stood alone or that no plain number followed it. In "wake
         // --wait nas" the word nas remains a NAME and the default applies; in "wake --wait 30
         // nas" the 30 is the limit.
         if (!value) {
           o.waitSeconds = kDefaultWaitSeconds;
           return {};
         }
         // A number that is given has to be in range: "--wait=0" is a complaint, not a way to ask
         // for the default or for no waiting.
         return SetNumber(o.waitSeconds, "--wait", Msg::SecondsRange, *value, 1, kMaxWaitSeconds);
       }},
      {"--then", 0, Takes::Value, "COMMAND",
       {{kWake, "with --wait: once every computer answers, run COMMAND (sh -c, KELVANO_UP naming them) and exit with "
                "its status"}},
       [](CliOptions& o, const std::optional<std::string>& value) -> std::string {
         // Kept exactly as typed, for sh to interpret. The --wait it depends on may still follow
         // on the command line, so that rule cannot be settled while this one option is being
         // applied.
         o.thenCommand = *value;
         return {};
       }},
      {"--password", 0, Takes::Value, "PW",
       {{kWake, "SecureOn password, six bytes written like a MAC address"}},
       [](CliOptions& o, const std::optional<std::string>& value) -> std::string {
         // The result is assigned before it is tested, so a text that is not six bytes leaves
         // o.password empty, even if an earlier one had been stored. The complaint returned next
         // tells the caller not to go on.
         o.password = ParseMacAddress(*value);
         if (!o.password) return Text(Msg::PasswordNotMac, {"--password", *value});
         return {};
       }},
      {"--ipv6", 0, Takes::Nothing, nullptr,
       {{kWake, "send to ff02::1 on the --interface instead"}},
       [](CliOptions& o, const std::optional<std::string>&) -> std::string {
         o.ipv6 = true;
         return {};
       }},
      {"--via", 0, Takes::Value, "DEST",
       {{kWake, "wake every NAME through this relay (an ssh destination), not from here"}},
       [](CliOptions& o, const std::optional<std::string>& value) -> std::string {
         // CheckSshDestination returns a fault or nothing, so a value here means refusal. The
         // sentence is one of the window's texts and does not name the option, hence the "--via: "
         // in front; the reason is fetched in the current message language and converted to UTF-8.
         if (const auto fault = CheckSshDestination(*value))
           return "--via: " + WindowText(kTextBadSshDestination,
                                         {*value, DestinationFaultText(*fault, static_cast<int>(CurrentMessageLanguage()))
                                                      .toStdString()});
         o.via = *value;
         return {};
       }},
      {"--force", 0, Takes::Nothing, nullptr,
       {{kDiscover, "search subnets larger than /22 too"}},
       [](CliOptions& o, const std::optional<std::string>&) -> std::string {
         o.force = true;
         return {};
       }},
      {"--add", 0, Takes::Nothing, nullptr,
       {{kDiscover, "append computers whose MAC is not in the list"}},
       [](CliOptions& o, const std::optional<std::string>&) -> std::string {
         o.add = true;
         return {};
       }},
      {"--dry-run", 0, Takes::Nothing, nullptr,
       {{kImport, "show the changes, write nothing"}},
       [](CliOptions& o, const std::optional<std::string>&) -> std::string {
         o.dryRun = true;
         return {};
       }},
      {"--csv", 0, Takes::Nothing, nullptr,
       {{kExport, "write CSV (host,description,mac)"}},
       [](CliOptions& o, const std::optional<std::string>&) { return SetExportFormat(o, ExportFormat::Csv); },
       true},
      {"--spreadsheet", 0, Takes::Nothing, nullptr,
       {{kExport, "CSV as spreadsheets open it directly: a UTF-8 byte order mark, semicolons and CR LF"}},
       [](CliOptions& o, const std::optional<std::string>&) -> std::string {
         // Leaves exportFormat alone and is not marked oneRequired, so it refines --csv and does
         // not stand in for it.
         o.spreadsheet = true;
         return {};
       }},
      {"--ethers", 0, Takes::Nothing, nullptr,
       {{kExport, "write /etc/ethers lines"}},
       [](CliOptions& o, const std::optional<std::string>&) { return SetExportFormat(o, ExportFormat::Ethers); },
       true},
      {"--ansible", 0, Takes::Nothing, nullptr,
       {{kExport, "write an Ansible inventory (YAML)"}},
       [](CliOptions& o, const std::optional<std::string>&) { return SetExportFormat(o, ExportFormat::Ansible); },
       true},
      {"--count", 0, Takes::Value, "N",
       {{kListen, "end after N wake packets (1 to " + std::to_string(kMaxListenCount) + ")"}},
       [](CliOptions& o, const std::optional<std::string>& value) {
         return SetNumber(o.listenCount, "--count", Msg::NumberRange, *value, 1, kMaxListenCount);
       }},
      {"--duration", 0, Takes::Value, "SECONDS",
       {{kListen, "end after SECONDS (1 to " + std::to_string(kMaxWaitSeconds) + ")"}},
       [](CliOptions& o, const std::optional<std::string>& value) {
         return SetNumber(o.listenSeconds, "--duration", Msg::SecondsRange, *value, 1, kMaxWaitSeconds);
       }},
      {"--help", 'h', Takes::Nothing, nullptr, {{kEveryCommand, "show this help"}}, nullptr},
      {"--version", 'V', Takes::Nothing, nullptr, {{kEveryCommand, "show the version"}}, nullptr},
  };
}

}  // namespace

CommandSet OptionSpec::Commands() const {
  // The union over all uses: for --port, wake from its first use and listen from its second.
  CommandSet commands = 0;
  for (const auto& use : uses) commands |= use.commands;
  return commands;
}

// The first use containing the command wins, so the uses of one option should not overlap; a later
// one naming the same command would never be reached. The pointer goes into this spec's own vector
// and lives as long as the spec does.
const OptionUse* OptionSpec::UseFor(CliCommand command) const {
  for (const auto& use : uses)
    if (use.commands & CommandBit(command)) return &use;
  return nullptr;
}

const std::vector<CommandSpec>& CommandTable() {
  // Built on the first call and kept until the program ends, so pointers and references into the
  // table stay valid. Building it inside the function also avoids depending on the order in which
  // globals of different source files are initialised.
  static const std::vector<CommandSpec> commands = MakeCommands();
  return commands;
}

const std::vector<OptionSpec>& OptionTable() {
  // Built once, like the command table; FindOption hands out pointers into it, so the vector must
  // not be changed afterwards.
  static const std::vector<OptionSpec> options = MakeOptions();
  return options;
}

// The match is exact, with no abbreviations and no folding of case. nullptr is the normal answer
// for a word that is no command, so callers have to test for it.
const CommandSpec* FindCommand(std::string_view name) {
  for (const auto& spec : CommandTable())
    if (name == spec.name) return &spec;
  return nullptr;
}

// Meant for a command already known to be in the table. It returns a reference and cannot say
// "none"; for text a user typed, FindCommand can.
const CommandSpec& CommandOf(CliCommand command) {
  for (const auto& spec : CommandTable())
    if (spec.command == command) return spec;
  return CommandTable().front();  // Help and Version have no spec; nobody asks for them
}

const OptionSpec* FindOption(std::string_view name) {
  for (const auto& spec : OptionTable()) {
    if (name == spec.name) return &spec;
    // Options without a short name hold 0 there, and testing that first keeps them from matching a
    // dash followed by a NUL character. The size test comes before the indexing and limits this to
    // forms like "-p"; a value attached to it, as in "-p9", has to be split off by the caller.
    if (spec.shortName && name.size() == 2 && name[0] == '-' && name[1] == spec.shortName) return &spec;
  }
  // Neither a long nor a short name matched; the caller has to report the unknown option.
  return nullptr;
}
