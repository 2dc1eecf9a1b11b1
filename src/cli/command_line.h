// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a kelvano-cli command line with the option table: a command, its
// options and its NAMEs. Each value is checked against its own use and
// nothing else, so no option can reach beyond what it is for.

#include "cli/cli_options.h"

#include <string>
#include <vector>

struct ParsedCommandLine {
  CliOptions options;
  std::string error;  // a usage error, in the message language, when not empty
};

// `args` without the program name. Option values follow as the next
// argument or after "=" ("--port=9"), or for a short option right after it
// ("-p9"); short options that take no value may share a dash ("-qf list").
// "--" ends the options. `--wait` takes the next argument as its seconds
// only when that is a plain decimal number. --help (-h) and --version (-V)
// win wherever they stand before "--"; "help COMMAND" and "COMMAND --help"
// ask for that command's help.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);
