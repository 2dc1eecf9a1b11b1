// SPDX-License-Identifier: GPL-3.0-or-later
// kelvano-cli's bash completion, loaded in bash and asked as bash asks it
// on Tab: the commands, each command's options as the option table has
// them, the host names of the list, and interfaces.
#include "cli/option_table.h"
#include "cli_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

namespace {

// The lines a bash without any start-up files prints for `script`, run
// with the completion loaded and the built kelvano-cli first in PATH.
std::vector<std::string> Bash(const std::string& script) {
  const std::string program = std::filesystem::path(KELVANO_CLI_PROGRAM).parent_path().string();
  const std::string whole =
      "PATH='" + program + "':$PATH && source '" + KELVANO_BASH_COMPLETION + "' && " + script;
  std::string quoted = "'";
  for (char c : whole) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  FILE* out = popen(("bash --norc --noprofile -c " + quoted + "'").c_str(), "r");
  EXPECT_NE(out, nullptr);
  std::vector<std::string> lines;
  if (!out) return lines;
  char line[512];
  while (fgets(line, sizeof line, out)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty()) lines.push_back(text);
  }
  EXPECT_EQ(pclose(out), 0) << whole;
  return lines;
}

// What the completion offers for the words typed so far, the last one
// being completed, in `folder`.
std::set<std::string> Completions(const std::vector<std::string>& words, const std::string& folder = ".") {
  std::string array;
  for (const auto& word : words) array += " '" + word + "'";
  const auto lines = Bash("cd '" + folder + "' && COMP_WORDS=(" + array +
                          ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _kelvano_cli && "
                          "printf '%s\\n' \"${COMPREPLY[@]}\"");
  return {lines.begin(), lines.end()};
}

TEST(BashCompletion, OffersTheCommandsAndEachCommandsOptions) {
  EXPECT_EQ(Bash("complete -p kelvano-cli"), std::vector<std::string>{"complete -F _kelvano_cli kelvano-cli"});
  std::set<std::string> commands = {"help", "--help", "--version"};
  for (const auto& command : CommandTable()) commands.insert(command.name);
  EXPECT_EQ(Completions({"kelvano-cli", ""}), commands);
  EXPECT_EQ(Completions({"kelvano-cli", "s"}), (std::set<std::string>{"schedule", "status"}));

  for (const auto& command : CommandTable()) {
    SCOPED_TRACE(command.name);
    std::set<std::string> options;
    for (const auto& option : OptionTable())
      if (option.Commands() & CommandBit(command.command)) options.insert(option.name);
    EXPECT_EQ(Completions({"kelvano-cli", command.name, "--"}), options);
  }
  // After an option's value, still the command's options.
  EXPECT_EQ(Completions({"kelvano-cli", "wake", "--port", "9", "--re"}), (std::set<std::string>{"--repeat"}));
  EXPECT_EQ(Completions({"kelvano-cli", "--file", "x.ini", "wake", "--ip"}), (std::set<std::string>{"--ipv6"}));
}

TEST(BashCompletion, OffersTheListsHostsInterfacesAndCommandsForHelp) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  WriteEntries({{"alpha", {"d", "00-11-22-33-44-55", " "}}, {"albert", {"d", "00-11-22-33-44-56", " "}},
                {"beta", {"d", "00-11-22-33-44-57", " "}}},
               dir.filePath("MAC.ini"));
  WriteEntries({{"other", {"d", "00-11-22-33-44-58", " "}}}, dir.filePath("other.ini"));
  const std::string folder = dir.path().toStdString();
  EXPECT_EQ(Completions({"kelvano-cli", "wake", "al"}, folder), (std::set<std::string>{"alpha", "albert"}));
  EXPECT_EQ(Completions({"kelvano-cli", "status", ""}, folder), (std::set<std::string>{"alpha", "albert", "beta"}));
  EXPECT_EQ(Completions({"kelvano-cli", "status", "-f", "other.ini", ""}, folder), (std::set<std::string>{"other"}));
  EXPECT_TRUE(Completions({"kelvano-cli", "wake", "--interface", "l"}).contains("lo"));
  EXPECT_EQ(Completions({"kelvano-cli", "help", "di"}), (std::set<std::string>{"discover"}));
  // schedule: its action, then after add's WHEN the hosts of the list.
  EXPECT_EQ(Completions({"kelvano-cli", "schedule", ""}), (std::set<std::string>{"add", "list", "remove"}));
  EXPECT_TRUE(Completions({"kelvano-cli", "schedule", "add", ""}, folder).empty());
  EXPECT_EQ(Completions({"kelvano-cli", "schedule", "add", "daily", "al"}, folder),
            (std::set<std::string>{"alpha", "albert"}));
  EXPECT_EQ(Completions({"kelvano-cli", "schedule", "-f", "other.ini", "add", "daily", ""}, folder),
            (std::set<std::string>{"other"}));
  EXPECT_TRUE(Completions({"kelvano-cli", "wake", "--port", ""}).empty());
}

}  // namespace
