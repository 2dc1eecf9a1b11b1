// SPDX-License-Identifier: GPL-3.0-or-later
// TCP checks where a firewall drops echo requests: kelvano-cli status,
// wake --wait and the window's prober agree on three computers, as root,
// as an ordinary user and without any ICMP socket at all.
//
//   tcpcli 198.18.4.1 --- tcpfw 198.18.4.2  ignores echo requests, serves port 22
//                               198.18.4.3  ignores echo requests, refuses port 22 (reset)
//                               198.18.5.0/24 is routed to tcpfw and dropped there:
//                               198.18.5.9 answers nothing at all
//
// Port 22 is served by a listening socket this test makes in tcpfw's
// namespace; nobody accepts from it, the kernel completes the handshake.
// The window's prober runs in a process of its own inside tcpcli (this test
// program again, limited to the inner test), so that it can run as user
// 65534 too.
#include "cli_netns_fixture.h"
#include "list/model/computer_entry.h"
#include "list/model/computer_list.h"
#include "list/refresh/status_refresh.h"
#include "list/refresh/window_prober.h"
#include "net/base/descriptor.h"
#include "net/base/posix_socket.h"
#include "net/probe/probe_check.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>

#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

constexpr char kInnerFlag[] = "KELVANO_TCP_INNER";
constexpr const char* kServed = "198.18.4.2";
constexpr const char* kRefused = "198.18.4.3";
constexpr const char* kDark = "198.18.5.9";
constexpr std::uint16_t kPort = 22;
constexpr int kTimeoutMs = 500;

const StatusWords kGerman{" ms (An)", "NA (Aus)", "Fehler"};

class TcpChecksNetns : public CliNetnsFixture {
protected:
  void SetUp() override {
    CliNetnsFixture::SetUp();
    if (IsSkipped()) return;
    cli_ = lab_.AddHost("tcpcli");
    const std::string firewalled = lab_.AddHost("tcpfw");
    const auto [cliEnd, fwEnd] = lab_.Link(cli_, "198.18.4.1/24", firewalled, "198.18.4.2/24");
    (void)cliEnd;
    lab_.Run(firewalled, "ip addr add 198.18.4.3/24 dev " + fwEnd + " && sysctl -qw net.ipv4.icmp_echo_ignore_all=1");
    lab_.Run(cli_, "ip route add 198.18.5.0/24 via 198.18.4.2");
    lab_.Run(cli_, "sysctl -qw net.ipv4.ping_group_range='0 2147483647'");
    NetnsScope inside(firewalled);
    served_.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = Ipv4SocketAddress(*ParseIPv4Literal(kServed), kPort);
    ASSERT_EQ(bind(served_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(served_.Get(), 64), 0);
  }

  // The three computers as the list has them.
  std::string ThreeComputers() {
    return WriteList({{kServed, {"served", "00-11-22-33-44-01", " "}},
                      {kRefused, {"refused", "00-11-22-33-44-02", " "}},
                      {kDark, {"dark", "00-11-22-33-44-03", " "}}});
  }

  // The window's prober, in a process of its own inside tcpcli.
  void ExpectTheWindowAgrees(const std::vector<std::string>& prefix) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {self, "--gtest_filter=TcpChecksInner.DISABLED_TheWindowsProberFindsTheSameComputers",
                             "--gtest_also_run_disabled_tests"});
    const auto result = lab_.Exec(cli_, argv, 120, {{kInnerFlag, "1"}, {"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_NE(result.exitCode, 126) << "setpriv or user 65534 may not run " << self << ": " << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
  }

  std::string cli_;
  Descriptor served_;
};

// What status --json says of each computer: outcome and check.
std::vector<std::pair<std::string, std::string>> OutcomesAndChecks(const CliRun& run) {
  std::vector<std::pair<std::string, std::string>> seen;
  QJsonParseError error;
  const QJsonArray hosts = QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error).array();
  EXPECT_EQ(error.error, QJsonParseError::NoError) << run.out;
  for (const auto& value : hosts) {
    const QJsonObject host = value.toObject();
    seen.emplace_back(host["outcome"].toString().toStdString(),
                      host["by"].isNull() ? "null" : host["by"].toString().toStdString());
    if (host["by"] == "tcp:22") {
      EXPECT_TRUE(host["ttl"].isNull()) << "a TCP answer has no TTL";
      EXPECT_LT(host["roundTripMs"].toDouble(), kTimeoutMs);
      EXPECT_EQ(host["from"], host["address"]);
    }
  }
  return seen;
}

TEST_F(TcpChecksNetns, StatusWakeWaitAndTheWindowAgreeAsRootAndAsAnOrdinaryUser) {
  const std::string list = ThreeComputers();
  const std::vector<std::pair<std::string, std::string>> withTcp = {
      {"on", "tcp:22"}, {"on", "tcp:22"}, {"off", "null"}};

  // The echo request alone finds none of them.
  const CliRun echoOnly = Cli(cli_, {"status", "--json", "--timeout", "500", "--file", list});
  EXPECT_EQ(echoOnly.exitStatus, 1) << echoOnly.err;
  EXPECT_EQ(OutcomesAndChecks(echoOnly),
            (std::vector<std::pair<std::string, std::string>>{{"off", "null"}, {"off", "null"}, {"off", "null"}}));

  struct Who {
    const char* what;
    std::vector<std::string> prefix;
  } const people[] = {{"root", {}}, {"user 65534", AsOrdinaryUser()}};
  for (const Who& who : people) {
    SCOPED_TRACE(who.what);
    const CliRun status =
        Cli(cli_, {"status", "--json", "--timeout", "500", "--tcp", "22", "--file", list}, who.prefix);
    ASSERT_NE(status.exitStatus, 126) << status.err;
    EXPECT_EQ(status.exitStatus, 1) << status.err;  // the dark one
    EXPECT_EQ(status.err, "");
    EXPECT_EQ(OutcomesAndChecks(status), withTcp);

    // The text form is unchanged: the round trip, no word about the check.
    const CliRun text = Cli(cli_, {"status", "--timeout", "500", "--tcp", "3389,22", kServed}, who.prefix);
    EXPECT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_TRUE(text.out.starts_with(std::string(kServed) + "\t" + kServed + "\ton\t")) << text.out;
    EXPECT_TRUE(text.out.ends_with(" ms\n")) << text.out;

    const CliRun wake = Cli(cli_, {"wake", "--file", list, "--wait", "2", "--tcp", "22", "served", "refused", "dark"},
                            who.prefix);
    EXPECT_EQ(wake.exitStatus, 1) << wake.err;
    EXPECT_EQ(wake.err, "");
    std::istringstream lines(wake.out);
    std::string line;
    std::vector<std::string> got;
    while (std::getline(lines, line)) got.push_back(line.substr(0, line.find(" after ")));
    EXPECT_EQ(got, (std::vector<std::string>{std::string(kServed) + "\tup", std::string(kRefused) + "\tup",
                                             std::string(kDark) + "\tnot up"}))
        << wake.out;

    ExpectTheWindowAgrees(who.prefix);
  }
}

// networks.ini's probe key asks what --tcp asks, for the addresses of its
// network alone: the dark computer lies outside it and has the echo
// request only; --tcp then adds its ports to every address.
TEST_F(TcpChecksNetns, TheNetworksProbeKeyCountsForItsOwnNetworkAsTcpDoes) {
  const std::string list = ThreeComputers();
  const QString config = dir_.filePath("config");
  ASSERT_TRUE(QDir().mkpath(config + "/kelvano"));
  QFile networks(config + "/kelvano/networks.ini");
  ASSERT_TRUE(networks.open(QIODevice::WriteOnly));
  networks.write("[Firewalled]\nnetwork = 198.18.4.0/24\nprobe = icmp tcp:22\n");
  networks.close();
  const std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", config.toStdString()}};

  const CliRun status = Cli(cli_, {"status", "--json", "--timeout", "500", "--file", list}, {}, env);
  EXPECT_EQ(status.exitStatus, 1) << status.err;
  EXPECT_EQ(status.err, "");
  EXPECT_EQ(OutcomesAndChecks(status),
            (std::vector<std::pair<std::string, std::string>>{{"on", "tcp:22"}, {"on", "tcp:22"}, {"off", "null"}}));

  const CliRun wake = Cli(cli_, {"wake", "--file", list, "--wait", "2", "served", "refused"}, {}, env);
  EXPECT_EQ(wake.exitStatus, 0) << wake.err;
  EXPECT_NE(wake.out.find(std::string(kRefused) + "\tup"), std::string::npos) << wake.out;
}

// With no ICMP socket of any kind, TCP checks still find the computers, and
// the missing socket is no error of theirs; a computer with nothing but the
// echo request to go by is still said to have no way to be probed.
TEST_F(TcpChecksNetns, WithoutAnyIcmpSocketTheTcpChecksStillAnswer) {
  lab_.Run(cli_, "sysctl -qw net.ipv4.ping_group_range='1 0'");
  const std::string list = ThreeComputers();
  const CliRun status = Cli(cli_, {"status", "--json", "--timeout", "500", "--tcp", "22", "--file", list},
                            AsUserWithoutCapabilities());
  ASSERT_NE(status.exitStatus, 126) << status.err;
  EXPECT_EQ(status.exitStatus, 1) << status.err;
  EXPECT_EQ(status.err, "");
  EXPECT_EQ(OutcomesAndChecks(status),
            (std::vector<std::pair<std::string, std::string>>{{"on", "tcp:22"}, {"on", "tcp:22"}, {"off", "null"}}));

  const CliRun echoOnly = Cli(cli_, {"status", "--timeout", "500", "--file", list}, AsUserWithoutCapabilities());
  EXPECT_EQ(echoOnly.exitStatus, 2);
  EXPECT_NE(echoOnly.err.find("no ICMP socket"), std::string::npos) << echoOnly.err;

  ExpectTheWindowAgrees(AsUserWithoutCapabilities());
}

// --- Inside tcpcli, in a process of its own ------------------------------------------

TEST(TcpChecksInner, DISABLED_TheWindowsProberFindsTheSameComputers) {
  if (!std::getenv(kInnerFlag)) GTEST_SKIP() << "runs only inside the namespace its outer test makes";
  ComputerList list;
  list.SetStatusWords(kGerman);
  for (const char* host : {kServed, kRefused, kDark}) ASSERT_TRUE(list.AddEntry(host, "Keller", "00-11-22-33-44-55"));
  WindowProber prober(list);
  prober.ReceiveTimeout = kTimeoutMs;
  prober.SetChecks([](const IPv4Bytes&) { return CheckPlan{Check::Icmp(), Check::Tcp(kPort)}; });

  // F5: the two behind the firewall are on, the dark one off.
  {
    StatusRefresh refresh(list, prober, [] { return BoxTexts{}; },
                          [](const QString& text, std::function<void()> closed) {
                            ADD_FAILURE() << "a box: " << text.toStdString();
                            closed();
                          });
    QSignalSpy finished(&refresh, &StatusRefresh::finished);
    refresh.Start();
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(20000));
  }
  auto status = [&list](int row) { return QString::fromLatin1(list.SubItem(row, kSubItemStatus)); };
  const QRegularExpression on("^\\d+ ms \\(An\\)$");
  EXPECT_TRUE(on.match(status(0)).hasMatch()) << status(0).toStdString();
  EXPECT_TRUE(on.match(status(1)).hasMatch()) << status(1).toStdString();
  EXPECT_EQ(status(2), "NA (Aus)");

  // Woken: the watch sees the two come up by their port as well.
  list.SetSubItem(0, kSubItemStatus, "NA (Aus)");
  list.SetSubItem(1, kSubItemStatus, "NA (Aus)");
  QSignalSpy idle(&prober, &WindowProber::idle);
  prober.Watch({QPersistentModelIndex(list.index(0, 0)), QPersistentModelIndex(list.index(1, 0))});
  ASSERT_TRUE(idle.wait(20000));
  EXPECT_TRUE(on.match(status(0)).hasMatch()) << status(0).toStdString();
  EXPECT_TRUE(on.match(status(1)).hasMatch()) << status(1).toStdString();
}

}  // namespace
