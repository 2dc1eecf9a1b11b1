// SPDX-License-Identifier: GPL-3.0-or-later
// kelvano-cli's bash completion, loaded in bash and asked as bash asks it
// on Tab: the commands, each command's options as the option table has
// them (before the command too), the host names and descriptions of the
// list, and interfaces.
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
  for (const auto& word : words) {
    array += " '";
    for (char c : word) array += c == '\'' ? std::string("'\\''") : std::string(1, c);
    array += "'";
  }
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
  // Before the command: every option, and after an option's value the
  // commands again; a value is never taken for the command.
  std::set<std::string> every;
  for (const auto& option : OptionTable()) every.insert(option.name);
  EXPECT_EQ(Completions({"kelvano-cli", "--"}), every);
  EXPECT_EQ(Completions({"kelvano-cli", "--timeout", "500", "st"}), (std::set<std::string>{"status"}));
  EXPECT_EQ(Completions({"kelvano-cli", "-qf", "list", "status", "--v"}), (std::set<std::string>{"--verify-mac", "--version"}));
  EXPECT_EQ(Completions({"kelvano-cli", "--wait", "wake", "--rep"}), (std::set<std::string>{"--repeat"}));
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
  EXPECT_EQ(Completions({"kelvano-cli", "status", ""}, folder), (std::set<std::string>{"alpha", "albert", "beta", "d"}));
  EXPECT_EQ(Completions({"kelvano-cli", "status", "-f", "other.ini", ""}, folder), (std::set<std::string>{"other", "d"}));
  EXPECT_EQ(Completions({"kelvano-cli", "-f", "other.ini", "wake", "o"}, folder), (std::set<std::string>{"other"}));
  EXPECT_EQ(Completions({"kelvano-cli", "--file=other.ini", "status", "o"}, folder), (std::set<std::string>{"other"}));
  EXPECT_TRUE(Completions({"kelvano-cli", "wake", "--interface", "l"}).contains("lo"));
  EXPECT_EQ(Completions({"kelvano-cli", "help", "di"}), (std::set<std::string>{"discover"}));
  // schedule: its action, then after add's WHEN the NAMEs as for wake.
  EXPECT_EQ(Completions({"kelvano-cli", "schedule", ""}), (std::set<std::string>{"add", "list", "remove"}));
  EXPECT_TRUE(Completions({"kelvano-cli", "schedule", "add", ""}, folder).empty());
  EXPECT_EQ(Completions({"kelvano-cli", "schedule", "add", "daily", "al"}, folder),
            (std::set<std::string>{"alpha", "albert"}));
  EXPECT_EQ(Completions({"kelvano-cli", "schedule", "-f", "other.ini", "add", "daily", ""}, folder),
            (std::set<std::string>{"other", "d"}));
  EXPECT_TRUE(Completions({"kelvano-cli", "wake", "--port", ""}).empty());
  // --then's value is a command of the user's, and no NAME.
  EXPECT_TRUE(Completions({"kelvano-cli", "wake", "--wait", "--then", ""}, folder).empty());
  EXPECT_EQ(Completions({"kelvano-cli", "wake", "--wait", "--then", "true", "al"}, folder),
            (std::set<std::string>{"alpha", "albert"}));
}

// Descriptions are NAMEs too. One with blanks or quotes is offered in
// single quotes, so that it stays one word; typed after an opening quote
// it is offered as it is. The list's texts are only ever matched: a host
// name that is a command substitution runs nothing.
TEST(BashCompletion, OffersTheListsDescriptionsQuotedAndRunsNoneOfItsTexts) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = dir.path().toStdString();
  const std::string ran = folder + "/ran";
  WriteEntries({{"pc-1", {"B\xFCro 2", "00-11-22-33-44-55", " "}},
                {"pc-2", {"Bibliothek", "00-11-22-33-44-56", " "}},
                {"pc-3", {"Kim's desk", "00-11-22-33-44-57", " "}},
                {"pc-4", {"", "00-11-22-33-44-58", " "}},
                {QByteArray("$(touch${IFS}") + ran.c_str() + ")", {"`touch " + QByteArray(ran.c_str()) + "`", "00-11-22-33-44-59", " "}}},
               dir.filePath("MAC.ini"));
  EXPECT_EQ(Completions({"kelvano-cli", "wake", "B"}, folder),
            (std::set<std::string>{"'B\xC3\xBCro 2'", "Bibliothek"}));
  EXPECT_EQ(Completions({"kelvano-cli", "status", "'B\xC3\xBC"}, folder), (std::set<std::string>{"B\xC3\xBCro 2"}));
  EXPECT_EQ(Completions({"kelvano-cli", "status", "K"}, folder), (std::set<std::string>{"'Kim'\\''s desk'"}));
  // A MAC address is not offered as a description where there is none.
  EXPECT_EQ(Completions({"kelvano-cli", "status", "00"}, folder), std::set<std::string>{});
  const auto hostile = Completions({"kelvano-cli", "status", ""}, folder);
  EXPECT_EQ(hostile.size(), 9u);
  EXPECT_TRUE(hostile.contains("'$(touch${IFS}" + ran + ")'"));
  EXPECT_FALSE(std::filesystem::exists(ran));
}

}  // namespace
