// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and other networks, through real OpenSSH (SshLab): the
// wake button wakes far computers through their relay and the others from
// here, a relay that is down is named in one box, "Computer ausschalten"
// shuts computers down directly and through -J, and the networks dialog's
// connection test asks the relay. With `status = relay`, F5 asks the relay
// for its network's computers, and a computer shut down turns off without
// F5 once it stops answering.
//
// The outer test makes the namespaces and servers and runs the inner test
// (this program, limited to it) as the client in the program's namespace;
// what reached the far computers it checks itself afterwards.
#include "list/model/computer_list.h"
#include "net/base/program_defaults.h"
#include "net/wake/wake_payload.h"
#include "support/ssh_lab.h"
#include "support/udp_receiver.h"
#include "support/woken_macs.h"
#include "ui_test_support.h"
#include "window/MessageBoxes.h"
#include "window/NetworksDialog.h"
#include "window/Unit1.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

constexpr char kNearAddress[] = "192.0.2.3";     // beside the program, in the relay's namespace
constexpr char kRefusingFar[] = "198.51.100.8";  // behind the relay; refuses the client's key
constexpr char kBehindDeadRelay[] = "192.0.2.50";

}  // namespace

TEST(RelayWindow, WakesShutsDownAndTestsThroughRelays) {
  if (const std::string why = SshLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  SshLab ssh;
  const SshLab::RelayNetworks n = ssh.MakeRelayNetworks();
  NetnsLab& lab = ssh.Lab();
  lab.Run(n.relay, std::string("ip addr add ") + kNearAddress + "/32 dev lo");
  lab.Run(n.far, std::string("ip addr add ") + kRefusingFar + "/32 dev lo");
  std::optional<UdpReceiver> relayHears, farHears;
  {
    NetnsScope inRelay(n.relay);
    relayHears.emplace("0.0.0.0", kWakePort);
  }
  {
    NetnsScope inFar(n.far);
    farHears.emplace("0.0.0.0", kWakePort);
  }
  const std::string folder = ssh.Folder();
  ssh.StartSshd({n.relay, SshLab::kRelayAddress, {SshLab::kRelayName},
                 std::string("restrict,port-forwarding,command=\"") + KELVANO_CLI_PROGRAM + " relay\""});
  ssh.StartSshd({n.relay, kNearAddress, {}, "restrict," + ssh.RecordingCommand(folder + "/near-asked")});
  ssh.StartSshd({n.far, SshLab::kFarAddress, {SshLab::kFarName}, "restrict," + ssh.RecordingCommand(folder + "/far-asked")});
  ssh.StartSshd({n.far, kRefusingFar, {}, "", true});
  // The second relay is the program's own computer, where nobody listens.
  ssh.WriteNetworks("[Far site]\nnetwork = 198.51.100.0/24\nrelay = relay-gw\nshutdown = shutdown -h now\n"
                    "[Nowhere]\nnetwork = 192.0.2.48/28\nrelay = 192.0.2.1\n");

  const auto result = ssh.RunInner(n.home, "RelayWindowInner.WakesShutsDown*", 180, {{"LANG", "de_DE.UTF-8"}});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;

  EXPECT_EQ(WokenMacsFrom(*farHears, n.far, SshLab::kRelayFarAddress),
            (std::vector<std::string>{"00:11:22:33:44:55", "00:11:22:33:44:88"}));
  EXPECT_EQ(WokenMacsFrom(*relayHears, n.relay, SshLab::kHomeAddress), std::vector<std::string>{"00:11:22:33:44:77"});
  EXPECT_EQ(SshLab::Recorded(folder + "/far-asked"), std::vector<std::string>{"shutdown -h now"});
  EXPECT_EQ(SshLab::Recorded(folder + "/near-asked"), std::vector<std::string>{"systemctl poweroff"});
}

TEST(RelayWindowInner, WakesShutsDownAndTestsThroughRelays) {
  if (SshLab::InnerFolder().empty()) GTEST_SKIP() << "runs only inside the namespaces its outer test makes";
  ScratchWorkingDirectory workingDirectory;
  MessageBoxRecorder boxes;
  TForm1 form;
  for (const auto& [host, mac] : std::vector<std::pair<const char*, const char*>>{
           {SshLab::kFarName, "00-11-22-33-44-55"}, {kBehindDeadRelay, "00-11-22-33-44-66"},
           {kNearAddress, "00-11-22-33-44-77"}, {kRefusingFar, "00-11-22-33-44-88"}})
    ASSERT_TRUE(form.AddEntry(host, "x", mac));
  auto selectAll = [&form](const char* status) {
    form.List().ClearSelection();
    for (int row = 0; row < form.List().Count(); ++row) {
      form.List().SetSubItem(row, 2, status);
      form.List().selectionModel()->select(form.List().index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  };
  auto remoteEnded = [&form] { return form.Remote().Running() == 0; };

  // Wake: the far computers through relay-gw, one through a relay that is
  // not there, the one beside the program from here.
  selectAll("NA (Aus)");
  auto* button = form.findChild<QPushButton*>("ButtonWOL");
  ASSERT_TRUE(button->isEnabled());
  button->click();
  EXPECT_TRUE(boxes.Shown().isEmpty()) << "the click itself waits for nothing";
  ASSERT_TRUE(TurnEventLoopUntil(remoteEnded, "the end of the relays' wake"));
  ASSERT_EQ(boxes.Shown().size(), 1);
  EXPECT_EQ(boxes.Shown()[0].kind, MessageBoxKind::Error);
  EXPECT_EQ(boxes.Shown()[0].text,
            "Über diese Relays wurde nicht geweckt:\n192.0.2.1 (192.0.2.50): ssh: connect to host 192.0.2.1 port 22: "
            "Connection refused.");

  // Shut down: the computers that are on, after the question; the one whose
  // server refuses the key is named with ssh's reason.
  selectAll("NA (Aus)");
  for (int row : {0, 2, 3}) form.List().SetSubItem(row, 2, "2 ms (An)");
  boxes.ClearShown();
  form.findChild<QAction*>("Ausschalten1")->trigger();
  ASSERT_TRUE(TurnEventLoopUntil(remoteEnded, "the end of the shutdown"));
  ASSERT_EQ(boxes.Shown().size(), 2);
  EXPECT_EQ(boxes.Shown()[0].text, "Wollen Sie diese Computer wirklich ausschalten?\n\nfar-pc\n192.0.2.3\n198.51.100.8");
  EXPECT_EQ(boxes.Shown()[1].kind, MessageBoxKind::Error);
  EXPECT_TRUE(boxes.Shown()[1].text.startsWith("Diese Computer wurden nicht ausgeschaltet:\n198.51.100.8: "))
      << boxes.Shown()[1].text.toStdString();
  EXPECT_TRUE(boxes.Shown()[1].text.contains("Permission denied (publickey")) << boxes.Shown()[1].text.toStdString();

  // The connection test asks each relay for its version.
  TFormNetzwerke dialog([] { return QStringLiteral("DE"); });
  dialog.ReadNetworks();
  auto* list = dialog.findChild<QTreeWidget*>("ListViewNetworks");
  auto* said = dialog.findChild<QLabel*>("LabelTestResult");
  auto test = [&](int row) {
    list->setCurrentItem(list->topLevelItem(row));
    dialog.TestConnectionClick();
    EXPECT_FALSE(dialog.findChild<QPushButton*>("ButtonTestConnection")->isEnabled()) << "one test at a time";
    return TurnEventLoopUntil([&dialog] { return dialog.Tests().Running() == 0; }, "the end of the test");
  };
  ASSERT_TRUE(test(0));
  EXPECT_TRUE(said->text().startsWith("relay-gw antwortet: kelvano-cli ")) << said->text().toStdString();
  ASSERT_TRUE(test(1));
  EXPECT_EQ(said->text(), "192.0.2.1 antwortet nicht: ssh: connect to host 192.0.2.1 port 22: Connection refused");
}

TEST(RelayWindow, RefreshAsksTheRelayAndAComputerShutDownTurnsOffWithoutF5) {
  if (const std::string why = SshLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  SshLab ssh;
  const SshLab::RelayNetworks n = ssh.MakeRelayNetworks();
  ssh.Lab().Run(n.relay, std::string("ip addr add ") + kNearAddress + "/32 dev lo");
  const std::string folder = ssh.Folder();
  ssh.StartSshd({n.relay, SshLab::kRelayAddress, {SshLab::kRelayName},
                 std::string("restrict,port-forwarding,command=\"") + KELVANO_CLI_PROGRAM + " relay\""});
  // The far computer "goes off" as it takes the command: it answers no
  // echo request from then on (its connections stay).
  ssh.StartSshd({n.far, SshLab::kFarAddress, {SshLab::kFarName},
                 "restrict," + ssh.RecordingCommand(folder + "/far-asked",
                                                    "echo 1 >/proc/sys/net/ipv4/icmp_echo_ignore_all")});
  // The far network's computers are asked of relay-gw; those of the second
  // network of a relay where nobody listens (the program's own computer).
  ssh.WriteNetworks("[Far site]\nnetwork = 198.51.100.0/24\nrelay = relay-gw\nstatus = relay\n"
                    "[Nowhere]\nnetwork = 192.0.2.48/28\nrelay = 192.0.2.1\nstatus = relay\n");

  const auto result = ssh.RunInner(n.home, "RelayWindowInner.RefreshAsksTheRelay*", 180, {{"LANG", "de_DE.UTF-8"}});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
  EXPECT_EQ(SshLab::Recorded(folder + "/far-asked"), std::vector<std::string>{"systemctl poweroff"});
}

TEST(RelayWindowInner, RefreshAsksTheRelayAndAComputerShutDownTurnsOffWithoutF5) {
  if (SshLab::InnerFolder().empty()) GTEST_SKIP() << "runs only inside the namespaces its outer test makes";
  ScratchWorkingDirectory workingDirectory;
  MessageBoxRecorder boxes;
  TForm1 form;
  // far-pc answers only on the far network, where this computer has no route.
  for (const char* host : {SshLab::kFarName, "198.51.100.9", kBehindDeadRelay, "192.0.2.51", kNearAddress})
    ASSERT_TRUE(form.AddEntry(host, "x", "00-11-22-33-44-55"));
  auto status = [&form](int row) { return form.List().SubItem(row, 2); };

  ASSERT_TRUE(RefreshAndWait(form));
  EXPECT_TRUE(status(0).endsWith(" ms (An)")) << status(0).toStdString();
  EXPECT_EQ(status(1), "NA (Aus)");
  EXPECT_EQ(status(2), "Fehler");
  EXPECT_EQ(status(3), "Fehler");
  EXPECT_TRUE(status(4).endsWith(" ms (An)")) << status(4).toStdString();
  // The relay that did not answer is named once, for both its computers.
  ASSERT_EQ(boxes.Shown().size(), 1);
  EXPECT_EQ(boxes.Shown()[0].text, "Kein Status vom Relay 192.0.2.1: ssh: connect to host 192.0.2.1 port 22: "
                                   "Connection refused\n\nSeine Computer stehen auf Fehler.");

  // far-pc shut down through -J relay-gw, then watched through the relay
  // until it stops answering.
  boxes.ClearShown();
  form.List().ClearSelection();
  form.List().selectionModel()->select(form.List().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  form.findChild<QAction*>("Ausschalten1")->trigger();
  ASSERT_TRUE(TurnEventLoopUntil([&form] { return form.Remote().Running() == 0; }, "the end of the shutdown"));
  ASSERT_EQ(boxes.Shown().size(), 1) << boxes.Shown().back().text.toStdString();
  EXPECT_TRUE(status(0).endsWith(" ms (An)")) << "it is watched, not set off";
  ASSERT_TRUE(TurnEventLoopUntil([&] { return status(0) == "NA (Aus)"; }, "far-pc's turning off"));
  EXPECT_EQ(form.Prober().Watching(), 0);
  EXPECT_TRUE(boxes.Shown().size() == 1) << "no other box";
}
