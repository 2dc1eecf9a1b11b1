// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// kelvano's command line: the list to open (--file PATH, or PATH alone, as
// a file manager hands it over), --help and --version. Read before the
// application exists, so that asking for help, a version or an option
// nobody knows opens no window, reads no list and leaves no lock behind.
//
// Qt's own options (-platform, -style, -display, -session ...) are let
// through to Qt with their values; Qt takes them out when the application
// is made. Anything else that starts with "-" before "--" is refused.

#include <optional>
#include <string>
#include <vector>

struct ProgramArguments {
  enum class Action { Run, Help, Version, Refuse };
  Action action = Action::Run;
  // The list to open; none: MAC.ini in the working folder.
  std::optional<std::string> listPath;
  // Why the arguments were refused (Refuse), one line without the program's
  // name.
  std::string error;

  friend bool operator==(const ProgramArguments&, const ProgramArguments&) = default;
};

// `args` without the program's name. --help (-h) and --version (-V) win
// wherever they stand before "--", whatever else is there.
ProgramArguments ParseProgramArguments(const std::vector<std::string>& args);

// What main does with them: the help or the version on standard output
// (exit status 0, or 2 when it cannot be written), a refusal and the usage
// on standard error (exit status 2), or nothing when the window is to open,
// with the list to open in `listPath`.
std::optional<int> AnswerProgramArguments(int argc, char** argv, std::optional<std::string>& listPath);
