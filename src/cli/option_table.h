// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// kelvano-cli's commands and options, each said once. Parsing
// (command_line.h) reads the table, --help (help_text.h) words it, and a
// test holds it against the manual page, dist/kelvano-cli.1.

#include "cli/cli_options.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A set of commands, one bit per CliCommand.
using CommandSet = unsigned;
constexpr CommandSet CommandBit(CliCommand command) { return 1u << static_cast<unsigned>(command); }

struct CommandSpec {
  CliCommand command;
  const char* name;         // as typed: "wake"
  const char* operands;     // what follows the options: "NAME...", "[NAME...]", "FILE", ""
  const char* summary;      // one line, for the overview
  std::string description;  // the paragraph of its own help, wrapped
};

enum class Takes {
  Nothing,
  Value,           // the next argument, or after "=" (short options: the rest of the argument)
  OptionalNumber,  // after "=", or the next argument when that is a plain decimal number
};

// Sets what the option asks for in `options`; `value` is none for an
// option that takes none, or an optional number that was not given.
// Returns why the value will not do, in the message language; empty when
// it does.
using OptionApply = std::string (*)(CliOptions& options, const std::optional<std::string>& value);

// What an option does for some of its commands, in a line or two of help.
struct OptionUse {
  CommandSet commands;
  std::string help;  // wrapped by the help
  bool repeats = false;  // may be given more than once (listen's --port)
};

struct OptionSpec {
  const char* name;       // "--port"
  char shortName;         // 'p'; 0 for none
  Takes takes;
  const char* valueName;  // "N"; nullptr when it takes none
  std::vector<OptionUse> uses;
  OptionApply apply;      // nullptr for --help and --version, which the parser handles
  // One of the options so marked must be given (export's --csv | --ethers).
  bool oneRequired = false;

  CommandSet Commands() const;
  // Its use for `command`; none when it has no such use.
  const OptionUse* UseFor(CliCommand command) const;
};

// The commands a user types, in the order the help shows them (no Help
// and Version: those are options, and "help").
const std::vector<CommandSpec>& CommandTable();

// Every option, in the order synopses and help show them.
const std::vector<OptionSpec>& OptionTable();

const CommandSpec* FindCommand(std::string_view name);
const CommandSpec& CommandOf(CliCommand command);
// "--port", or "-p" for an option's short name.
const OptionSpec* FindOption(std::string_view name);
