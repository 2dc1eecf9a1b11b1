// SPDX-License-Identifier: GPL-3.0-or-later
// What the forced command of a relay lets through: only the commands
// another Kelvano sends, only with options that stay within them.
#include "cli/cli_commands.h"
#include "cli_test_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs request lines through the check a relay makes before it obeys a client. The table test
// hands lines straight to RelayRequest: an accepted line comes back as the argument words after
// the program name, a refused one as no value plus a message on the error stream. The other test
// goes through the relay subcommand, which takes its line from SSH_ORIGINAL_COMMAND, where sshd
// puts what the client asked for under a forced command. That variable belongs to the whole
// process, so each run that sets it must unset it again before the next one.
struct RequestCase {
  std::string line;
  std::optional<std::vector<std::string>> runs;  // none: refused
};

TEST(RelayRequest, RunsOnlyVersionWakeOfMacsAndStatusOfAddressesAsJson) {
  using Words = std::vector<std::string>;
  const std::vector<RequestCase> cases = {
      {"kelvano-cli --version", Words{"--version"}},
      {"kelvano-cli wake 00:11:22:33:44:55 00-11-22-33-44-66",
       Words{"wake", "00:11:22:33:44:55", "00-11-22-33-44-66"}},
      {"kelvano-cli wake --quiet --port 9 --repeat=3 00:11:22:33:44:55",
       Words{"wake", "--quiet", "--port", "9", "--repeat=3", "00:11:22:33:44:55"}},
      {"kelvano-cli wake -q -p 9 00:11:22:33:44:55", Words{"wake", "-q", "-p", "9", "00:11:22:33:44:55"}},
      {"kelvano-cli status --json 198.51.100.7 198.51.100.8", Words{"status", "--json", "198.51.100.7", "198.51.100.8"}},
      {"kelvano-cli status --json --timeout=300 198.51.100.7", Words{"status", "--json", "--timeout=300", "198.51.100.7"}},
      {"kelvano-cli status --json --timeout=300 --tcp=22,3389 198.51.100.7",
       Words{"status", "--json", "--timeout=300", "--tcp=22,3389", "198.51.100.7"}},
      {"kelvano-cli status --json --tcp=22;reboot 198.51.100.7", std::nullopt},
      // Anything appended, or anything else, is refused whole.
      {"kelvano-cli --version; reboot", std::nullopt},
      {"kelvano-cli --version && reboot", std::nullopt},
      {"kelvano-cli --version\nreboot", std::nullopt},
      {"kelvano-cli wake `reboot`", std::nullopt},
      {"kelvano-cli wake $(reboot)", std::nullopt},
      {"kelvano-cli status --json 198.51.100.7 >/etc/motd", std::nullopt},
      {"reboot", std::nullopt},
      {"/usr/bin/kelvano-cli --version", std::nullopt},
      {"kelvano-cli", std::nullopt},
      {"kelvano-cli list", std::nullopt},
      {"kelvano-cli relay", std::nullopt},
      {"kelvano-cli import /etc/ethers", std::nullopt},
      {"kelvano-cli --help", std::nullopt},
      {"kelvano-cli wake --help", std::nullopt},
      // No list file of the relay's, no relay onward, no names to look up.
      {"kelvano-cli wake --file=/etc/shadow 00:11:22:33:44:55", std::nullopt},
      {"kelvano-cli wake -f /etc/shadow 00:11:22:33:44:55", std::nullopt},
      {"kelvano-cli wake --via other-gw 00:11:22:33:44:55", std::nullopt},
      {"kelvano-cli wake server", std::nullopt},
      {"kelvano-cli wake --wait=5 00:11:22:33:44:55", std::nullopt},
      {"kelvano-cli status --json server.example.org", std::nullopt},
      {"kelvano-cli status --json 10.1", std::nullopt},
      {"kelvano-cli status --json", std::nullopt},
      {"kelvano-cli status 198.51.100.7", std::nullopt},
      {"kelvano-cli status --json -- 198.51.100.7", std::nullopt},
      {"kelvano-cli wake --port 0 00:11:22:33:44:55", std::nullopt},
  };
  for (const auto& c : cases) {
    std::ostringstream err;
    const auto runs = RelayRequest(c.line.c_str(), err);
    EXPECT_EQ(runs, c.runs) << c.line;
    // The message and the result must agree: an accepted line leaves the stream empty, a refused
    // one has to say something.
    EXPECT_EQ(err.str().empty(), c.runs.has_value()) << c.line << ": " << err.str();
  }
}

TEST(RelayRequest, SaysWhatWasRefusedAndNeverRunsIt) {
  // The variable is set only around this one run; the run after it depends on finding it unset.
  const CliRun refused = [] {
    setenv("SSH_ORIGINAL_COMMAND", "kelvano-cli --version; touch /nonexistent/kelvano-relay-ran", 1);
    CliRun run = Cli({"relay"});
    unsetenv("SSH_ORIGINAL_COMMAND");
    return run;
  }();
  EXPECT_EQ(refused.exitStatus, kExitUsage);
  EXPECT_EQ(refused.out, "") << "not even the version ran";
  EXPECT_EQ(refused.err,
            "kelvano-cli: relay: refused 'kelvano-cli --version; touch /nonexistent/kelvano-relay-ran': only kelvano-cli "
            "--version, kelvano-cli wake MAC... and kelvano-cli status --json ADDRESS... run here\n");

  // Without the variable there is no request to judge, as when relay is started by hand; that is a
  // usage error, not an empty success.
  const CliRun none = Cli({"relay"});
  EXPECT_EQ(none.exitStatus, kExitUsage);
  EXPECT_NE(none.err.find("SSH_ORIGINAL_COMMAND is not set"), std::string::npos) << none.err;

  // The accepted path from end to end. Only the start of the output is compared, so a new version
  // number does not break the test.
  setenv("SSH_ORIGINAL_COMMAND", "kelvano-cli --version", 1);
  const CliRun version = Cli({"relay"});
  unsetenv("SSH_ORIGINAL_COMMAND");
  EXPECT_EQ(version.exitStatus, kExitSuccess) << version.err;
  EXPECT_EQ(version.out.rfind("kelvano-cli ", 0), 0u) << version.out;
}

}  // namespace
