// SPDX-License-Identifier: GPL-3.0-or-later
// kelvano-cli and other networks, through real OpenSSH: a relay that joins
// the program's network and a far one, where a computer listens for magic
// packets and records what its sshd was asked (SshLab). The relay runs
// `kelvano-cli relay` as the forced command of the client's key.
#include "cli_test_support.h"
#include "net/base/program_defaults.h"
#include "net/wake/wake_payload.h"
#include "support/ssh_lab.h"
#include "support/udp_receiver.h"
#include "support/woken_macs.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr char kNearAddress[] = "192.0.2.3";      // a computer beside the program (in the relay's namespace)
constexpr char kRefusingFar[] = "198.51.100.8";   // refuses the client's key
constexpr char kLocalOnly[] = "192.0.2.50";       // in no network of networks.ini: woken from here

// The standard lab with the relay's sshd running `kelvano-cli relay` (and
// letting -J through), a recording sshd on the far computer and one beside
// the program, and listeners for magic packets on the relay and far away.
class RelayCliTest : public testing::Test {
protected:
  void SetUp() override {
    if (const std::string why = SshLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
    n_ = ssh_.MakeRelayNetworks();
    NetnsLab& lab = ssh_.Lab();
    lab.Run(n_.relay, std::string("ip addr add ") + kNearAddress + "/32 dev lo");
    lab.Run(n_.far, std::string("ip addr add ") + kRefusingFar + "/32 dev lo");
    {
      NetnsScope inRelay(n_.relay);
      relayHears_.emplace("0.0.0.0", kWakePort);
    }
    {
      NetnsScope inFar(n_.far);
      farHears_.emplace("0.0.0.0", kWakePort);
    }
  }

  // `farThen`: a shell line the far computer runs after recording a command.
  void StartServers(bool relayRefusesKey = false, const std::string& farThen = "") {
    const std::string folder = ssh_.Folder();
    ssh_.StartSshd({n_.relay, SshLab::kRelayAddress, {SshLab::kRelayName},
                    std::string("restrict,port-forwarding,command=\"") + KELVANO_CLI_PROGRAM + " relay\"",
                    relayRefusesKey});
    ssh_.StartSshd({n_.relay, kNearAddress, {}, "restrict," + ssh_.RecordingCommand(folder + "/near-asked")});
    ssh_.StartSshd({n_.far, SshLab::kFarAddress, {SshLab::kFarName},
                    "restrict," + ssh_.RecordingCommand(folder + "/far-asked", farThen)});
    ssh_.StartSshd({n_.far, kRefusingFar, {}, "", true});
  }

  std::string WriteList() {
    const std::string path = ssh_.Folder() + "/MAC.ini";
    WriteEntries({{SshLab::kFarName, {"far away", "00-11-22-33-44-55", " "}, CheckedMark::Unset},
                  {kLocalOnly, {"here", "00-11-22-33-44-66", " "}, CheckedMark::Unset},
                  {kNearAddress, {"beside", "00-11-22-33-44-77", " "}, CheckedMark::Unset},
                  {kRefusingFar, {"strict", "00-11-22-33-44-88", " "}, CheckedMark::Unset}},
                 QString::fromStdString(path));
    return path;
  }

  // kelvano-cli as the client, in the program's namespace.
  CliRun Cli(const std::vector<std::string>& args, const std::string& locale = "C.UTF-8") {
    const std::string out = ssh_.Folder() + "/out" + std::to_string(runs_), err = ssh_.Folder() + "/err" + std::to_string(runs_);
    ++runs_;
    std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" >'" + out + "' 2>'" + err + "'", KELVANO_CLI_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = ssh_.Lab().Exec(n_.home, ssh_.ClientCommand(argv), 90, ssh_.ClientEnvironment(locale));
    return {result.exitCode, ReadFile(out), ReadFile(err)};
  }

  SshLab ssh_;
  SshLab::RelayNetworks n_;
  std::optional<UdpReceiver> relayHears_, farHears_;
  int runs_ = 0;
};

TEST_F(RelayCliTest, WakesThroughTheRelayAndFromHereAtOnceAndShutsDownDirectlyAndThroughIt) {
  StartServers();
  ssh_.WriteNetworks("[Far site]\nnetwork = 198.51.100.0/24\nrelay = relay-gw\nshutdown = shutdown -h now\n");
  const std::string list = WriteList();

  const CliRun wake = Cli({"wake", "--file", list, SshLab::kFarName, kLocalOnly});
  EXPECT_EQ(wake.exitStatus, 0) << wake.err;
  EXPECT_EQ(wake.err, "");
  // The far computer hears the relay; the relay's network hears this computer.
  EXPECT_EQ(WokenMacsFrom(*farHears_, n_.far, SshLab::kRelayFarAddress), std::vector<std::string>{"00:11:22:33:44:55"});
  EXPECT_EQ(WokenMacsFrom(*relayHears_, n_.relay, SshLab::kHomeAddress), std::vector<std::string>{"00:11:22:33:44:66"});

  // Once through a relay without networks.ini.
  std::filesystem::remove(ssh_.ClientHome() + "/.config/kelvano/networks.ini");
  const CliRun via = Cli({"wake", "--via", SshLab::kRelayName, "--json", "--file", list, "00:11:22:33:44:99", kLocalOnly});
  EXPECT_EQ(via.exitStatus, 0) << via.err;
  EXPECT_NE(via.out.find("\"via\": \"relay-gw\""), std::string::npos) << via.out;
  EXPECT_EQ(WokenMacsFrom(*farHears_, n_.far, SshLab::kRelayFarAddress),
            (std::vector<std::string>{"00:11:22:33:44:66", "00:11:22:33:44:99"}));
  EXPECT_TRUE(WokenMacsFrom(*relayHears_, n_.relay, SshLab::kHomeAddress).empty()) << "nothing left from here";

  // Shut down: beside the program directly, far away through the relay,
  // each with its network's command.
  ssh_.WriteNetworks("[Far site]\nnetwork = 198.51.100.0/24\nrelay = relay-gw\nshutdown = shutdown -h now\n");
  const CliRun down = Cli({"shutdown", "--json", "--file", list, kNearAddress, SshLab::kFarName});
  EXPECT_EQ(down.exitStatus, 0) << down.err;
  EXPECT_EQ(SshLab::Recorded(ssh_.Folder() + "/near-asked"), std::vector<std::string>{"systemctl poweroff"});
  EXPECT_EQ(SshLab::Recorded(ssh_.Folder() + "/far-asked"), std::vector<std::string>{"shutdown -h now"});
  EXPECT_NE(down.out.find("\"host\": \"far-pc\",\n    \"via\": \"relay-gw\",\n    \"shutDown\": true"),
            std::string::npos)
      << down.out;
  EXPECT_NE(down.out.find("\"host\": \"192.0.2.3\",\n    \"via\": null,\n    \"shutDown\": true"), std::string::npos)
      << down.out;

  // The inventory groups the far computer by the address its name has here.
  const CliRun inventory = Cli({"export", "--ansible", "--file", list});
  EXPECT_NE(inventory.out.find("    far_site:\n      hosts:\n        \"far-pc\":\n          ansible_host: "
                               "\"198.51.100.7\"\n          mac: \"00:11:22:33:44:55\"\n          wol_relay: "
                               "\"relay-gw\"\n          wol_broadcast: \"198.51.100.255\"\n"),
            std::string::npos)
      << inventory.out;
}

TEST_F(RelayCliTest, TheForcedCommandRunsWhatKelvanoSendsAndNothingElse) {
  StartServers();
  const std::string ran = ssh_.Folder() + "/ran";
  auto sshRelay = [&](const std::string& command) {
    return ssh_.Lab().Exec(n_.home,
                           ssh_.ClientCommand({"ssh", "-o", "BatchMode=yes", "--", SshLab::kRelayName, command}), 60,
                           ssh_.ClientEnvironment());
  };
  const auto version = sshRelay("kelvano-cli --version");
  EXPECT_EQ(version.exitCode, 0) << version.output;
  EXPECT_EQ(version.output.rfind("kelvano-cli ", 0), 0u) << version.output;
  for (const std::string& command : std::vector<std::string>{
           "kelvano-cli --version; touch " + ran, "kelvano-cli --version && touch " + ran,
        "kelvano-cli --version\ntouch " + ran, "kelvano-cli wake `touch " + ran + "`",
        "kelvano-cli wake $(touch " + ran + ")", "kelvano-cli status --json 127.0.0.1 >" + ran, "touch " + ran,
        "kelvano-cli wake --file " + ran + " 00:11:22:33:44:55", "kelvano-cli wake --via far-pc 00:11:22:33:44:55",
        "kelvano-cli wake --wait=1 --then=true 00:11:22:33:44:55"}) {
    const auto refused = sshRelay(command);
    EXPECT_EQ(refused.exitCode, 2) << command << ": " << refused.output;
    EXPECT_NE(refused.output.find("kelvano-cli: relay: refused"), std::string::npos) << refused.output;
  }
  EXPECT_FALSE(std::filesystem::exists(ran)) << "a refused command ran";
  EXPECT_TRUE(WokenMacsFrom(*farHears_, n_.far, SshLab::kRelayFarAddress).empty()) << "nothing was woken";
}

TEST_F(RelayCliTest, ARelayThatIsDownOrRefusesTheKeyIsNamedAndTheOthersGoOn) {
  StartServers(true);
  // The second relay is this very computer, where no sshd listens.
  ssh_.WriteNetworks("[Far site]\nnetwork = 198.51.100.0/24\nrelay = relay-gw\n"
                     "[Nowhere]\nnetwork = 192.0.2.48/28\nrelay = 192.0.2.1\n");
  const std::string list = WriteList();
  const CliRun wake = Cli({"wake", "--file", list, SshLab::kFarName, kLocalOnly, kNearAddress}, "de_DE.UTF-8");
  EXPECT_EQ(wake.exitStatus, 1);
  EXPECT_NE(wake.err.find("kelvano-cli: relay-gw: far-pc nicht geweckt: "), std::string::npos) << wake.err;
  EXPECT_NE(wake.err.find("Permission denied (publickey"), std::string::npos) << wake.err;
  EXPECT_NE(wake.err.find("kelvano-cli: 192.0.2.1: 192.0.2.50 nicht geweckt: "), std::string::npos) << wake.err;
  EXPECT_NE(wake.err.find("Connection refused"), std::string::npos) << wake.err;
  // 192.0.2.3 lies in no network of the file (only .48 to .63 are "Nowhere").
  EXPECT_EQ(WokenMacsFrom(*relayHears_, n_.relay, SshLab::kHomeAddress), std::vector<std::string>{"00:11:22:33:44:77"});
  EXPECT_TRUE(WokenMacsFrom(*farHears_, n_.far, SshLab::kRelayFarAddress).empty());

  const CliRun json = Cli({"wake", "--json", "--file", list, SshLab::kFarName});
  EXPECT_EQ(json.exitStatus, 1);
  EXPECT_NE(json.out.find("\"sent\": false,\n    \"via\": \"relay-gw\",\n    \"error\": {\"code\": \"relay-failed\""),
            std::string::npos)
      << json.out;

  // A computer behind the relay that refuses the key is named with ssh's
  // reason; the one beside the program is shut down all the same.
  const CliRun down = Cli({"shutdown", "--file", list, kRefusingFar, kNearAddress});
  EXPECT_EQ(down.exitStatus, 1);
  EXPECT_EQ(down.out, "192.0.2.3\tshut down\n");
  EXPECT_NE(down.err.find("kelvano-cli: 198.51.100.8: not shut down: "), std::string::npos) << down.err;
  EXPECT_EQ(SshLab::Recorded(ssh_.Folder() + "/near-asked"), std::vector<std::string>{"systemctl poweroff"});
}

TEST_F(RelayCliTest, ADamagedNetworksFileWakesNothingAndAMissingOneWakesFromHere) {
  StartServers();
  const std::string list = WriteList();
  ssh_.WriteNetworks("[Far site]\nnetwork = 198.51.100.0/24\nrelay = relay gw\n");
  const CliRun damaged = Cli({"wake", "--file", list, SshLab::kFarName, kLocalOnly});
  EXPECT_EQ(damaged.exitStatus, 2);
  EXPECT_EQ(damaged.err, "kelvano-cli: " + ssh_.ClientHome() +
                             "/.config/kelvano/networks.ini, line 3, relay: 'relay gw' will not do as an ssh "
                             "destination: holds a blank\n");
  EXPECT_TRUE(WokenMacsFrom(*relayHears_, n_.relay, SshLab::kHomeAddress).empty());
  // Nor is anything probed: which relay to ask is not known.
  const CliRun status = Cli({"status", "--file", list, kLocalOnly});
  EXPECT_EQ(status.exitStatus, 2);
  EXPECT_EQ(status.out, "");

  std::filesystem::remove(ssh_.ClientHome() + "/.config/kelvano/networks.ini");
  const CliRun missing = Cli({"wake", "--file", list, SshLab::kFarName, kLocalOnly});
  EXPECT_EQ(missing.exitStatus, 0) << missing.err;
  EXPECT_EQ(WokenMacsFrom(*relayHears_, n_.relay, SshLab::kHomeAddress),
            (std::vector<std::string>{"00:11:22:33:44:55", "00:11:22:33:44:66"}));
  EXPECT_TRUE(WokenMacsFrom(*farHears_, n_.far, SshLab::kRelayFarAddress).empty());
}

TEST_F(RelayCliTest, StatusAsksTheRelayForItsNetworkAtOnceAndNamesARelayThatDoesNotAnswerOnce) {
  StartServers();
  // The far computer answers echo requests only from the relay's side: no
  // route leads there from here.
  ssh_.WriteNetworks("[Far site]\nnetwork = 198.51.100.0/24\nrelay = relay-gw\nstatus = relay\n");
  const std::string list = WriteList();
  const CliRun status = Cli({"status", "--json", "--file", list, SshLab::kFarName, kNearAddress, kLocalOnly});
  EXPECT_EQ(status.exitStatus, 1) << status.err;  // 192.0.2.50 is silent
  EXPECT_EQ(status.err, "") << status.err;
  EXPECT_NE(status.out.find("\"host\": \"far-pc\",\n    \"address\": \"198.51.100.7\",\n    \"outcome\": \"on\""),
            std::string::npos)
      << status.out;
  EXPECT_NE(status.out.find("\"from\": \"198.51.100.7\""), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("\"host\": \"192.0.2.3\",\n    \"address\": \"192.0.2.3\",\n    \"outcome\": \"on\""),
            std::string::npos)
      << status.out;
  EXPECT_NE(status.out.find("\"host\": \"192.0.2.50\",\n    \"address\": \"192.0.2.50\",\n    \"outcome\": \"off\""),
            std::string::npos)
      << status.out;

  // Without `status = relay` the far computer is asked from here, which
  // has no route there.
  ssh_.WriteNetworks("[Far site]\nnetwork = 198.51.100.0/24\nrelay = relay-gw\n");
  const CliRun direct = Cli({"status", "--json", "--file", list, SshLab::kFarName});
  EXPECT_EQ(direct.exitStatus, 1);
  EXPECT_EQ(direct.out.find("\"outcome\": \"on\""), std::string::npos) << direct.out;

  // Two networks behind a relay where no sshd listens (this very computer):
  // the relay is named once, each of its computers is an error, and the
  // computer beside the program is asked all the same.
  ssh_.WriteNetworks("[Far site]\nnetwork = 198.51.100.0/24\nrelay = 192.0.2.1\nstatus = relay\n"
                     "[Other]\nnetwork = 192.0.2.48/28\nrelay = 192.0.2.1\nstatus = relay\n");
  const CliRun down = Cli({"status", "--file", list, SshLab::kFarName, kLocalOnly, kNearAddress}, "de_DE.UTF-8");
  EXPECT_EQ(down.exitStatus, 1);
  const std::string named = "kelvano-cli: 192.0.2.1: kein Status von diesem Relay: ";
  ASSERT_NE(down.err.find(named), std::string::npos) << down.err;
  EXPECT_EQ(down.err.find(named, down.err.find(named) + 1), std::string::npos) << "named once: " << down.err;
  EXPECT_NE(down.err.find("Connection refused"), std::string::npos) << down.err;
  EXPECT_NE(down.out.find("192.0.2.3\t"), std::string::npos) << down.out;
  const CliRun downJson = Cli({"status", "--json", "--file", list, SshLab::kFarName});
  EXPECT_NE(downJson.out.find("\"outcome\": \"error\""), std::string::npos) << downJson.out;
  EXPECT_NE(downJson.out.find("\"code\": \"relay-failed\""), std::string::npos) << downJson.out;
}

TEST_F(RelayCliTest, ShutdownWaitsUntilEachComputerStopsAnsweringAskingTheRelayWhereItsNetworkSaysSo) {
  // The far computer "goes off" as it takes the command: it answers no echo
  // request from then on. The one beside the program keeps answering.
  StartServers(false, "echo 1 >/proc/sys/net/ipv4/icmp_echo_ignore_all");
  ssh_.WriteNetworks("[Far site]\nnetwork = 198.51.100.0/24\nrelay = relay-gw\nstatus = relay\n");
  const std::string list = WriteList();
  const CliRun down = Cli({"shutdown", "--wait", "3", "--file", list, SshLab::kFarName, kNearAddress});
  EXPECT_EQ(down.exitStatus, 1) << down.err;
  EXPECT_EQ(down.err, "");
  EXPECT_EQ(SshLab::Recorded(ssh_.Folder() + "/far-asked"), std::vector<std::string>{"systemctl poweroff"});
  EXPECT_EQ(SshLab::Recorded(ssh_.Folder() + "/near-asked"), std::vector<std::string>{"systemctl poweroff"});
  EXPECT_EQ(down.out.rfind("far-pc\tshut down\n192.0.2.3\tshut down\nfar-pc\tdown after ", 0), 0u) << down.out;
  EXPECT_TRUE(down.out.ends_with(" s\n192.0.2.3\tstill up after 3 s\n")) << down.out;

  const CliRun json = Cli({"shutdown", "--wait=2", "--json", "--file", list, kNearAddress});
  EXPECT_EQ(json.exitStatus, 1);
  EXPECT_NE(json.out.find("\"shutDown\": true,\n    \"error\": null,\n    \"down\": false,\n    "
                          "\"downAfterSeconds\": null"),
            std::string::npos)
      << json.out;
}

}  // namespace
