// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/ProgramArguments.h"

#include "net/base/program_version.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace {

// Turns the command line into an action and carries out those that open no window.
// AnswerProgramArguments drops the program's name and hands the rest to ParseProgramArguments,
// which only judges the arguments and prints nothing. The result is either an exit status for main
// or no value, which means the window is to open.
constexpr const char* kUsage =
    "Usage: kelvano [--file PATH | PATH]\n"
    "       kelvano --help | --version\n";

// Starts with a blank line because it follows kUsage; a refusal prints kUsage without it.
constexpr const char* kHelp =
    "\n"
    "Opens the Kelvano window with a list of computers: PATH, or MAC.ini of the\n"
    "working folder. It shows which computers answer and switches the selected\n"
    "ones on with the Wake-on-LAN magic packet. The window speaks German,\n"
    "English and Polish (Programm > Sprache).\n"
    "\n"
    "  -f, --file PATH  open the list PATH (made at the close if it is not there)\n"
    "  -h, --help       show this help\n"
    "  -V, --version    show the version\n"
    "\n"
    "kelvano-cli does the same from scripts. See kelvano(1) and kelvano-cli(1).\n";

// Qt's options for every program, which QApplication takes out of the
// arguments itself: a session manager restores a window with -session, a
// user may ask for -platform or -style. Those in kQtValueOptions take the
// next argument (or "=value").
constexpr std::array<std::string_view, 13> kQtValueOptions = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle",
    "session",  "display",            "geometry",      "style",  "stylesheet",      "title"};
// These never take the next argument. A form with "=value" passes too, as the name is cut at "="
// before the lookup.
constexpr std::array<std::string_view, 8> kQtFlagOptions = {"reverse", "widgetcount", "nograb", "dograb",
                                                            "sync",    "qmljsdebugger", "dialogs", "fontengine"};

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Starts from a fresh result, so a list path taken before the error is not handed on.
ProgramArguments Refused(std::string error) {
  ProgramArguments refused;
  refused.action = ProgramArguments::Action::Refuse;
  refused.error = std::move(error);
  return refused;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Returns the exit status. The flush brings out write errors, such as a full disk, that fputs
// alone would leave in the buffer.
int Print(std::FILE* stream, const std::string& text) {
  const bool written = std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
  return written ? 0 : 2;
}

}  // namespace

// The first pass looks for help and version alone, so "--bogus --help" and even "--file --help"
// show the help, while "-- --help" names a list.
ProgramArguments ParseProgramArguments(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") return {ProgramArguments::Action::Help, {}, {}};
    if (arg == "--version" || arg == "-V") return {ProgramArguments::Action::Version, {}, {}};
  }

  ProgramArguments result;
  // Returns the reason for a refusal, or an empty string when the path was taken. A second path is
  // refused even if it equals the first.
  const auto takeList = [&result](const std::string& path) -> std::string {
    if (path.empty()) return "the list's PATH is empty";
    if (result.listPath) return "one list at a time: " + Quoted(*result.listPath) + " and " + Quoted(path);
    result.listPath = path;
    return {};
  };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string error;
    // A lone "-" counts as a path, and an empty argument goes to takeList to be refused.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      error = takeList(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--file" || arg == "-f") {
      if (i + 1 >= args.size()) return Refused("option " + arg + " needs a PATH");
      // Takes the next argument whatever it looks like, so "--file -x.ini" opens "-x.ini".
      error = takeList(args[++i]);
    } else if (arg.starts_with("--file=")) {
      error = takeList(arg.substr(7));
    } else {
      // Qt reads "-platform" and "--platform" alike.
      std::string_view name(arg);
      name.remove_prefix(name.starts_with("--") ? 2 : 1);
      // "--style=fusion" gives the name "style" with its value, so nothing is skipped; "-style
      // fusion" skips "fusion", which would otherwise be taken for the list. Without "=" the
      // substr below keeps the whole name.
      const std::size_t equals = name.find('=');
      const bool valueGiven = equals != std::string_view::npos;
      name = name.substr(0, equals);
      if (Contains(kQtValueOptions, name)) {
        if (!valueGiven) ++i;  // Qt's value, whatever it is; a missing one is Qt's business
      } else if (!Contains(kQtFlagOptions, name)) {
        return Refused("unknown option " + Quoted(arg));
      }
    }
    if (!error.empty()) return Refused(error);
  }
  return result;
}

// Needs argc to be at least 1, as argv[0] is skipped. listPath is written only when the window is
// to open.
std::optional<int> AnswerProgramArguments(int argc, char** argv, std::optional<std::string>& listPath) {
  const ProgramArguments arguments = ParseProgramArguments(std::vector<std::string>(argv + 1, argv + argc));
  switch (arguments.action) {
    case ProgramArguments::Action::Run:
      listPath = arguments.listPath;
      return std::nullopt;
    case ProgramArguments::Action::Help: {
      // Appended in place: gcc 12 warns, wrongly, about std::string(kUsage) + kHelp.
      std::string help = kUsage;
      help += kHelp;
      return Print(stdout, help);
    }
    case ProgramArguments::Action::Version:
      return Print(stdout, std::string("kelvano ") + kProgramVersion + "\n");
    case ProgramArguments::Action::Refuse:
      // Print's result is not needed here: the status is 2 whether or not the message could be
      // written.
      Print(stderr, "kelvano: " + arguments.error + "\n" + kUsage + "Try 'kelvano --help'.\n");
      return 2;
  }
  return 2;
}
