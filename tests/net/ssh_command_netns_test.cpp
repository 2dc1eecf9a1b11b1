// SPDX-License-Identifier: GPL-3.0-or-later
// ssh runs against real sshd in namespaces: all at once, directly and
// through a relay (-J), and each way one fails: no server, a key the server
// refuses, a host key the user does not know (also on the hop, which ssh
// starts without BatchMode), no route, and a command that outlasts its time.
#include "net/remote/ssh_command.h"
#include "support/ssh_lab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The servers the inner test talks to, besides the relay and the far
// computer of the standard layout.
constexpr char kUnknownKeyRelay[] = "192.0.2.3";  // in the relay's namespace; its key is not in known_hosts
constexpr char kRefusingFar[] = "198.51.100.8";   // in the far namespace; refuses the client's key
constexpr char kSlowFar[] = "198.51.100.9";       // in the far namespace; its command sleeps

TEST(SshRuns, AllAtOnceDirectlyAndThroughARelayEachFailureWithItsReason) {
  if (const std::string why = SshLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  SshLab ssh;
  const SshLab::RelayNetworks n = ssh.MakeRelayNetworks();
  NetnsLab& lab = ssh.Lab();
  lab.Run(n.relay, std::string("ip addr add ") + kUnknownKeyRelay + "/32 dev lo");
  lab.Run(n.far, std::string("ip addr add ") + kRefusingFar + "/32 dev lo && ip addr add " + kSlowFar + "/32 dev lo");
  const std::string folder = ssh.Folder();
  // -J needs port forwarding on the relay; its shell commands are recorded.
  ssh.StartSshd({n.relay, SshLab::kRelayAddress, {SshLab::kRelayName},
                 "restrict,port-forwarding," + ssh.RecordingCommand(folder + "/relay-asked")});
  ssh.StartSshd({n.relay, kUnknownKeyRelay, {}, "", false, false});
  ssh.StartSshd({n.far, SshLab::kFarAddress, {SshLab::kFarName}, "restrict," + ssh.RecordingCommand(folder + "/far-asked")});
  ssh.StartSshd({n.far, kRefusingFar, {}, "", true});
  ssh.StartSshd({n.far, kSlowFar, {}, "restrict,command=\"sleep 60\""});

  const auto result = ssh.RunInner(n.home, "SshRunsInner.*");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("[  PASSED  ] 2 tests"), std::string::npos) << result.output;

  EXPECT_EQ(SshLab::Recorded(folder + "/relay-asked"), std::vector<std::string>{"kelvano-cli --version"});
  EXPECT_EQ(SshLab::Recorded(folder + "/far-asked"), std::vector<std::string>{"systemctl poweroff"});
}

#define KELVANO_INNER_ONLY() \
  if (SshLab::InnerFolder().empty()) GTEST_SKIP() << "runs only inside the namespaces its outer test makes"

TEST(SshRunsInner, EachRunEndsWithItsOwnOutcome) {
  KELVANO_INNER_ONLY();
  const std::vector<SshCommand> commands = {
      {SshLab::kRelayName, "", {"kelvano-cli", "--version"}},
      {SshLab::kFarName, SshLab::kRelayName, {"systemctl", "poweroff"}},
      {SshLab::kFarName, "", {"true"}},                 // no route from here
      {SshLab::kHomeAddress, "", {"true"}},             // nobody listens
      {kRefusingFar, SshLab::kRelayName, {"true"}},     // refuses the key
      {kUnknownKeyRelay, "", {"true"}},                 // a host key nobody confirmed
      {SshLab::kFarName, kUnknownKeyRelay, {"true"}},   // the same on the hop
  };
  const std::vector<SshOutcome> outcomes = RunSshCommands(commands);
  ASSERT_EQ(outcomes.size(), commands.size());
  for (std::size_t i : {0u, 1u}) {
    EXPECT_EQ(outcomes[i].end, SshOutcome::End::Succeeded) << i << ": " << outcomes[i].errorLine;
  }
  for (std::size_t i = 2; i < outcomes.size(); ++i) {
    EXPECT_EQ(outcomes[i].end, SshOutcome::End::Failed) << i;
    EXPECT_EQ(outcomes[i].exitStatus, 255) << i << ": ssh's own failure";
  }
  EXPECT_NE(outcomes[2].errorLine.find("Network is unreachable"), std::string::npos) << outcomes[2].errorLine;
  EXPECT_NE(outcomes[3].errorLine.find("Connection refused"), std::string::npos) << outcomes[3].errorLine;
  EXPECT_NE(outcomes[4].errorLine.find("Permission denied (publickey"), std::string::npos) << outcomes[4].errorLine;
  for (std::size_t i : {5u, 6u}) {
    EXPECT_NE(outcomes[i].errorLine.find("No ED25519 host key is known for 192.0.2.3"), std::string::npos)
        << outcomes[i].errorLine;
  }
}

TEST(SshRunsInner, ARunOverItsTimeIsEnded) {
  KELVANO_INNER_ONLY();
  SshRunOptions options;
  options.timeLimit = std::chrono::seconds(2);
  const auto outcomes = RunSshCommands({{kSlowFar, SshLab::kRelayName, {"true"}}}, options);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].end, SshOutcome::End::TimedOut);
  EXPECT_EQ(outcomes[0].timeLimit, std::chrono::seconds(2));
}

}  // namespace
