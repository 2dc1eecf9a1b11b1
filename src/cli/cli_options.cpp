/*
 * Turns the arguments of the command line into a CliOptions or a single error text, and supplies
 * the help text. Two tables say which commands and options exist; a Parser walks the arguments
 * once, looks each option up, fetches its value and stores it. Rules that depend on several
 * arguments are checked only after that walk, because options may come in any order. The first
 * error ends the parse, and what was stored up to then stays in the result beside the error text.
 * Nothing is printed here; that is left to the caller.
 */
#include "cli_options.h"

#include "interface_sender.h"

#include <algorithm>
#include <initializer_list>

namespace {

// How an option gets its value. OptionalNumber takes the following argument only when it is all
// digits: "wake --wait 30 pc" waits 30 seconds for pc, while "wake --wait pc" keeps pc as a NAME
// and uses the default time.
enum class Takes { Nothing, Value, OptionalNumber };

struct OptionSpec {
  // Written with its dashes and compared whole, so a shortened form such as "--time" is not
  // recognised.
  const char* name;
  Takes takes;
  // An option used with a command outside this set is reported as unknown for that command. The
  // list does not own its elements: they live as long as kOptions because the table is
  // brace-initialised in place, so a spec built elsewhere from a temporary list would dangle.
  std::initializer_list<CliCommand> commands;
};

// A new option needs a row here and a branch in Parser::Apply. With only the row it would be
// accepted and have no effect, since Apply returns no error for a name it has no branch for. The
// Takes column matters too: Apply dereferences the value of every Takes::Value option without
// testing it.
const OptionSpec kOptions[] = {
    {"--file", Takes::Value,
     {CliCommand::List, CliCommand::Status, CliCommand::Wake, CliCommand::Discover, CliCommand::Import,
      CliCommand::Export}},
    {"--json", Takes::Nothing, {CliCommand::List, CliCommand::Status, CliCommand::Discover, CliCommand::Import}},
    {"--timeout", Takes::Value, {CliCommand::Status}},
    {"--port", Takes::Value, {CliCommand::Wake, CliCommand::Listen}},
    {"--broadcast", Takes::Value, {CliCommand::Wake}},
    {"--interface", Takes::Value, {CliCommand::Wake, CliCommand::Discover}},
    {"--repeat", Takes::Value, {CliCommand::Wake}},
    {"--wait", Takes::OptionalNumber, {CliCommand::Wake}},
    {"--verify-mac", Takes::Nothing, {CliCommand::Status}},
    {"--add", Takes::Nothing, {CliCommand::Discover}},
    {"--force", Takes::Nothing, {CliCommand::Discover}},
    {"--password", Takes::Value, {CliCommand::Wake}},
    {"--ipv6", Takes::Nothing, {CliCommand::Wake}},
    {"--dry-run", Takes::Nothing, {CliCommand::Import}},
    {"--csv", Takes::Nothing, {CliCommand::Export}},
    {"--ethers", Takes::Nothing, {CliCommand::Export}},
    {"--spreadsheet", Takes::Nothing, {CliCommand::Export}},
    {"--count", Takes::Value, {CliCommand::Listen}},
    {"--duration", Takes::Value, {CliCommand::Listen}},
};

struct CommandName {
  const char* name;
  CliCommand command;
};

// The command names are also spelled out in two messages of Parser::Run and in UsageText, so a
// change here has to be repeated there.
const CommandName kCommands[] = {
    {"list", CliCommand::List},
    {"status", CliCommand::Status},
    {"wake", CliCommand::Wake},
    {"discover", CliCommand::Discover},
    {"import", CliCommand::Import},
    {"export", CliCommand::Export},
    {"listen", CliCommand::Listen},
};

// Compares with the digits themselves, so the locale has no say. Empty text is not a number.
bool IsDecimal(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A plain decimal number within [low, high]; nothing else (no sign, no
// blanks, no hex) so that a value means exactly what it says.
std::optional<int> Number(const std::string& text, int low, int high) {
  // At most nine digits, so the largest value, 999999999, fits a 32-bit int and std::stoi cannot
  // throw. Leading zeros count towards the nine: "080" is 80, but "0000000080" is refused.
  if (!IsDecimal(text) || text.size() > 9) return std::nullopt;
  int value = std::stoi(text);
  if (value < low || value > high) return std::nullopt;
  return value;
}

const OptionSpec* FindOption(const std::string& name) {
  for (const auto& spec : kOptions)
    if (name == spec.name) return &spec;
  return nullptr;
}

// Used for one parse. It keeps a reference to the arguments and a pointer to the result being
// filled, so neither may go away while Run works.
class Parser {
public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  ParsedCommandLine Parse() {
    ParsedCommandLine result;
    // Has to be set before Run, which writes through it from the first command on. It points at a
    // local of this function and must not be used after Parse returns.
    options_ = &result.options;
    result.error = Run();
    return result;
  }

private:
  // Returns the error text, or an empty string for success.
  std::string Run() {
    if (args_.empty()) return "missing command (list, status, wake, discover, import, export or listen)";
    // --help and --version win wherever they stand before "--".
    for (const auto& arg : args_) {
      // After "--" even "--help" is a plain NAME. Before it, this scan looks at every argument
      // without regard to its role, so "wake --port --help" asks for help instead of failing on
      // the port.
      if (arg == "--") break;
      if (arg == "--help" || arg == "-h") return Set(CliCommand::Help);
      if (arg == "--version") return Set(CliCommand::Version);
    }
    // The command must be the first argument: "--json list" fails with '--json' as the unknown
    // command.
    const std::string& verb = args_[0];
    auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                [&](const CommandName& c) { return verb == c.name; });
    if (command == std::end(kCommands))
      return "unknown command '" + verb + "' (list, status, wake, discover, import, export or listen)";
    options_->command = command->command;

    bool optionsEnded = false;
    for (std::size_t i = 1; i < args_.size(); ++i) {
      const std::string& arg = args_[i];
      // A lone "-" is shorter than two characters and so counts as a NAME, which is how "import -"
      // gets its standard input. An empty argument becomes a NAME as well.
      if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
        options_->names.push_back(arg);
        continue;
      }
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      // Splits at the first "=", so "--file=a=b" names the file "a=b". Without one, find gives
      // npos and substr returns the whole argument.
      auto equals = arg.find('=');
      std::string name = arg.substr(0, equals);
      const OptionSpec* spec = FindOption(name);
      if (!spec || std::find(spec->commands.begin(), spec->commands.end(), options_->command) == spec->commands.end())
        return "unknown option '" + name + "' for " + verb;
      // Stays empty for an option without a value and for a bare --wait. "--file=" is different:
      // it gives a value that is present but empty, which Apply then judges.
      std::optional<std::string> value;
      if (equals != std::string::npos) {
        if (spec->takes == Takes::Nothing) return "option " + name + " takes no value";
        value = arg.substr(equals + 1);
      } else if (spec->takes == Takes::Value) {
        if (i + 1 >= args_.size()) return "option " + name + " needs a value";
        // Takes the next argument whatever it looks like: "--file --json" names a file "--json".
        // Advancing i keeps it from being read again as an option.
        value = args_[++i];
      } else if (spec->takes == Takes::OptionalNumber && i + 1 < args_.size() && IsDecimal(args_[i + 1])) {
        value = args_[++i];
      }
      if (auto error = Apply(name, value); !error.empty()) return error;
    }
    // Only now are all options and names known, so "--ipv6" may stand before or after
    // "--interface".
    return CheckNames();
  }

  // Stores one option whose name and command the table has already approved. A repeated option
  // overwrites the earlier value, except where a branch below does otherwise.
  std::string Apply(const std::string& name, const std::optional<std::string>& value) {
    if (name == "--json") {
      options_->json = true;
    } else if (name == "--verify-mac") {
      options_->verifyMac = true;
    } else if (name == "--add") {
      options_->add = true;
    } else if (name == "--force") {
      options_->force = true;
    } else if (name == "--file") {
      if (value->empty()) return "--file needs a file name";
      options_->file = *value;
    } else if (name == "--timeout") {
      auto ms = Number(*value, 0, kMaxTimeoutMs);
      if (!ms) return "--timeout must be a number of milliseconds from 0 to " + std::to_string(kMaxTimeoutMs) + ", not '" + *value + "'";
      options_->timeoutMs = *ms;
    } else if (name == "--port") {
      auto port = Number(*value, 1, 65535);
      if (!port) return "--port must be a number from 1 to 65535, not '" + *value + "'";
      // For listen, ports add up without duplicates: "--port 7 --port 9 --port 7" watches 7 and 9.
      // For wake the last one counts. This relies on the command having been stored before any
      // option is applied.
      auto& listen = options_->listenPorts;
      if (options_->command != CliCommand::Listen)
        options_->port = *port;
      else if (std::find(listen.begin(), listen.end(), *port) == listen.end())
        listen.push_back(*port);
    } else if (name == "--broadcast") {
      auto address = ParseIPv4Literal(*value);
      if (!address) return "--broadcast must be an IPv4 address, not '" + *value + "'";
      options_->broadcast = *address;
      // Remembered apart from the address, so that CheckNames can tell a given --broadcast from an
      // unset one.
      broadcastGiven_ = true;
    } else if (name == "--interface") {
      // Looked up while parsing, so a mistyped name ends as a usage error before any packet is
      // sent.
      if (InterfaceIndex(*value) == 0) return "--interface: there is no network interface named '" + *value + "'";
      options_->interfaceName = *value;
    } else if (name == "--repeat") {
      auto repeat = Number(*value, 1, kMaxRepeat);
      if (!repeat) return "--repeat must be a number from 1 to " + std::to_string(kMaxRepeat) + ", not '" + *value + "'";
      options_->repeat = *repeat;
    } else if (name == "--wait") {
      if (!value) {
        options_->waitSeconds = kDefaultWaitSeconds;
      } else {
        auto seconds = Number(*value, 1, kMaxWaitSeconds);
        if (!seconds) return "--wait must be a number of seconds from 1 to " + std::to_string(kMaxWaitSeconds) + ", not '" + *value + "'";
        options_->waitSeconds = *seconds;
      }
    } else if (name == "--password") {
      options_->password = ParseMacAddress(*value);
      if (!options_->password)
        return "--password must be six bytes written like a MAC address (01-02-03-04-05-06), not '" + *value + "'";
    } else if (name == "--ipv6") {
      options_->ipv6 = true;
    } else if (name == "--dry-run") {
      options_->dryRun = true;
    } else if (name == "--csv" || name == "--ethers") {
      const auto format = name == "--csv" ? ExportFormat::Csv : ExportFormat::Ethers;
      // Repeating the same format is accepted; only two different ones clash.
      if (options_->exportFormat != ExportFormat::None && options_->exportFormat != format)
        return "--csv and --ethers exclude each other";
      options_->exportFormat = format;
    } else if (name == "--spreadsheet") {
      options_->spreadsheet = true;
    } else if (name == "--count") {
      auto count = Number(*value, 1, kMaxListenCount);
      if (!count)
        return "--count must be a number from 1 to " + std::to_string(kMaxListenCount) + ", not '" + *value + "'";
      options_->listenCount = *count;
    } else if (name == "--duration") {
      auto seconds = Number(*value, 1, kMaxWaitSeconds);
      if (!seconds)
        return "--duration must be a number of seconds from 1 to " + std::to_string(kMaxWaitSeconds) + ", not '" +
               *value + "'";
      options_->listenSeconds = *seconds;
    }
    return {};
  }

  // Checks combinations of options as well as names, and reports the first rule broken.
  std::string CheckNames() {
    if (options_->command == CliCommand::List && !options_->names.empty())
      return "list takes no NAME ('" + options_->names.front() + "')";
    if (options_->command == CliCommand::Discover && !options_->names.empty())
      return "discover takes no NAME ('" + options_->names.front() + "')";
    if (options_->command == CliCommand::Wake && options_->names.empty())
      return "wake needs at least one NAME (a computer of the list or a MAC address)";
    if (options_->ipv6 && options_->interfaceName.empty())
      return "--ipv6 needs --interface IF: ff02::1 reaches the computers of one link";
    if (options_->ipv6 && broadcastGiven_) return "--ipv6 and --broadcast exclude each other";
    if (options_->command == CliCommand::Import && options_->names.size() != 1)
      return "import needs one FILE (an /etc/ethers or CSV file; - reads standard input)";
    if (options_->spreadsheet && options_->exportFormat == ExportFormat::Ethers)
      return "--spreadsheet is a kind of CSV; it excludes --ethers";
    // Must stand between its neighbours: after the --ethers check, which it would otherwise
    // overwrite, and before the export check, so that "export --spreadsheet" alone passes as CSV.
    if (options_->spreadsheet) options_->exportFormat = ExportFormat::Csv;
    if (options_->command == CliCommand::Export && options_->exportFormat == ExportFormat::None)
      return "export needs --csv or --ethers";
    if ((options_->command == CliCommand::Export || options_->command == CliCommand::Listen) &&
        !options_->names.empty())
      return std::string(options_->command == CliCommand::Export ? "export" : "listen") + " takes no NAME ('" +
             options_->names.front() + "')";
    return {};
  }

  // Returning from Run through here skips CheckNames, so "wake --help" needs no NAME.
  std::string Set(CliCommand command) {
    options_->command = command;
    return {};
  }

  const std::vector<std::string>& args_;
  CliOptions* options_ = nullptr;
  bool broadcastGiven_ = false;
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) { return Parser(args).Parse(); }

// Limits and defaults are typed out in this text, while the parser's messages take theirs from
// constants; changing a constant means editing here too. A closing parenthesis directly followed
// by a double quote would end the raw string early.
std::string UsageText() {
  return R"(Usage: kelvano-cli COMMAND [OPTION...] [NAME...]

Wake and check the computers of a Kelvano list from scripts.

Commands:
  list [--file PATH] [--json]
      Print the entries in list order: host, description, MAC address and
      stored status, separated by tabs.
  status [--file PATH] [--timeout MS] [--verify-mac] [--json] [NAME...]
      Send an ICMP echo request to every entry, or to the NAMEs, all at
      once, and print each outcome (on, off, unreachable, ttl-expired,
      error) with its round-trip time. With --verify-mac, an answer from
      a MAC address other than the entry's is other-device. Exit status 0
      when every host answered, 1 when some did not.
  wake [--file PATH] [--port N] [--broadcast ADDR] [--interface IF]
       [--repeat N] [--wait [SECONDS]] [--password XX-XX-XX-XX-XX-XX]
       [--ipv6] NAME...
      Send the Wake-on-LAN magic packet for each NAME, by default to
      255.255.255.255 port 80 out of every local network. With --wait,
      check each woken computer once a second until it answers (at most
      SECONDS, default 120).
      --password appends a SecureOn password (108 bytes in all); --ipv6
      sends to ff02::1 on the --interface instead.
  discover [--file PATH] [--interface IF] [--force] [--add] [--json]
      List the computers on the directly connected IPv4 subnets (subnets
      up to /22 unless --force): address, MAC address, reverse name and
      whether the list has its MAC. --add appends the new ones.
  import [--file PATH] [--dry-run] [--json] FILE
      Merge an /etc/ethers file, a CSV file (header host,description,mac;
      commas or semicolons) or the window's copy (Ctrl+C) into the list by
      MAC address: known MACs get the file's host and description, new ones
      are appended. --dry-run shows the changes and writes nothing; --json
      prints them, and the computers left as they are, as JSON.
  export [--file PATH] --csv [--spreadsheet] | --ethers
      Write the list as CSV or as /etc/ethers lines to standard output.
      --spreadsheet writes CSV as spreadsheets open it directly: a UTF-8
      byte order mark, semicolons and CR LF.
  listen [--port N]... [--count N] [--duration SECONDS]
      Show every wake packet that arrives on UDP ports 7, 9 and 80 (or the
      --port Ns), and as root Ethernet frames of type 0x0842. Ends after
      --count packets, after --duration, or on Ctrl+C.

A NAME is a host name, a description or a MAC address of an entry; status
also takes any host name or IPv4 address, wake any MAC address
(00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455, ...).

Options:
  --file PATH        the list file (default: MAC.ini in the working folder)
  --json             print JSON instead of tab-separated lines
  --timeout MS       how long to wait for each answer (0 to 60000, default 1000)
  --port N           UDP port of the magic packet (1 to 65535, default 80);
                     listen: a port to watch, as often as needed
  --broadcast ADDR   destination address, e.g. 192.168.1.255
  --interface IF     leave through (discover: search only) this interface
  --repeat N         send each packet N times, 100 ms apart (1 to 100)
  --wait [SECONDS]   wait for the woken computers to answer
  --verify-mac       check the answering MAC against the entry's
  --force            search subnets larger than /22 too
  --add              append computers whose MAC is not in the list
  --password PW      SecureOn password, six bytes like a MAC address
  --ipv6             wake: send to ff02::1 on the --interface
  --dry-run          import: show the changes, write nothing
  --csv, --ethers    export: the format
  --spreadsheet      export: CSV for spreadsheets (BOM, semicolons)
  --count N          listen: end after N wake packets
  --duration SECONDS listen: end after SECONDS (1 to 86400)
  -h, --help         show this help
  --version          show the version

Exit status: 0 success, 1 a host did not answer (or another device
answered in its place), a packet could not be sent, an entry could not be
exported, listen heard fewer than --count packets, discover had no subnet
to search, or the list could not be written, 2 a usage error, an
unreadable list file, a list a window has open (import, discover --add),
an unknown name or interface, or a file that cannot be imported (nothing
is written then), and 2 whenever standard output or standard error could
not be written.
)";
}
