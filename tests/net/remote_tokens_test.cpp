// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/remote/remote_tokens.h"
#include "net/remote/ssh_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A destination and the fault expected for it; nullopt means that it is accepted.
struct DestinationCase {
  std::string text;
  std::optional<DestinationFault> fault;
};

TEST(SshDestination, RefusesWhatSshOrAShellWouldReadMoreInto) {
  // The case with a NUL gives its length, 7, because a string built from the bare literal would
  // end at the NUL and hold just "relay", which has nothing to refuse.
  const std::vector<DestinationCase> cases = {
      {"lab2-gw", std::nullopt},
      {"admin@lab2-gw.example.org", std::nullopt},
      {"198.51.100.2", std::nullopt},
      {"ssh://root@relay:2222", std::nullopt},
      {"x_1+2,3=4", std::nullopt},
      {"", DestinationFault::Empty},
      {"-oProxyCommand=sh", DestinationFault::LeadingDash},
      {"-J", DestinationFault::LeadingDash},
      {"relay -oProxyCommand=sh", DestinationFault::Blank},
      {"relay\ttab", DestinationFault::Blank},
      {"relay\nrm", DestinationFault::ControlCharacter},
      {std::string("relay\0x", 7), DestinationFault::ControlCharacter},
      {"relay\x7f", DestinationFault::ControlCharacter},
      {"relay;reboot", DestinationFault::ShellCharacter},
      {"$(reboot)", DestinationFault::ShellCharacter},
      {"`reboot`", DestinationFault::ShellCharacter},
      {"relay|x", DestinationFault::ShellCharacter},
      {"relay&", DestinationFault::ShellCharacter},
      {"relay>x", DestinationFault::ShellCharacter},
      {"'quoted'", DestinationFault::ShellCharacter},
      {"%h", DestinationFault::ShellCharacter},
      {"~user", DestinationFault::ShellCharacter},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckSshDestination(c.text), c.fault) << c.text;
}

TEST(RemoteWords, AreMadeFromCheckedValues) {
  // Each byte becomes two lower-case hex digits, with a leading zero kept: 0x00 gives "00" and
  // 0x1A gives "1a".
  EXPECT_EQ(MacWord({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xEF}), "00:1a:2b:3c:4d:ef");
  EXPECT_EQ(AddressWord({198, 51, 100, 7}), "198.51.100.7");
  EXPECT_EQ(PortWord(9), "9");
}

TEST(RemoteWords, ACommandOfTheSettingsSplitsAtBlanksOnly) {
  // Runs of spaces and tabs count as one separator, and those at either end add no empty words.
  EXPECT_EQ(SplitCommandWords("  wakeonlan\t-i 10.0.2.255  "),
            (std::vector<std::string>{"wakeonlan", "-i", "10.0.2.255"}));
  // Quotes are not read: ssh joins the words again for the remote shell.
  EXPECT_EQ(SplitCommandWords("shutdown /s /t 0 \"a b\""),
            (std::vector<std::string>{"shutdown", "/s", "/t", "0", "\"a", "b\""}));
  // Blanks alone give an empty list, not a list holding one empty word.
  EXPECT_TRUE(SplitCommandWords(" \t ").empty());
}

// A command line and the words expected from it; nullopt means the whole line is refused, with no
// partial list of words.
struct PlainCase {
  std::string line;
  std::optional<std::vector<std::string>> words;
};

// Stricter than SplitCommandWords: words are parted by exactly one space. A tab, a doubled space,
// or a space at either end refuses the line instead of being skipped.
TEST(RemoteWords, AForcedCommandLineIsReadOnlyWhenEveryCharacterIsPlain) {
  using Words = std::vector<std::string>;
  const std::vector<PlainCase> cases = {
      {"kelvano-cli --version", Words{"kelvano-cli", "--version"}},
      {"kelvano-cli wake --quiet 00:11:22:33:44:55", Words{"kelvano-cli", "wake", "--quiet", "00:11:22:33:44:55"}},
      {"kelvano-cli status --json --timeout=500 198.51.100.7",
       Words{"kelvano-cli", "status", "--json", "--timeout=500", "198.51.100.7"}},
      {"kelvano-cli --version; reboot", std::nullopt},
      {"kelvano-cli --version && reboot", std::nullopt},
      {"kelvano-cli --version\nreboot", std::nullopt},
      {"kelvano-cli --version | sh", std::nullopt},
      {"kelvano-cli wake `reboot`", std::nullopt},
      {"kelvano-cli wake $(reboot)", std::nullopt},
      {"kelvano-cli status --json >/etc/passwd", std::nullopt},
      {"kelvano-cli status --json </etc/shadow", std::nullopt},
      {"kelvano-cli wake 'x'", std::nullopt},
      {"kelvano-cli\twake", std::nullopt},
      {"kelvano-cli  wake", std::nullopt},
      {" kelvano-cli", std::nullopt},
      {"kelvano-cli ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainCommandWords(c.line), c.words) << c.line;
}

// With BatchMode=yes ssh fails where it would otherwise ask for a password, and after "--" it
// reads no further word before the destination as an option.
TEST(SshArguments, EndSshsOptionsBeforeTheDestinationAndNeverPrompt) {
  const auto direct = SshArguments({"pc-7", "", {"systemctl", "poweroff"}});
  ASSERT_TRUE(direct);
  EXPECT_EQ(*direct, (std::vector<std::string>{"ssh", "-o", "BatchMode=yes", "-o", "ConnectTimeout=5", "--", "pc-7",
                                               "systemctl", "poweroff"}));
  // The jump host goes in with -J ahead of "--", since ssh has to read it as an option; the
  // destination and the command keep their places after it.
  const auto jumped = SshArguments({"pc-7", "admin@lab2-gw", {"systemctl", "poweroff"}});
  ASSERT_TRUE(jumped);
  EXPECT_EQ(*jumped, (std::vector<std::string>{"ssh", "-o", "BatchMode=yes", "-o", "ConnectTimeout=5", "-J",
                                               "admin@lab2-gw", "--", "pc-7", "systemctl", "poweroff"}));
  // Destination and jump host are both checked, and a fault in either one yields no arguments at
  // all.
  EXPECT_FALSE(SshArguments({"-oProxyCommand=sh", "", {"true"}}));
  EXPECT_FALSE(SshArguments({"pc-7", "gw;reboot", {"true"}}));
}

TEST(SshRuns, ARefusedDestinationRunsNothingAndSaysWhichWasRefused) {
  // The first destination has both a leading dash and a blank, and the dash is the fault reported.
  // The second command has a good destination, so its fault can come only from the jump host.
  const auto outcomes = RunSshCommands({{"-oProxyCommand=touch /tmp/x", "", {"true"}}, {"pc", "gw x", {"true"}}});
  // Refused commands still get an outcome each, in the order of the commands, so an index into one
  // list fits the other.
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].end, SshOutcome::End::RefusedHere);
  EXPECT_EQ(outcomes[0].fault, DestinationFault::LeadingDash);
  // The fault alone does not tell which of the two names was refused; this flag is false for the
  // destination and true for the jump host.
  EXPECT_FALSE(outcomes[0].faultInJump);
  EXPECT_EQ(outcomes[1].end, SshOutcome::End::RefusedHere);
  EXPECT_EQ(outcomes[1].fault, DestinationFault::Blank);
  EXPECT_TRUE(outcomes[1].faultInJump);
}

}  // namespace
