// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A command line in a systemd unit file (ExecStart=), written and read back
// word by word, as systemd itself splits it (systemd.service(5), "Command
// lines"; systemd.syntax(7), "Quoting").
//
// Every word is written in double quotes, so a blank, a quote, a backslash
// or a ";" in a list's path or in a computer's name stays inside its word:
// '"' and '\' are escaped with a backslash, every control character and
// every byte that is not part of valid UTF-8 as "\xNN" (systemd turns it
// back into that byte), "%" as "%%" (systemd would read "%h" as the home
// folder) and "$" as "$$" (it would read "$HOME" as a variable). What the
// service then starts gets exactly the bytes it was given.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One word, quoted for a unit file's command line.
std::string UnitCommandWord(std::string_view word);

// The words, each quoted, separated by blanks.
std::string UnitCommandLine(const std::vector<std::string>& words);

// The words of a command line as systemd reads it: quotes ("..." and
// '...') removed, escapes resolved, "%%" read as "%" and "$$" as "$". None
// when a quote is not closed or an escape is unknown (systemd refuses such
// a line too).
std::optional<std::vector<std::string>> SplitUnitCommandLine(std::string_view line);
