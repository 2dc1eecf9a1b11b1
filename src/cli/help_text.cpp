// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/help_text.h"

#include "cli/option_table.h"
#include "net/base/program_defaults.h"

#include <algorithm>

namespace {

constexpr const char* kProgramName = "kelvano-cli";
// Counted inclusively: a line of exactly 79 columns still fits. The fixed texts below are wrapped
// by hand and do not follow a change here.
constexpr std::size_t kWidth = 79;
// Leaves 79 - 24 = 55 columns for the words of the help.
constexpr std::size_t kHelpColumn = 24;

// Options without an apply function are left out of a synopsis; both option lists still show them.
bool IsInformation(const OptionSpec& option) { return option.apply == nullptr; }

// "-p, --port N", "    --wait [SECONDS]"
std::string Label(const OptionSpec& option) {
  // The braces build a two-character string; in parentheses the dash would be taken as a repeat
  // count. Without a short name, four blanks keep the long names in one column.
  std::string label = option.shortName ? std::string{'-', option.shortName} + ", " : std::string("    ");
  label += option.name;
  if (option.valueName)
    label += option.takes == Takes::OptionalNumber ? std::string(" [") + option.valueName + "]"
                                                   : std::string(" ") + option.valueName;
  return label;
}

// "[--port N]" ("[--port N]..." where it repeats), or the option alone for
// one that is required.
std::string SynopsisWord(const OptionSpec& option, const OptionUse& use) {
  std::string word = option.name;
  if (option.valueName)
    word += option.takes == Takes::OptionalNumber ? std::string(" [") + option.valueName + "]"
                                                  : std::string(" ") + option.valueName;
  // Left bare because Synopsis joins the required ones with "|".
  if (option.oneRequired) return word;
  return "[" + word + "]" + (use.repeats ? "..." : "");
}

// `text` after a label: filled to kWidth, the first line beside the label
// where it fits, every line indented to the help column. A line break in
// `text` starts a new line.
std::string Entry(const std::string& label, const std::string& text) {
  std::string entry = "  " + label;
  // `entry` collects the whole text, `line` only the current output line, whose length decides
  // where to wrap. Both must grow together.
  std::string line = entry;
  const auto newLine = [&] {
    entry += "\n" + std::string(kHelpColumn, ' ');
    line = std::string(kHelpColumn, ' ');
  };
  // At least two blanks must separate label and help: "  -p, --port N" has 14 columns and gets 10
  // blanks, while a label line of 23 or more sends the help to the next line.
  if (line.size() + 1 < kHelpColumn) {
    entry += std::string(kHelpColumn - line.size(), ' ');
    line = std::string(kHelpColumn, ' ');
  } else {
    newLine();
  }
  bool lineEmpty = true;
  std::size_t start = 0;
  while (start < text.size()) {
    if (text[start] == '\n') {
      newLine();
      lineEmpty = true;
      ++start;
      continue;
    }
    const std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
    const std::string word = text.substr(start, end - start);
    // A word longer than 55 columns stays whole and runs over; the test of lineEmpty avoids a
    // blank line before it.
    if (!lineEmpty && line.size() + 1 + word.size() > kWidth) {
      newLine();
      lineEmpty = true;
    }
    const std::string piece = (lineEmpty ? "" : " ") + word;
    entry += piece;
    line += piece;
    lineEmpty = false;
    // Skips just the one blank after the word; a line break is left for the branch above, which
    // starts the new line.
    start = end < text.size() && text[end] == ' ' ? end + 1 : end;
  }
  return entry + "\n";
}

const char* kNameText =
    "A NAME is a host name, a description or a MAC address of an entry; status\n"
    "also takes any host name or IPv4 address, wake any MAC address\n"
    "(00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455, ...).\n";

const char* kExitText =
    "Exit status: 0 success, 1 a host did not answer (or another device\n"
    "answered in its place), a packet could not be sent, an entry could not be\n"
    "exported, listen heard fewer than --count packets, discover had no subnet\n"
    "to search, or the list could not be written, 2 a usage error, no list file\n"
    "or an unreadable one, a list a window has open (import, discover --add),\n"
    "an unknown name or interface, or a file that cannot be imported (nothing\n"
    "is written then), and 2 whenever standard output or standard error could\n"
    "not be written.\n";

}  // namespace

std::string Synopsis(CliCommand command, const std::string& lead) {
  const CommandSpec& spec = CommandOf(command);
  std::vector<std::string> words;
  std::string required;
  for (const auto& option : OptionTable()) {
    // This test must come before the next line, which dereferences the result of UseFor unchecked.
    if (IsInformation(option) || !(option.Commands() & CommandBit(command))) continue;
    const OptionUse& use = *option.UseFor(command);
    // Required options become alternatives in a single word, such as "--a|--b", which wrapping
    // cannot split; it follows the optional ones and precedes the operands.
    if (option.oneRequired)
      required += (required.empty() ? "" : "|") + SynopsisWord(option, use);
    else
      words.push_back(SynopsisWord(option, use));
  }
  if (!required.empty()) words.push_back(required);
  if (*spec.operands) words.push_back(spec.operands);

  const std::string head = lead + kProgramName + " " + spec.name;
  std::string text = head, line = head;
  for (const auto& word : words) {
    // Further lines indent by the length of the head: "Usage: kelvano-cli wake" gives 23 blanks,
    // and the blank before each word then puts it under the first option.
    if (line.size() + 1 + word.size() > kWidth) {
      text += "\n" + std::string(head.size(), ' ');
      line = std::string(head.size(), ' ');
    }
    text += " " + word;
    line += " " + word;
  }
  return text;
}

std::string UsageText() {
  std::string text = std::string("Usage: ") + kProgramName + " COMMAND [OPTION...] [NAME...]\n       " + kProgramName +
                     " help [COMMAND]\n\nWake and check the computers of a Kelvano list from scripts.\n\nCommands:\n";
  for (const auto& command : CommandTable()) {
    text += Synopsis(command.command, "  ") + "\n";
    text += std::string(6, ' ') + command.summary + "\n";
  }
  text += std::string("\n") + kNameText + "\nOptions:\n";
  for (const auto& option : OptionTable()) {
    std::string help;
    for (const auto& use : option.uses) {
      if (!help.empty()) help += "\n";
      // An option whose help differs by command gets one paragraph per use, led by the names of
      // its commands; with a single use the names are dropped.
      if (option.uses.size() > 1) {
        std::string names;
        for (const auto& command : CommandTable())
          if (use.commands & CommandBit(command.command)) names += (names.empty() ? "" : ", ") + std::string(command.name);
        help += names + ": ";
      }
      help += use.help;
    }
    text += Entry(Label(option), help);
  }
  text += std::string("\n'") + kProgramName + " help COMMAND' or '" + kProgramName +
          " COMMAND --help' shows one command's\n"
          "options. They may stand before the command too: 'kelvano-cli -f lab40.ini\n"
          "status'. Messages follow the locale (LC_ALL, LC_MESSAGES, LANG): German,\n"
          "Polish, otherwise English.\n\n";
  return text + kExitText;
}

std::string CommandHelpText(CliCommand command) {
  const CommandSpec& spec = CommandOf(command);
  std::string text = Synopsis(command, "Usage: ") + "\n\n" + spec.description + "\n";
  if (command == CliCommand::Status || command == CliCommand::Wake) text += std::string("\n") + kNameText;
  text += "\nOptions:\n";
  // UseFor gives null where the command does not take the option. No command names lead the help
  // here, as only one command is shown.
  for (const auto& option : OptionTable())
    if (const OptionUse* use = option.UseFor(command)) text += Entry(Label(option), use->help);
  return text;
}
