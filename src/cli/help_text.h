// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// kelvano-cli's --help, worded from the option table (option_table.h), so
// that it names every option there is and no other. It is English in every
// locale, like the manual page.

#include "cli/cli_options.h"

#include <string>

// The whole help: every command with its synopsis, what a NAME is, every
// option once, the exit statuses.
std::string UsageText();

// One command's help ("kelvano-cli help wake", "kelvano-cli wake --help"):
// its synopsis, what it does, its options.
std::string CommandHelpText(CliCommand command);

// `lead` and "kelvano-cli wake [--file PATH] ... NAME...", wrapped at 79
// columns, its further lines indented under the first option.
std::string Synopsis(CliCommand command, const std::string& lead = {});
