// kelvano-cli: the list, the status and the wake action from a shell.
#include "cli_commands.h"
#include "raw_socket_access.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  ConfineRawSocketCapability();  // first of all: see raw_socket_access.h
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = RunCli(args, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
