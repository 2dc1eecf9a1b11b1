// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command_line.h"

#include "cli/option_table.h"
#include "cli/texts/message_texts.h"

#include <algorithm>

namespace {

// Turns the argument vector into a command with its settings and operands, or into one usage
// error. The work goes in passes over the same arguments: a scan for help and version requests, a
// search for the command that applies no option, a read of the options before and after it, and
// last the checks that need the whole line. The passes share the options, the command's position
// and a read index. The command must be known before an option is read, since each option is
// tested against it. The first problem ends the run, which can leave the options partly filled.
constexpr const char* kHelpCommand = "help";

std::string CommandNames() {
  std::vector<std::string> names;
  for (const auto& spec : CommandTable()) names.push_back(spec.name);
  return JoinedList(names, Msg::Or);
}

// Digits alone pass, so "-5", "1.5" and empty text do not. Size is not looked at: a string of
// forty digits passes too.
bool IsDecimal(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Serves one command line. Parse is the only entry, because it sets options_, which the other
// methods write through.
class Parser {
public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  ParsedCommandLine Parse() {
    ParsedCommandLine result;
    // Points into the local result, so it has to be set before Run and is of use only during this
    // call.
    options_ = &result.options;
    result.error = Run();
    return result;
  }

private:
  std::string Run() {
    if (args_.empty()) return Text(Msg::MissingCommand, {CommandNames()});
    // Comes before the search for the command, so that "--bogus --help" still gives help instead
    // of an error about "--bogus".
    if (InformationAsked()) return {};
    // Options may stand before the command as after it, as with git or ip:
    // the command is the first argument that is neither an option nor an
    // option's value.
    std::string error;
    command_ = CommandPosition(error);
    if (!error.empty()) return error;
    // With options alone, as in "-q", the position found is one past the last argument; without
    // this test the next lines would index beyond the vector.
    if (command_ >= args_.size()) return Text(Msg::MissingCommand, {CommandNames()});
    if (args_[command_] == kHelpCommand) {
      // HelpCommand takes its topic from a fixed place, args_[1], so "help" is accepted only as
      // the first argument; otherwise the argument before it is refused.
      if (command_ > 0) return Text(Msg::UnknownOption, {args_[0], kHelpCommand});
      return HelpCommand();
    }
    const CommandSpec* command = FindCommand(args_[command_]);
    if (!command) return Text(Msg::UnknownCommand, {args_[command_], CommandNames()});
    // Must be set before the loops below, since OptionFor tests each option against this command's
    // bit.
    options_->command = command->command;

    // Read as if they followed the command: the same rules, the same checks.
    for (next_ = 0; next_ < command_; ++next_)
      if (auto problem = args_[next_][1] == '-' ? LongOption(args_[next_]) : ShortOptions(args_[next_]); !problem.empty())
        return problem;
    bool optionsEnded = false;
    // An option reader moves next_ onto the value it takes, and the loop's step then passes it. In
    // "wake --port 9 pc1" next_ goes from 1 to 2 inside LongOption, then to 3, where "pc1" is an
    // operand.
    for (next_ = command_ + 1; next_ < args_.size(); ++next_) {
      const std::string& arg = args_[next_];
      // A lone "-" is shorter than two characters and so counts as an operand.
      if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
        options_->names.push_back(arg);
      } else if (arg == "--") {
        optionsEnded = true;
      } else if (auto problem = arg[1] == '-' ? LongOption(arg) : ShortOptions(arg); !problem.empty()) {
        return problem;
      }
    }
    return CheckNames();
  }

  // Where the command stands: past the options before it and their values,
  // which each option takes as it does after the command. An option that
  // no command has makes that unknowable and is refused (`error`), unless
  // `lenient`, where it counts as one without a value. "--" is no option
  // here: it stands where a command should.
  std::size_t CommandPosition(std::string& error, bool lenient = false) const {
    std::size_t at = 0;
    const auto unknown = [&](const std::string& name) {
      if (!lenient) error = Text(Msg::UnknownOptionAlone, {name});
    };
    while (at < args_.size() && error.empty()) {
      const std::string& arg = args_[at];
      if (arg.size() < 2 || arg[0] != '-' || arg == "--") return at;
      // From here `at` is the argument after the option, the one that may be its value.
      ++at;
      if (arg[1] == '-') {
        // Without "=" this is npos, and substr then yields the whole argument as the name.
        const auto equals = arg.find('=');
        const OptionSpec* spec = FindOption(arg.substr(0, equals));
        if (!spec) {
          unknown(arg.substr(0, equals));
        } else if (equals == std::string::npos && at < args_.size() &&
                   (spec->takes == Takes::Value || (spec->takes == Takes::OptionalNumber && IsDecimal(args_[at])))) {
          ++at;
        }
        continue;
      }
      // Has to skip just what ShortOptions will consume. In "-qf list" q takes nothing and f is
      // the last letter, so "list" is passed over; in "-p9" the value is in the argument itself
      // and nothing more is skipped.
      for (std::size_t k = 1; k < arg.size(); ++k) {
        const std::string name{'-', arg[k]};
        const OptionSpec* spec = FindOption(name);
        if (!spec) {
          unknown(name);
          break;
        }
        if (spec->takes == Takes::Nothing) continue;
        if (k + 1 == arg.size() && at < args_.size()) ++at;
        break;
      }
    }
    return at;
  }

  // --help and --version, wherever they stand before "--"; the help of the
  // command that comes first, if one does.
  bool InformationAsked() {
    // The earlier request decides: "-V -h" gives the version.
    for (const auto& arg : args_) {
      if (arg == "--") break;
      if (arg == "--help" || arg == "-h") {
        options_->command = CliCommand::Help;
        std::string ignored;
        // Lenient, because the position only picks the topic: "--bogus wake --help" still finds
        // "wake" at 1.
        const std::size_t at = CommandPosition(ignored, true);
        if (at < args_.size())
          if (const CommandSpec* command = FindCommand(args_[at])) options_->helpTopic = command->command;
        return true;
      }
      if (arg == "--version" || arg == "-V") {
        options_->command = CliCommand::Version;
        return true;
      }
    }
    return false;
  }

  // Runs only with "help" at args_[0]. Options are not read here, so whatever follows is looked up
  // as a command name.
  std::string HelpCommand() {
    options_->command = CliCommand::Help;
    if (args_.size() > 2) return Text(Msg::HelpTakesOneCommand, {args_[2]});
    if (args_.size() == 2) {
      const CommandSpec* topic = FindCommand(args_[1]);
      if (!topic) return Text(Msg::UnknownCommand, {args_[1], CommandNames()});
      options_->helpTopic = topic->command;
    }
    return {};
  }

  // Returns null exactly when `error` holds text, so callers must pass it in empty.
  const OptionSpec* OptionFor(const std::string& name, std::string& error) const {
    const OptionSpec* spec = FindOption(name);
    const std::string& command = args_[command_];
    if (!spec) {
      error = Text(Msg::UnknownOption, {name, command});
    } else if (!(spec->Commands() & CommandBit(options_->command))) {
      // Gathers the commands that do take the option, so that the message can name them.
      std::vector<std::string> owners;
      for (const auto& other : CommandTable())
        if (spec->Commands() & CommandBit(other.command)) owners.push_back(other.name);
      error = Text(Msg::OptionOfOtherCommands, {name, command, JoinedList(owners, Msg::Or)});
    }
    return error.empty() ? spec : nullptr;
  }

  // "--name", "--name=value" or "--name value".
  std::string LongOption(const std::string& arg) {
    // Only the first "=" splits, so a value may hold more of them, and "--port=" gives an empty
    // value, not a missing one.
    const auto equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    std::string error;
    const OptionSpec* spec = OptionFor(name, error);
    if (!spec) return error;
    std::optional<std::string> value;
    if (equals != std::string::npos) {
      if (spec->takes == Takes::Nothing) return Text(Msg::TakesNoValue, {name});
      value = arg.substr(equals + 1);
    } else if (spec->takes == Takes::Value) {
      if (next_ + 1 >= args_.size()) return Text(Msg::NeedsValue, {name});
      // Taken whatever it looks like, even with a leading dash.
      value = args_[++next_];
    } else if (spec->takes == Takes::OptionalNumber && next_ + 1 < args_.size() && IsDecimal(args_[next_ + 1])) {
      // When the next argument is not a number it stays an operand, and apply gets no value.
      value = args_[++next_];
    }
    return spec->apply(*options_, value);
  }

  // "-q", "-qf list", "-p9", "-p 9": as getopt reads them.
  std::string ShortOptions(const std::string& arg) {
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const std::string name{'-', arg[k]};
      std::string error;
      const OptionSpec* spec = OptionFor(name, error);
      if (!spec) return error;
      if (spec->takes == Takes::Nothing) {
        if (auto problem = spec->apply(*options_, std::nullopt); !problem.empty()) return problem;
        continue;
      }
      std::optional<std::string> value;
      // The rest of the argument wins over the next one: "-p9" gives "9", while "-p 9" moves next_
      // on. Either way the value ends the group of letters.
      if (k + 1 < arg.size())
        value = arg.substr(k + 1);
      else if (next_ + 1 < args_.size())
        value = args_[++next_];
      else
        return Text(Msg::NeedsValue, {name});
      return spec->apply(*options_, value);
    }
    return {};
  }

  // Runs after every option is read, so the order on the line does not matter for these
  // combinations.
  std::string CheckNames() {
    const CliCommand command = options_->command;
    const auto& names = options_->names;
    // Leaves early: none of the checks below apply to a schedule.
    if (command == CliCommand::Schedule) return CheckSchedule();
    const bool takesNames = command == CliCommand::Status || command == CliCommand::Wake || command == CliCommand::Import;
    if (!takesNames && !names.empty()) return Text(Msg::TakesNoName, {args_[command_], names.front()});
    if (command == CliCommand::Wake && names.empty()) return Text(Msg::WakeNeedsName);
    if (options_->thenCommand && !options_->waitSeconds) return Text(Msg::ThenNeedsWait);
    if (options_->ipv6 && options_->interfaceName.empty()) return Text(Msg::Ipv6NeedsInterface);
    if (options_->ipv6 && options_->broadcastGiven) return Text(Msg::ExcludeEachOther, {"--ipv6", "--broadcast"});
    if (options_->quiet && options_->json) return Text(Msg::ExcludeEachOther, {"--quiet", "--json"});
    if (command == CliCommand::Import && names.size() != 1) return Text(Msg::ImportNeedsFile);
    if (options_->spreadsheet && options_->exportFormat == ExportFormat::Ethers)
      return Text(Msg::SpreadsheetExcludesEthers);
    // A kind of CSV: it asks for CSV by itself.
    if (options_->spreadsheet) options_->exportFormat = ExportFormat::Csv;
    if (command == CliCommand::Export && options_->exportFormat == ExportFormat::None)
      return Text(Msg::ExportNeedsFormat);
    return {};
  }

  // add WHEN NAME..., list, remove ID; --file only for add, --json only
  // for list, so that neither is taken and then ignored.
  std::string CheckSchedule() const {
    const auto& operands = options_->names;
    if (operands.empty()) return Text(Msg::ScheduleNeeds);
    const std::string& action = operands.front();
    if (action != "add" && action != "list" && action != "remove")
      return Text(Msg::UnknownCommand, {action, JoinedList(std::vector<std::string>{"add", "list", "remove"}, Msg::Or)});
    if (action == "list" && operands.size() > 1) return Text(Msg::TakesNoName, {"schedule list", operands[1]});
    // The counts include the action itself: "add" needs WHEN and at least one NAME, so three;
    // "remove" needs exactly one ID, so two.
    if ((action == "add" && operands.size() < 3) || (action == "remove" && operands.size() != 2))
      return Text(Msg::ScheduleNeeds);
    if (options_->file && action != "add") return Text(Msg::OptionOnlyFor, {"--file", "schedule add"});
    if (options_->json && action != "list") return Text(Msg::OptionOnlyFor, {"--json", "schedule list"});
    return {};
  }

  // A reference, so the caller's vector must outlive the parser.
  const std::vector<std::string>& args_;
  CliOptions* options_ = nullptr;
  // The argument being read; LongOption and ShortOptions advance it when they take the following
  // one as a value.
  std::size_t next_ = 0;
  std::size_t command_ = 0;  // where the command stands in args_
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) { return Parser(args).Parse(); }
