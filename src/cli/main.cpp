// kelvano-cli: the list, the status and the wake action from a shell.
#include "capabilities.h"
#include "cli_commands.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  DropAllCapabilities();  // first of all: see capabilities.h
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = RunCli(args, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
