// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// For the command line's tests: kelvano-cli's commands run in this process,
// what a run leaves, list files written as the window writes them, and files
// read back.

#include "cli/cli_commands.h"
#include "list/file/list_file.h"
#include "list/model/computer_entry.h"

#include <QList>
#include <QString>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// What one run of kelvano-cli left: its exit status, standard output and
// standard error.
struct CliRun {
  int exitStatus;
  std::string out;
  std::string err;
};

// The commands of kelvano-cli with these arguments, in this process.
inline CliRun Cli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunCli(args, out, err);
  return {status, out.str(), err.str()};
}

// A list file of these entries at `path`, written as the window writes it.
inline void WriteEntries(const QList<ComputerEntry>& entries, const QString& path) {
  WriteListFile(entries, false, path);
}

// A file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
