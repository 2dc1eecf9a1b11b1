// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/ProgramArguments.h"

#include "net/base/program_version.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kHelp =
    "Usage: kelvano [--help | --version]\n"
    "\n"
    "Opens the Kelvano window with the list MAC.ini of the working folder: it\n"
    "shows which computers answer and switches the selected ones on with the\n"
    "Wake-on-LAN magic packet. The window speaks German, English and Polish\n"
    "(Programm > Sprache).\n"
    "\n"
    "  -h, --help     show this help\n"
    "  -V, --version  show the version\n"
    "\n"
    "kelvano-cli does the same from scripts. See kelvano(1) and kelvano-cli(1).\n";

int Print(const std::string& text) {
  const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  return written ? 0 : 2;
}

}  // namespace

std::optional<int> AnswerInformationArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return Print(kHelp);
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0)
      return Print(std::string("kelvano ") + kProgramVersion + "\n");
  }
  return std::nullopt;
}
