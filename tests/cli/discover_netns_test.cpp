// SPDX-License-Identifier: GPL-3.0-or-later
// discover and status --verify-mac with the real kelvano-cli on a LAN of
// network namespaces: a bridge joins this test's computers, each with its
// own MAC address, and the kernel's neighbour tables are real.
#include "cli_netns_fixture.h"
#include "list/file/list_file_lock.h"
#include "list/model/computer_list.h"
#include "support/udp_receiver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>

namespace {

QByteArray ReadBytes(const std::string& path) { return QByteArray::fromStdString(ReadFile(path)); }

class DiscoverNetnsTest : public CliNetnsFixture {
protected:
  // A namespace holding a bridge: the LAN every other namespace plugs into.
  void MakeLan() {
    lan_ = lab_.AddHost("lan");
    lab_.Run(lan_, "ip link add br0 type bridge && ip link set br0 up");
  }

  // Plugs `ns` into the LAN; its end gets `mac` (when given) and `cidr`
  // (when given). Returns the name of its end.
  std::string Plug(const std::string& ns, const std::string& cidr, const std::string& mac = {}) {
    const std::string tag = std::to_string(getpid() % 100000) + "x" + std::to_string(++plugs_);
    const std::string inside = "kd" + tag, port = "kp" + tag;
    NetnsLab::Host("ip link add " + inside + " netns " + ns + " type veth peer name " + port + " netns " + lan_);
    lab_.Run(lan_, "ip link set " + port + " master br0 && ip link set " + port + " up");
    if (!mac.empty()) lab_.Run(ns, "ip link set dev " + inside + " address " + mac);
    if (!cidr.empty()) lab_.Run(ns, "ip addr add " + cidr + " dev " + inside);
    lab_.Run(ns, "ip link set " + inside + " up");
    return inside;
  }

  static QJsonArray ParseArray(const std::string& json) {
    QJsonParseError error;
    auto document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.array();
  }

  std::string lan_;
  int plugs_ = 0;
};

class DiscoverLanTest : public DiscoverNetnsTest {
protected:
  // cli 198.18.6.1/24 on the LAN with three computers: .11 (named alpha in
  // cli's hosts file), .12 (ignores echo requests, still answers ARP) and
  // .13. A second link of cli holds a /20, which is too large to search.
  void SetUp() override {
    DiscoverNetnsTest::SetUp();
    if (IsSkipped()) return;
    MakeLan();
    cli_ = lab_.AddHost("cli", {"198.18.6.11 alpha"});
    cliIf_ = Plug(cli_, "198.18.6.1/24");
    for (int i : {11, 12, 13}) {
      const std::string peer = lab_.AddHost("p" + std::to_string(i));
      Plug(peer, "198.18.6." + std::to_string(i) + "/24", "02:00:00:00:06:" + std::to_string(i));
      peers_.push_back(peer);
    }
    lab_.Run(peers_[1], "sysctl -qw net.ipv4.icmp_echo_ignore_all=1");
    const std::string wide = lab_.AddHost("wide");
    wideIf_ = lab_.Link(cli_, "198.18.32.1/20", wide, "198.18.32.2/20").first;
  }

  std::string cli_, cliIf_, wideIf_;
  std::vector<std::string> peers_;
};

TEST_F(DiscoverLanTest, FindsExactlyThePeersWithTheirMacsAndAddsThemOnce) {
  // .13 is in the list already, its MAC written with colons in lower case.
  const std::string list = WriteList({{"srv", {"Keller", "AA-BB-CC-DD-EE-FF", " "}},
                                      {"thirteen", {"known", "02:00:00:00:06:13", " "}}});
  const QByteArray original = ReadBytes(list);

  // Without any privilege.
  auto run = Cli(cli_, {"discover", "--json", "--file", list}, AsOrdinaryUser());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "kelvano-cli: 198.18.32.0/20 on " + wideIf_ +
                         " not searched: larger than /22 (--force searches its 4094 addresses)\n");
  auto computers = ParseArray(run.out);
  ASSERT_EQ(computers.size(), 3) << run.out;
  const char* names[] = {"alpha", nullptr, nullptr};
  const char* inList[] = {"new", "new", "listed"};
  for (int k = 0; k < 3; ++k) {
    const auto computer = computers[k].toObject();
    const std::string i = std::to_string(11 + k);
    EXPECT_EQ(computer["address"].toString().toStdString(), "198.18.6." + i);
    EXPECT_EQ(computer["mac"].toString().toStdString(), "02-00-00-00-06-" + i);
    EXPECT_EQ(computer["interface"].toString().toStdString(), cliIf_);
    EXPECT_EQ(computer["state"].toString(), "reachable");
    EXPECT_EQ(computer["list"].toString(), inList[k]);
    EXPECT_FALSE(computer.contains("name"));  // "host", as every report says
    if (names[k])
      EXPECT_EQ(computer["host"].toString(), names[k]);
    else
      EXPECT_TRUE(computer["host"].isNull()) << i;
  }

  // What .13 is sent while discover searches: its probe datagrams.
  std::unique_ptr<UdpReceiver> probes;
  const auto probesSince = [&] {
    NetnsScope inside(peers_[2]);
    return probes->ReceiveAllSentBefore("198.18.6.13").size();
  };
  {
    NetnsScope inside(peers_[2]);
    probes = std::make_unique<UdpReceiver>("0.0.0.0", 33434);
  }
  {
    // While a window holds the list, --add refuses before it searches:
    // exit status 2, nothing written, not one probe sent.
    ListFileLock window(QString::fromStdString(list));
    ASSERT_EQ(window.Take(std::chrono::milliseconds(0)), ListFileLock::State::Held);
    auto refused = Cli(cli_, {"discover", "--add", "--interface", cliIf_, "--file", list});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find(" is open in a Kelvano window ("), std::string::npos) << refused.err;
    EXPECT_EQ(ReadBytes(list), original);
    EXPECT_EQ(probesSince(), 0u);
  }

  auto added = Cli(cli_, {"discover", "--add", "--interface", cliIf_, "--file", list});
  EXPECT_GT(probesSince(), 0u);  // the search does reach .13
  EXPECT_EQ(added.exitStatus, 0) << added.err;
  EXPECT_EQ(added.err, "");
  EXPECT_EQ(added.out, "198.18.6.11\t02-00-00-00-06-11\talpha\tadded\n"
                       "198.18.6.12\t02-00-00-00-06-12\t-\tadded\n"
                       "198.18.6.13\t02-00-00-00-06-13\t-\tlisted\n");
  const QByteArray once = ReadBytes(list);
  EXPECT_TRUE(once.startsWith(original));
  ComputerList read;
  ReadListFile(read, QString::fromStdString(list));
  ASSERT_EQ(read.Count(), 4);
  EXPECT_EQ(read.Entry(2), (ComputerEntry{"alpha", {"alpha", "02-00-00-00-06-11", " "}, CheckedMark::Unset}));
  EXPECT_EQ(read.Entry(3), (ComputerEntry{"198.18.6.12", {"", "02-00-00-00-06-12", " "}, CheckedMark::Unset}));

  auto again = Cli(cli_, {"discover", "--add", "--interface", cliIf_, "--file", list});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_EQ(std::count(again.out.begin(), again.out.end(), '\n'), 3);
  EXPECT_EQ(again.out.find("added"), std::string::npos) << again.out;
  EXPECT_EQ(ReadBytes(list), once);

  // An interface that does not exist: named, nothing searched or written.
  auto wrong = Cli(cli_, {"discover", "--add", "--interface", "kd-none", "--file", list});
  EXPECT_EQ(wrong.exitStatus, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_NE(wrong.err.find("--interface: there is no network interface named 'kd-none'"), std::string::npos)
      << wrong.err;
  EXPECT_EQ(ReadBytes(list), once);
}

// Addresses the kernel never asked about may hide computers: discover counts
// them with the reason and ends with exit status 3, the computers it did
// find listed all the same. The kernel's neighbour table is one for the
// whole machine (its gc_thresh sysctls exist only outside namespaces), so
// this test does not fill it; cli's own namespace is made to keep no entry
// for the upper half of the subnet instead: a route through another
// computer lets the datagrams leave, and no entry is made for their
// addresses, which is what a full table does (its refusal never reaches a
// UDP sender). With and without --force, as JSON too.
TEST_F(DiscoverLanTest, AddressesTheKernelNeverAskedAboutAreCountedWithWhy) {
  const std::string said =
      "kelvano-cli: 127 addresses got no answer in time: the kernel's neighbour table was full, so it never asked "
      "who holds them (net.ipv4.neigh.default.gc_thresh3)\n";
  lab_.Run(cli_, "ip route add 198.18.6.128/25 via 198.18.6.11");
  const std::vector<std::string> search = {"discover", "--interface", cliIf_};
  for (const auto& extra : std::vector<std::vector<std::string>>{{}, {"--force"}, {"--json"}}) {
    std::vector<std::string> args = search;
    args.insert(args.end(), extra.begin(), extra.end());
    SCOPED_TRACE(args.back());
    // Each search from an empty table, as the first: the entries an earlier
    // one left behind may be collected by the kernel in the middle of it.
    lab_.Run(cli_, "ip neigh flush dev " + cliIf_);
    auto run = Cli(cli_, args, AsOrdinaryUser());
    EXPECT_EQ(run.exitStatus, 3) << run.err;
    EXPECT_EQ(run.err, said);
    if (extra == std::vector<std::string>{"--json"})
      EXPECT_EQ(ParseArray(run.out).size(), 3) << run.out;
    else
      EXPECT_EQ(run.out, "198.18.6.11\t02-00-00-00-06-11\talpha\tnew\n"
                         "198.18.6.12\t02-00-00-00-06-12\t-\tnew\n"
                         "198.18.6.13\t02-00-00-00-06-13\t-\tnew\n");
  }
  lab_.Run(cli_, "ip route del 198.18.6.128/25 via 198.18.6.11");
  // Without it nothing is missed.
  auto run = Cli(cli_, {"discover", "--interface", cliIf_}, AsOrdinaryUser());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

// With nothing to search a script still gets JSON to read: [], as status
// gives for an empty list; the exit status and the message say why.
TEST_F(DiscoverNetnsTest, NothingToSearchIsAnEmptyJsonArray) {
  const std::string lonely = lab_.AddHost("lonely");  // loopback alone
  const CliRun json = Cli(lonely, {"discover", "--json"}, AsOrdinaryUser());
  EXPECT_EQ(json.exitStatus, 1);
  EXPECT_EQ(json.out, "[]\n");
  EXPECT_EQ(json.err, "kelvano-cli: no directly connected IPv4 subnet to search\n");
  const CliRun text = Cli(lonely, {"discover"}, AsOrdinaryUser());
  EXPECT_EQ(text.exitStatus, 1);
  EXPECT_EQ(text.out, "");
}

TEST_F(DiscoverLanTest, ANameServerThatNeverAnswersIsGivenUpOnAtTheTimeLimit) {
  // Names not in the hosts file go to a name server behind .13, which does
  // not forward: every query is lost, and each would wait 5 s twice.
  const std::string etc = "/etc/netns/" + cli_ + "/";
  std::ofstream(etc + "nsswitch.conf") << "hosts: files dns\n";
  std::ofstream(etc + "resolv.conf") << "nameserver 198.18.8.53\noptions timeout:5 attempts:2\n";
  lab_.Run(cli_, "ip route add 198.18.8.0/24 via 198.18.6.13");

  auto run = Cli(cli_, {"discover", "--interface", cliIf_});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "198.18.6.11\t02-00-00-00-06-11\talpha\tnew\n"
                     "198.18.6.12\t02-00-00-00-06-12\t-\tnew\n"
                     "198.18.6.13\t02-00-00-00-06-13\t-\tnew\n");
  EXPECT_EQ(run.err,
            "kelvano-cli: no reverse name within 2 s for 2 of the addresses (is the name server answering?)\n");
}

TEST_F(DiscoverNetnsTest, VerifyMacTellsADeviceThatTookTheAddressOver) {
  // cli 198.18.5.1 and the listed computer `old` at 198.18.5.2 on one LAN;
  // `router` at 198.18.5.3 also holds 198.18.9.1, which cli reaches through it.
  MakeLan();
  const std::string cli = lab_.AddHost("cli");
  const std::string old = lab_.AddHost("old");
  const std::string newcomer = lab_.AddHost("new");
  const std::string router = lab_.AddHost("router");
  Plug(cli, "198.18.5.1/24");
  const std::string oldIf = Plug(old, "198.18.5.2/24", "02:00:00:00:05:02");
  const std::string newIf = Plug(newcomer, "", "02:00:00:00:05:99");
  Plug(router, "198.18.5.3/24", "02:00:00:00:05:03");
  lab_.Run(router, "ip addr add 198.18.9.1/32 dev lo");
  lab_.Run(cli, "ip route add 198.18.9.0/24 via 198.18.5.3");
  lab_.Run(cli, "sysctl -qw net.ipv4.ping_group_range='0 2147483647'");
  const std::string list = WriteList({{"198.18.5.2", {"pc", "02-00-00-00-05-02", " "}},
                                      {"198.18.9.1", {"far", "02-00-00-00-09-01", " "}}});

  auto before = Cli(cli, {"status", "--verify-mac", "--file", list}, AsOrdinaryUser());
  EXPECT_EQ(before.exitStatus, 0) << before.err;
  std::istringstream lines(before.out);
  std::string pc, far;
  std::getline(lines, pc);
  std::getline(lines, far);
  EXPECT_EQ(pc.rfind("198.18.5.2\t198.18.5.2\ton\t", 0), 0u) << before.out;
  EXPECT_EQ(pc.substr(pc.rfind('\t')), "\t02-00-00-00-05-02");
  // Behind a router the neighbour table has no entry: the MAC is unknown.
  EXPECT_EQ(far.rfind("198.18.9.1\t198.18.9.1\ton\t", 0), 0u) << before.out;
  EXPECT_EQ(far.substr(far.rfind('\t')), "\tunknown");

  // `old` leaves; `new` takes its address and, as any device that starts
  // talking, makes itself known to cli.
  lab_.Run(old, "ip addr del 198.18.5.2/24 dev " + oldIf);
  lab_.Run(newcomer, "ip addr add 198.18.5.2/24 dev " + newIf);
  lab_.Run(newcomer, "ping -c 1 -W 2 198.18.5.1 >/dev/null");

  auto after = Cli(cli, {"status", "--verify-mac", "--json", "--file", list}, AsOrdinaryUser());
  EXPECT_EQ(after.exitStatus, 1) << after.err;
  EXPECT_EQ(after.err, "");
  auto hosts = ParseArray(after.out);
  ASSERT_EQ(hosts.size(), 2);
  EXPECT_EQ(hosts[0].toObject()["outcome"].toString(), "other-device") << after.out;
  EXPECT_FALSE(hosts[0].toObject()["answered"].toBool());
  EXPECT_EQ(hosts[0].toObject()["mac"].toString(), "02-00-00-00-05-02");
  EXPECT_EQ(hosts[0].toObject()["macSeen"].toString(), "02-00-00-00-05-99");
  EXPECT_EQ(hosts[1].toObject()["outcome"].toString(), "on");
  EXPECT_EQ(hosts[1].toObject()["macSeen"].toString(), "unknown");

  // Without --verify-mac the same answer reads "on".
  auto unverified = Cli(cli, {"status", "--file", list, "pc"}, AsOrdinaryUser());
  EXPECT_EQ(unverified.exitStatus, 0) << unverified.err;
  EXPECT_EQ(unverified.out.rfind("198.18.5.2\t198.18.5.2\ton\t", 0), 0u) << unverified.out;
}

}  // namespace
