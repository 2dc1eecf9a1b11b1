// SPDX-License-Identifier: GPL-3.0-or-later
// The status refresh against hosts that answer, stay silent or do not exist.
//
// Host names may only be resolved inside a network namespace with its own
// hosts file, so the outer test makes the namespaces and runs this very test
// program inside one of them (through `ip netns exec`), limited to the inner
// test. The inner test is disabled by name so that it never runs on its own.
#include "list/model/computer_list.h"
#include "list/texts/language_table.h"
#include "net/icmp/ping_helper_client.h"
#include "support/netns_lab.h"
#include "support/unprivileged_user.h"
#include "ui_test_support.h"
#include "window/MessageBoxes.h"
#include "window/Unit1.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include <arpa/inet.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

constexpr char kInnerFlag[] = "KELVANO_UI_INNER_REFRESH";
constexpr char kInnerTest[] = "RefreshInNamespaceInner.DISABLED_AnsweringSilentAndUnknownHosts";

const QRegularExpression kGermanEcho("^\\d+ ms \\(An\\)$");

// Runs one inner test of this program inside namespace `ns`.
void RunInner(NetnsLab& lab, const std::string& ns, const std::string& innerTest) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto result = lab.Exec(ns, {self, "--gtest_filter=" + innerTest, "--gtest_also_run_disabled_tests"}, 180,
                               {{kInnerFlag, "1"}});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

// The computer running Kelvano ("home") and two neighbours:
//   home 192.0.2.1    --- silent 192.0.2.2     198.18.0.0/16 is routed to it and
//                                              dropped there (it forwards nothing)
//   home 198.51.100.1 --- answering 198.51.100.2  answers for all of 198.19.0.0/16
struct Lan {
  std::string home, silent, answering;
  std::string silentInterface;  // the silent neighbour's end of the link
};

Lan MakeLan(NetnsLab& lab, const std::vector<std::string>& homeHostsLines) {
  Lan lan;
  lan.home = lab.AddHost("uihome", homeHostsLines);
  lan.silent = lab.AddHost("uisilent");
  lan.answering = lab.AddHost("uianswer");
  lan.silentInterface = lab.Link(lan.home, "192.0.2.1/24", lan.silent, "192.0.2.2/24").second;
  lab.Link(lan.home, "198.51.100.1/24", lan.answering, "198.51.100.2/24");
  lab.Run(lan.silent, "sysctl -qw net.ipv4.ip_forward=0");
  lab.Run(lan.answering, "ip route add local 198.19.0.0/16 dev lo");
  lab.Run(lan.home, "ip route add 198.18.0.0/16 via 192.0.2.2 && ip route add 198.19.0.0/16 via 198.51.100.2");
  return lan;
}

bool Inner() { return std::getenv(kInnerFlag) != nullptr; }
#define KELVANO_INNER_ONLY() \
  if (!Inner()) GTEST_SKIP() << "runs only inside the namespace its outer test makes"

QString Status(const TForm1& form, int position) { return QString::fromUtf8(form.List().SubItem(position, 2)); }

}  // namespace

TEST(RefreshInNamespace, AnsweringSilentAndUnknownHosts) {
  if (const std::string why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  KELVANO_NEEDS_ECHO_SOCKET();

  NetnsLab lab;
  // The computer that runs Kelvano knows "silent-pc" from its hosts file;
  // that peer ignores echo requests.
  const std::string home = lab.AddHost("uihome", {"192.0.2.2 silent-pc"});
  const std::string silent = lab.AddHost("uisilent");
  lab.Link(home, "192.0.2.1/24", silent, "192.0.2.2/24");
  lab.Run(silent, "sysctl -q -w net.ipv4.icmp_echo_ignore_all=1");

  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto result = lab.Exec(home, {self, std::string("--gtest_filter=") + kInnerTest, "--gtest_also_run_disabled_tests"},
                               120, {{kInnerFlag, "1"}});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

TEST(RefreshInNamespaceInner, DISABLED_AnsweringSilentAndUnknownHosts) {
  if (!std::getenv(kInnerFlag)) GTEST_SKIP() << "runs only inside the namespace its outer test makes";

  ScratchWorkingDirectory workingDirectory;
  MessageBoxRecorder boxes;
  TForm1 form;
  auto status = [&form](int position) { return QString::fromUtf8(form.List().SubItem(position, 2)); };
  for (const char* host : {"127.0.0.1", "192.0.2.2", "silent-pc", "Büro-PC"})
    ASSERT_TRUE(form.AddEntry(QString::fromUtf8(host), "Büro", "00-11-22-33-44-55"));

  QString statusWhenAsked;
  boxes.onShow = [&](const ShownMessageBox&) { statusWhenAsked = status(3); };
  ASSERT_TRUE(StartAndWait(form));  // the first refresh, then the window

  EXPECT_TRUE(QRegularExpression("^\\d+ ms \\(An\\)$").match(status(0)).hasMatch()) << status(0).toStdString();
  EXPECT_EQ(status(1), "NA (Aus)");
  EXPECT_EQ(status(2), "NA (Aus)");
  ASSERT_EQ(boxes.Shown().size(), 1);
  EXPECT_EQ(boxes.Shown()[0].kind, MessageBoxKind::Plain);
  EXPECT_EQ(boxes.Shown()[0].caption, "Kelvano");
  EXPECT_EQ(boxes.Shown()[0].text, QString::fromUtf8("Fehler: Computer Büro-PC ist nicht vorhanden!"));
  EXPECT_EQ(statusWhenAsked, " ") << "the box comes before the status is written";
  EXPECT_EQ(status(3), "Fehler");

  // A silent computer can be woken, in either language: what the refresh
  // found reads in the language of the moment.
  auto* button = form.findChild<QPushButton*>("ButtonWOL");
  auto selectOnly = [&form](int row) {
    form.List().ClearSelection();
    form.List().selectionModel()->select(form.List().index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  selectOnly(1);
  EXPECT_TRUE(button->isEnabled());
  form.SetLanguage("EN");
  selectOnly(2);
  EXPECT_EQ(status(2), "NA (Off)");
  EXPECT_TRUE(button->isEnabled()) << "the off text of the moment";
  boxes.ClearShown();
  ASSERT_TRUE(RefreshAndWait(form));
  EXPECT_EQ(status(2), "NA (Off)");
  EXPECT_EQ(status(3), "Error");
  ASSERT_EQ(boxes.Shown().size(), 1);
  EXPECT_EQ(boxes.Shown()[0].text, QString::fromUtf8("Error: Computer Büro-PC is not available!"));
  selectOnly(2);
  EXPECT_TRUE(button->isEnabled());
}

// --- About one timeout for the whole list ----------------------------------------------

TEST(RefreshInNamespace, TenSilentTwoAnsweringAndOneUnknownInAboutOneTimeout) {
  if (const std::string why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  KELVANO_NEEDS_ECHO_SOCKET();
  NetnsLab lab;
  const Lan lan = MakeLan(lab, {"198.18.0.9 silent-a", "198.18.0.10 silent-b", "198.19.0.2 answering-pc"});
  RunInner(lab, lan.home, "RefreshInNamespaceInner.DISABLED_TenSilentTwoAnsweringAndOneUnknownInAboutOneTimeout");
}

TEST(RefreshInNamespaceInner, DISABLED_TenSilentTwoAnsweringAndOneUnknownInAboutOneTimeout) {
  KELVANO_INNER_ONLY();
  ScratchWorkingDirectory workingDirectory;
  MessageBoxRecorder boxes;
  TForm1 form;
  const QStringList hosts{"198.18.0.1", "198.18.0.2", "198.19.0.1", "198.18.0.3", "198.18.0.4", "unknown-pc",
                          "198.18.0.5", "198.18.0.6", "silent-a",   "198.18.0.7", "answering-pc", "198.18.0.8",
                          "silent-b"};
  for (const QString& host : hosts) ASSERT_TRUE(form.AddEntry(host, "Büro", "00-11-22-33-44-55"));

  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(StartAndWait(form));  // the first refresh, then the window
  const qint64 elapsedMs = clock.elapsed();

  EXPECT_LT(elapsedMs, 2000) << "one timeout (1000 ms) for all, not one per silent entry";
  for (int i = 0; i < hosts.size(); ++i) {
    const QString& host = hosts[i];
    if (host == "unknown-pc")
      EXPECT_EQ(Status(form, i), "Fehler");
    else if (host.startsWith("198.19.") || host == "answering-pc")
      EXPECT_TRUE(kGermanEcho.match(Status(form, i)).hasMatch())
          << host.toStdString() << ": " << Status(form, i).toStdString();
    else
      EXPECT_EQ(Status(form, i), "NA (Aus)") << host.toStdString();
  }
  ASSERT_EQ(boxes.Shown().size(), 1);
  EXPECT_EQ(boxes.Shown()[0].text, "Fehler: Computer unknown-pc ist nicht vorhanden!");
}

// --- A name server that never answers --------------------------------------------------

TEST(RefreshInNamespace, ASilentNameServerCostsOneLookupTimeNotOnePerName) {
  if (const std::string why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  KELVANO_NEEDS_ECHO_SOCKET();
  NetnsLab lab;
  const Lan lan = MakeLan(lab, {});
  // The name server's address is on the silent neighbour, whose socket on
  // port 53 takes every query and never reads one: no answer, no error.
  lab.Run(lan.silent, "ip addr add 192.0.2.53/24 dev " + lan.silentInterface);
  int nameServer = -1;
  {
    NetnsScope inside(lan.silent);
    nameServer = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    inet_pton(AF_INET, "192.0.2.53", &address.sin_addr);
    ASSERT_EQ(bind(nameServer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  std::ofstream("/etc/netns/" + lan.home + "/resolv.conf") << "nameserver 192.0.2.53\noptions timeout:1 attempts:1\n";
  std::ofstream("/etc/netns/" + lan.home + "/nsswitch.conf") << "hosts: files dns\n";
  RunInner(lab, lan.home, "RefreshInNamespaceInner.DISABLED_ASilentNameServerCostsOneLookupTimeNotOnePerName");
  close(nameServer);
}

TEST(RefreshInNamespaceInner, DISABLED_ASilentNameServerCostsOneLookupTimeNotOnePerName) {
  KELVANO_INNER_ONLY();
  ScratchWorkingDirectory workingDirectory;
  MessageBoxRecorder boxes;
  TForm1 form;
  auto refreshMs = [&form] {
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(RefreshAndWait(form));
    return clock.elapsed();
  };

  // One name alone: how long the resolver waits for the server.
  ASSERT_TRUE(form.AddEntry("lost-0", "Büro", "00-11-22-33-44-55"));
  const qint64 oneName = refreshMs();
  ASSERT_EQ(boxes.Shown().size(), 1);
  EXPECT_GE(oneName, 900) << "the lookup did not wait for the name server: the test would prove nothing";

  // Six more names and an answering computer.
  constexpr int kNames = 6;
  for (int i = 1; i <= kNames; ++i) ASSERT_TRUE(form.AddEntry(QString("lost-%1").arg(i), "Büro", "00-11-22-33-44-55"));
  ASSERT_TRUE(form.AddEntry("198.19.0.1", "Büro", "00-11-22-33-44-55"));
  boxes.ClearShown();
  const qint64 allNames = refreshMs();

  EXPECT_LT(allNames, oneName + 1500) << "one lookup time for all " << kNames + 1 << " names, not one each (one name: "
                                      << oneName << " ms)";
  ASSERT_EQ(boxes.Shown().size(), kNames + 1);
  for (int i = 0; i <= kNames; ++i) {
    EXPECT_EQ(boxes.Shown()[i].text, QString("Fehler: Computer lost-%1 ist nicht vorhanden!").arg(i))
        << "in list order";
    EXPECT_EQ(Status(form, i), "Fehler");
  }
  EXPECT_TRUE(kGermanEcho.match(Status(form, kNames + 1)).hasMatch()) << Status(form, kNames + 1).toStdString();
}

// --- Error messages about the request -------------------------------------------------

TEST(RefreshInNamespace, ARedirectAboutTheRequestFailsItsEntryWithABoxATimeExceededWithout) {
  if (const std::string why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  KELVANO_NEEDS_ECHO_SOCKET();
  NetnsLab lab;
  const std::string home = lab.AddHost("uihome");
  for (const char* mode : {"redirect", "ttl"}) {
    const std::string subnet = std::string("198.18.") + (mode[0] == 'r' ? "1" : "2");
    const std::string ns = lab.AddHost(std::string("ui") + mode);
    lab.Link(home, subnet + ".1/24", ns, subnet + ".2/24");
    lab.Run(ns, "sysctl -qw net.ipv4.icmp_echo_ignore_all=1");
    // The crafted responder answers every request it sees (tests/tools).
    const std::string ready = "/tmp/kvt-ui-responder-" + std::to_string(getpid()) + "-" + mode;
    std::filesystem::remove(ready);
    lab.Spawn(ns, {TestToolPath("icmp_responder"), mode, ready});
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(ready)) << "icmp_responder " << mode << " did not start";
    std::filesystem::remove(ready);
  }
  RunInner(lab, home, "RefreshInNamespaceInner.DISABLED_ARedirectAboutTheRequestFailsItsEntryWithABoxATimeExceededWithout");
}

TEST(RefreshInNamespaceInner, DISABLED_ARedirectAboutTheRequestFailsItsEntryWithABoxATimeExceededWithout) {
  KELVANO_INNER_ONLY();
  ScratchWorkingDirectory workingDirectory;
  MessageBoxRecorder boxes;
  TForm1 form;
  for (const char* host : {"127.0.0.1", "198.18.1.2", "198.18.2.2"})
    ASSERT_TRUE(form.AddEntry(host, "Büro", "00-11-22-33-44-55"));
  ASSERT_TRUE(RefreshAndWait(form));
  EXPECT_TRUE(kGermanEcho.match(Status(form, 0)).hasMatch()) << Status(form, 0).toStdString();
  EXPECT_EQ(Status(form, 1), "Fehler");
  EXPECT_EQ(Status(form, 2), "Fehler");
  ASSERT_EQ(boxes.Shown().size(), 1);
  EXPECT_EQ(boxes.Shown()[0].text, "Fehler: Computer 198.18.1.2 ist nicht vorhanden!");
}

// --- Bad input ----------------------------------------------------------------------------

TEST(RefreshInNamespace, ThousandsOfEntriesForOneAddressAndOddNamesInOneTimeout) {
  if (const std::string why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  KELVANO_NEEDS_ECHO_SOCKET();
  NetnsLab lab;
  const Lan lan = MakeLan(lab, {"198.18.0.1 silent-pc", "198.18.0.1 also-silent", "198.19.0.1 answering-pc"});
  RunInner(lab, lan.home, "RefreshInNamespaceInner.DISABLED_ThousandsOfEntriesForOneAddressAndOddNamesInOneTimeout");
}

TEST(RefreshInNamespaceInner, DISABLED_ThousandsOfEntriesForOneAddressAndOddNamesInOneTimeout) {
  KELVANO_INNER_ONLY();
  ScratchWorkingDirectory workingDirectory;
  MessageBoxRecorder boxes;
  TForm1 form;
  // Silent: one address under two names and as a literal; answering: a
  // name and a literal for one address; then names the lookup must refuse.
  QList<ComputerEntry> entries;
  auto add = [&entries](const QByteArray& host) {
    entries.append(ComputerEntry{host, {"B\xfcro", "00-11-22-33-44-55", " "}, CheckedMark::Unset});
  };
  for (int i = 0; i < 1500; ++i) add(i % 2 ? "silent-pc" : "198.18.0.1");
  for (int i = 0; i < 1500; ++i) add(i % 2 ? "also-silent" : "answering-pc");
  for (int i = 0; i < 1000; ++i) add("198.19.0.1");
  const QList<QByteArray> oddNames{QByteArray("nul\0pc", 6), "ctl\x01pc", "tab\tpc", "del\x7fpc", "nl\npc"};
  for (const QByteArray& name : oddNames) add(name);
  // And last, an entry read from a file with only two sub-items.
  entries.append(ComputerEntry{"198.18.0.1", {"B\xfcro", "00-11-22-33-44-55"}, CheckedMark::Unset});
  form.List().ReplaceEntries(entries);

  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(StartAndWait(form));  // the first refresh, then the window
  const qint64 elapsedMs = clock.elapsed();

  EXPECT_LT(elapsedMs, 2000) << "one timeout (1000 ms) however many entries";
  ASSERT_EQ(form.List().Count(), 4000 + oddNames.size() + 1);
  for (int i = 0; i < 4000; i += 37) {
    const bool silent = i < 1500 || (i < 3000 && i % 2 == 1);
    if (silent) EXPECT_EQ(Status(form, i), "NA (Aus)") << i;
    else EXPECT_TRUE(kGermanEcho.match(Status(form, i)).hasMatch()) << i << ": " << Status(form, i).toStdString();
  }
  for (int i = 4000; i < 4000 + oddNames.size(); ++i) EXPECT_EQ(Status(form, i), "Fehler") << i;
  ASSERT_EQ(boxes.Shown().size(), oddNames.size() + 1);
  for (int i = 0; i < oddNames.size(); ++i)
    EXPECT_EQ(boxes.Shown()[i].text, "Fehler: Computer " + QString::fromLatin1(oddNames[i]) + " ist nicht vorhanden!");
  EXPECT_EQ(boxes.Shown().last().kind, MessageBoxKind::Error);
  EXPECT_EQ(boxes.Shown().last().text, QString::fromUtf8("Der Index der Liste überschreitet das Maximum (2)"));
  EXPECT_TRUE(form.isVisible());
}

// --- No ICMP socket at all ---------------------------------------------------------------

TEST(RefreshInNamespace, WithoutAnyWayToPingOneBoxSaysWhyAndEveryEntryReadsError) {
  if (const std::string why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  NetnsLab lab;
  const std::string home = lab.AddHost("uinosock");
  // Nobody may use the ping socket here, and user 65534 has no raw one.
  lab.Run(home, "sysctl -qw net.ipv4.ping_group_range='1 0'");
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> argv = AsUserWithoutCapabilities();
  argv.insert(argv.end(), {self, "--gtest_filter=RefreshInNamespaceInner.DISABLED_WithoutAnyWayToPingOneBoxSaysWhyAndEveryEntryReadsError",
                           "--gtest_also_run_disabled_tests"});
  const auto result = lab.Exec(home, argv, 120, {{kInnerFlag, "1"}});
  if (result.exitCode == 126 || result.exitCode == 127)
    GTEST_SKIP() << "setpriv is missing, or user 65534 may not run " << self;
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

TEST(RefreshInNamespaceInner, DISABLED_WithoutAnyWayToPingOneBoxSaysWhyAndEveryEntryReadsError) {
  KELVANO_INNER_ONLY();
  ASSERT_FALSE(EchoSocketAvailable()) << "an ICMP socket may be opened here: the test would prove nothing";
  ScratchWorkingDirectory workingDirectory;
  MessageBoxRecorder boxes;
  TForm1 form;
  for (const char* host : {"127.0.0.1", "localhost", "127.0.0.1"})
    ASSERT_TRUE(form.AddEntry(host, "Büro", "00-11-22-33-44-55"));
  ASSERT_TRUE(StartAndWait(form));
  // One box that says why and how to allow ping, not one per computer.
  ASSERT_EQ(boxes.Shown().size(), 1);
  EXPECT_EQ(boxes.Shown()[0].text, LanguageString(LanguagePosition("DE"), kTextMsgNoPing));
  EXPECT_TRUE(boxes.Shown()[0].text.contains("sysctl -w net.ipv4.ping_group_range=\"0 2147483647\""));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Status(form, i), "Fehler") << i;

  // In the language of the moment.
  boxes.ClearShown();
  form.English1Click();
  QSignalSpy refreshed(&form, &TForm1::RefreshFinished);
  form.FormShow();
  ASSERT_TRUE(refreshed.wait(20000));
  ASSERT_EQ(boxes.Shown().size(), 1);
  EXPECT_EQ(boxes.Shown()[0].text, LanguageString(LanguagePosition("EN"), kTextMsgNoPing));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Status(form, i), "Error") << i;
}

// --- Closing while the probes wait for a ping helper that never answers -------------------

constexpr char kStuckHelperVariable[] = "KELVANO_TEST_STUCK_HELPER";
constexpr char kStuckHelperStartedVariable[] = "KELVANO_TEST_STUCK_HELPER_STARTED";

// The window's own prober for a user who may open no ICMP socket, with a
// ping helper that starts and never greets: the worker waits for the helper
// (up to a second) when the window is closed. The close saves the list as it
// stands, and the program then ends while the worker still waits, without
// a crash at exit.
TEST(RefreshInNamespace, ClosingWhileTheProbesWaitForAStuckPingHelperSavesAndEnds) {
  if (const std::string why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  NetnsLab lab;
  const std::string home = lab.AddHost("uistuck");
  lab.Run(home, "sysctl -qw net.ipv4.ping_group_range='1 0'");

  // The helper notes its process id, then reads its control channel
  // until the program has gone, never saying a word. Its folder is open to
  // the user the program runs as.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kvt-stuck-helper-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  const std::filesystem::path helper = folder / "kelvano-ping-helper";
  const std::filesystem::path started = folder / "started";
  std::ofstream(helper) << "#!/bin/sh\necho $$ > '" << started.string() << "'\nexec cat <&3 >/dev/null\n";
  std::filesystem::permissions(helper, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);

  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> argv = AsUserWithoutCapabilities();
  argv.insert(argv.end(), {self, "--gtest_filter=RefreshInNamespaceInner.DISABLED_ClosingWhileTheProbesWaitForAStuckPingHelperSavesAndEnds",
                           "--gtest_also_run_disabled_tests"});
  const auto result = lab.Exec(
      home, argv, 120,
      {{kInnerFlag, "1"}, {kStuckHelperVariable, helper.string()}, {kStuckHelperStartedVariable, started.string()}});
  std::filesystem::remove_all(folder);
  if (result.exitCode == 126 || result.exitCode == 127)
    GTEST_SKIP() << "setpriv is missing, or user 65534 may not run " << self;
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

TEST(RefreshInNamespaceInner, DISABLED_ClosingWhileTheProbesWaitForAStuckPingHelperSavesAndEnds) {
  KELVANO_INNER_ONLY();
  const char* helper = std::getenv(kStuckHelperVariable);
  const char* started = std::getenv(kStuckHelperStartedVariable);
  ASSERT_TRUE(helper && started);
  UsePingHelperAt(helper);
  ScratchWorkingDirectory workingDirectory;
  MessageBoxRecorder boxes;
  TForm1 form;
  for (const char* host : {"127.0.0.1", "127.0.0.2"})
    ASSERT_TRUE(form.AddEntry(host, QString::fromUtf8("Büro"), "00-11-22-33-44-55"));

  form.ShowAfterFirstRefresh();
  pid_t helperPid = 0;
  ASSERT_TRUE(TurnEventLoopUntil(
      [started, &helperPid] { return (std::ifstream(started) >> helperPid) && helperPid > 0; }, "the ping helper's start"));
  ASSERT_TRUE(form.Refreshing()) << "the worker waits for the helper's greeting";
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.Refreshing());
  // The worker gives a helper that does not greet up (and ends it) only
  // after a second; it is still there, so the close did not wait for it.
  EXPECT_EQ(kill(helperPid, 0), 0) << "the close waited for the worker";
  EXPECT_EQ(ReadFile("MAC.ini"), ListFileBytes({{"127.0.0.1", "B\xfcro", "00-11-22-33-44-55", " "},
                                                {"127.0.0.2", "B\xfcro", "00-11-22-33-44-55", " "}}));
  EXPECT_TRUE(boxes.Shown().isEmpty());
  // The program ends here, its worker still waiting for the helper.
}
