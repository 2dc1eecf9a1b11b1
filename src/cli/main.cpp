// SPDX-License-Identifier: GPL-3.0-or-later
// kelvano-cli: the list, the status and the wake action from a shell.
#include "cli/cli_commands.h"
#include "net/base/capabilities.h"

#include <unistd.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
  DropAllCapabilities();  // first of all: see capabilities.h
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunCliOnDescriptors(args, STDOUT_FILENO, STDERR_FILENO);
}
