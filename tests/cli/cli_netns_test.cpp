// SPDX-License-Identifier: GPL-3.0-or-later
// The real kelvano-cli in network namespaces the test makes: a LAN of a
// hundred addresses, half answering and half silent, broadcast listeners in
// a neighbouring namespace, and a host that wakes up while it is watched.
#include "cli_netns_fixture.h"
#include "list/texts/text_codec.h"
#include "list/wake/wake_action.h"
#include "support/udp_receiver.h"
#include "terminal_trouble.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

constexpr int kHalf = 50;
constexpr const char* kMac = "00-11-22-33-44-55";

std::string UpAddress(int i) { return "198.18.1." + std::to_string(10 + i); }
std::string QuietAddress(int i) { return "198.18.2." + std::to_string(10 + i); }
std::string UpName(int i) { return "up" + std::to_string(10 + i); }

// kelvano-cli on a LAN of a hundred hosts. A run as an ordinary user
// (AsOrdinaryUser) has only the unprivileged ICMP datagram socket.
class CliNetnsTest : public CliNetnsFixture {
protected:
  CliNetnsTest() { cliSeconds_ = 120; }

  // kelvano-cli inside `ns` with its standard output on /dev/full (and, with
  // `errorsToo`, its standard error as well).
  CliRun CliToFullDisk(const std::string& ns, const std::vector<std::string>& args, bool errorsToo = false) {
    const std::string err = dir_.filePath("err").toStdString();
    std::vector<std::string> argv = {"sh", "-c",
                                     "exec \"$0\" \"$@\" >/dev/full 2>" + (errorsToo ? "/dev/full" : "'" + err + "'"),
                                     KELVANO_CLI_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    QFile::remove(QString::fromStdString(err));
    auto result = lab_.Exec(ns, argv, cliSeconds_);
    return {result.exitCode, "", errorsToo ? "" : ReadFile(err)};
  }

  // cli: 198.18.1.1 towards `up` (50 answering addresses) and 198.18.2.1
  // towards `quiet` (50 addresses that ignore echo requests). The up
  // addresses have names in cli's hosts file.
  void MakeLan() {
    std::vector<std::string> hosts;
    for (int i = 0; i < kHalf; ++i) hosts.push_back(UpAddress(i) + " " + UpName(i));
    hosts.push_back("198.18.3.2 sleeper");
    hosts.push_back(UpAddress(10) + " x200");  // a laptop's name that reads as a hex number
    cli_ = lab_.AddHost("cli", hosts);
    up_ = lab_.AddHost("up");
    quiet_ = lab_.AddHost("quiet");
    auto [cliUp, upIf] = lab_.Link(cli_, "198.18.1.1/24", up_, "198.18.1.2/24");
    auto [cliQuiet, quietIf] = lab_.Link(cli_, "198.18.2.1/24", quiet_, "198.18.2.2/24");
    (void)cliQuiet;
    lab_.Run(up_, "for i in $(seq 10 59); do ip addr add 198.18.1.$i/24 dev " + upIf + "; done");
    lab_.Run(quiet_, "for i in $(seq 10 59); do ip addr add 198.18.2.$i/24 dev " + quietIf + "; done");
    lab_.Run(quiet_, "sysctl -qw net.ipv4.icmp_echo_ignore_all=1");
    // The unprivileged datagram socket, for every group.
    lab_.Run(cli_, "sysctl -qw net.ipv4.ping_group_range='0 2147483647'");
    lab_.Run(cli_, "ip route add default dev " + cliUp);
    cliUp_ = cliUp;
  }

  // A hundred entries, answering and silent ones taking turns.
  std::string HundredHostList() {
    QList<ComputerEntry> entries;
    for (int i = 0; i < kHalf; ++i) {
      entries.append({QByteArray::fromStdString(UpName(i)), {"answers", kMac, " "}});
      entries.append({QByteArray::fromStdString(QuietAddress(i)), {"silent", kMac, " "}});
    }
    return WriteList(entries);
  }

  void ExpectHundredHosts(const CliRun& run) {
    EXPECT_EQ(run.exitStatus, 1) << run.err;  // some did not answer
    EXPECT_EQ(run.err, "");
    QJsonParseError error;
    auto hosts = QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out;
    ASSERT_EQ(hosts.size(), 2 * kHalf);
    for (int i = 0; i < kHalf; ++i) {
      auto up = hosts[2 * i].toObject();
      EXPECT_EQ(up["host"].toString().toStdString(), UpName(i));
      EXPECT_EQ(up["address"].toString().toStdString(), UpAddress(i));
      EXPECT_EQ(up["outcome"].toString(), "on") << UpName(i);
      EXPECT_EQ(up["from"].toString().toStdString(), UpAddress(i));
      EXPECT_GT(up["ttl"].toInt(), 0);
      auto quiet = hosts[2 * i + 1].toObject();
      EXPECT_EQ(quiet["host"].toString().toStdString(), QuietAddress(i));
      EXPECT_EQ(quiet["outcome"].toString(), "off") << QuietAddress(i);
      EXPECT_TRUE(quiet["roundTripMs"].isNull());
    }
  }

  std::string cli_, up_, quiet_, cliUp_;
};

TEST_F(CliNetnsTest, StatusOfAHundredHostsTellsTheAnsweringFromTheSilent) {
  MakeLan();
  auto list = HundredHostList();
  ExpectHundredHosts(Cli(cli_, {"status", "--json", "--file", list}));

  // The text form says the same, one line per host.
  auto text = Cli(cli_, {"status", "--file", list});
  EXPECT_EQ(text.exitStatus, 1);
  std::istringstream lines(text.out);
  std::string line;
  int on = 0, off = 0;
  while (std::getline(lines, line)) {
    if (line.find("\ton\t") != std::string::npos) ++on;
    if (line.find("\toff\t-") != std::string::npos) ++off;
  }
  EXPECT_EQ(on, kHalf);
  EXPECT_EQ(off, kHalf);
}

TEST_F(CliNetnsTest, StatusWithoutRawSocketRightsUsesTheDatagramSocket) {
  MakeLan();
  ExpectHundredHosts(Cli(cli_, {"status", "--json", "--file", HundredHostList()}, AsOrdinaryUser()));
}

TEST_F(CliNetnsTest, StatusOfOnlyAnsweringNamesExitsWithZero) {
  MakeLan();
  auto list = HundredHostList();
  auto run = Cli(cli_, {"status", "--file", list, "up10", UpAddress(49), "answers"}, AsOrdinaryUser());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // "answers" is the description of all fifty; up10 comes first, once.
  std::istringstream lines(run.out);
  std::string first;
  std::getline(lines, first);
  EXPECT_EQ(first.rfind("up10\t198.18.1.10\ton\t", 0), 0u) << first;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), kHalf + 1);
}

TEST_F(CliNetnsTest, AnUnknownHostIsNamedAndTheOthersAreStillReported) {
  MakeLan();
  auto list = HundredHostList();
  auto run = Cli(cli_, {"status", "--file", list, "up10", "ghost", QuietAddress(0)});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err, "kelvano-cli: Error: Computer ghost is not available! (no such host)\n");
  EXPECT_NE(run.out.find("up10\t198.18.1.10\ton\t"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ghost\t-\terror\t-\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("198.18.2.10\t198.18.2.10\toff\t-\n"), std::string::npos) << run.out;
}

// In a folder without a list, status takes its NAMEs as host names, as
// ping and fping do: the lab's names are found, an unknown one is named as
// with a list, and the options may come before the command.
TEST_F(CliNetnsTest, StatusWithoutAListLooksItsNamesUp) {
  MakeLan();
  const std::vector<std::string> inEmptyFolder = {"env", "-C", dir_.path().toStdString()};
  const CliRun run = Cli(cli_, {"status", "up10", "ghost", QuietAddress(0)}, inEmptyFolder);
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err, "kelvano-cli: Error: Computer ghost is not available! (no such host)\n");
  EXPECT_EQ(run.out.rfind("up10\t198.18.1.10\ton\t", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\nghost\t-\terror\t-\n198.18.2.10\t198.18.2.10\toff\t-\n"), std::string::npos) << run.out;

  const CliRun quiet = Cli(cli_, {"--timeout", "500", "-q", "status", "up10", "x200"}, inEmptyFolder);
  EXPECT_EQ(quiet.exitStatus, 0) << quiet.err;
  EXPECT_EQ(quiet.out + quiet.err, "");
  EXPECT_FALSE(QFile::exists(dir_.filePath("MAC.ini")));
}

// A host named x200 is probed where the resolver says it is; a name it
// does not know, x1, is still the literal 0.0.0.1.
TEST_F(CliNetnsTest, AHostNamedLikeAHexNumberIsThatHost) {
  MakeLan();
  const CliRun run =
      Cli(cli_, {"status", "--json", "--timeout", "500", "--file", WriteList({}), "x200", "x1"}, AsOrdinaryUser());
  const auto hosts = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array();
  ASSERT_EQ(hosts.size(), 2) << run.out << run.err;
  EXPECT_EQ(hosts[0].toObject()["address"].toString().toStdString(), UpAddress(10));
  EXPECT_EQ(hosts[0].toObject()["outcome"].toString(), "on");
  EXPECT_EQ(hosts[1].toObject()["address"].toString(), "0.0.0.1");
  EXPECT_NE(hosts[1].toObject()["outcome"].toString(), "on");
  EXPECT_EQ(run.err.find("no such host"), std::string::npos) << run.err;
}

// A probe the system refuses (to the subnet's broadcast address) says why,
// in the user's language, and as a code in JSON: not that the computer
// does not exist.
TEST_F(CliNetnsTest, ARefusedProbeSaysWhyInTheUsersLanguage) {
  MakeLan();
  const std::vector<std::string> args = {"status", "--file", HundredHostList(), "198.18.1.255", "up10"};
  const CliRun english = Cli(cli_, args, AsOrdinaryUser());
  EXPECT_EQ(english.exitStatus, 1);
  EXPECT_EQ(english.err,
            "kelvano-cli: 198.18.1.255: permission denied (a broadcast address cannot be probed; wake --broadcast "
            "sends to one)\n");
  EXPECT_EQ(english.out.rfind("198.18.1.255\t198.18.1.255\terror\t-\nup10\t198.18.1.10\ton\t", 0), 0u)
      << english.out;

  const CliRun german = Cli(cli_, args, AsOrdinaryUser(), {{"LC_ALL", "de_DE.UTF-8"}});
  EXPECT_EQ(german.err,
            "kelvano-cli: 198.18.1.255: Zugriff verweigert (eine Broadcast-Adresse kann nicht geprüft werden; "
            "wake --broadcast sendet an eine)\n");
  // The report is for scripts: the same words in every language.
  EXPECT_EQ(german.out.rfind("198.18.1.255\t198.18.1.255\terror\t-\nup10\t198.18.1.10\ton\t", 0), 0u)
      << german.out;

  std::vector<std::string> json = args;
  json.push_back("--json");
  const CliRun polish = Cli(cli_, json, AsOrdinaryUser(), {{"LANG", "pl_PL.UTF-8"}, {"LC_ALL", ""}});
  const QJsonArray hosts = QJsonDocument::fromJson(QByteArray::fromStdString(polish.out)).array();
  ASSERT_EQ(hosts.size(), 2) << polish.out << polish.err;
  const QJsonObject refused = hosts[0].toObject();
  const QJsonObject error = refused["error"].toObject();
  EXPECT_EQ(error["code"].toString(), "permission-denied") << polish.out;
  EXPECT_EQ(error["message"].toString().toStdString(),
            "brak uprawnień (adresu rozgłoszeniowego nie można sprawdzić; wake --broadcast wysyła na taki adres)");
}

// A name server that never answers: the queries reach a neighbour that
// forwards nothing and drops them without a word. Every name is looked up
// at the same time, so the whole run costs about one resolver timeout, not
// one per name; the rest are reported with the window's words and the
// reason.
TEST_F(CliNetnsTest, StatusWithANameServerThatNeverAnswersLooksTheNamesUpTogether) {
  MakeLan();
  const auto sink = lab_.AddHost("sink");
  lab_.Link(cli_, "198.18.9.1/24", sink, "198.18.9.2/24");
  lab_.Run(cli_, "ip route add 198.18.8.0/24 via 198.18.9.2");
  const std::string etc = "/etc/netns/" + cli_;
  std::ofstream(etc + "/resolv.conf") << "nameserver 198.18.8.53\noptions timeout:1 attempts:1\n";
  std::ofstream(etc + "/nsswitch.conf") << "hosts: files dns\n";

  constexpr int kDarkNames = 12;
  QList<ComputerEntry> entries = {{"up10", {"answers", kMac, " "}}};
  for (int i = 0; i < kDarkNames; ++i) entries.append({"dark" + QByteArray::number(i), {"unknown", kMac, " "}});
  entries.append({QByteArray::fromStdString(QuietAddress(0)), {"silent", kMac, " "}});
  const std::string list = WriteList(entries);

  const auto start = std::chrono::steady_clock::now();
  const CliRun run = Cli(cli_, {"status", "--file", list, "--timeout", "500"});
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  EXPECT_EQ(run.exitStatus, 2) << run.err;
  std::string messages, lines = "up10\t198.18.1.10\ton\t";
  for (int i = 0; i < kDarkNames; ++i) {
    messages += "kelvano-cli: Error: Computer dark" + std::to_string(i) +
                " is not available! (the name server did not answer)\n";
    lines += "dark" + std::to_string(i) + "\t-\terror\t-\n";
  }
  EXPECT_EQ(run.err, messages);
  ASSERT_EQ(run.out.rfind("up10\t198.18.1.10\ton\t", 0), 0u) << run.out;
  EXPECT_NE(run.out.find(lines.substr(lines.find('\n') + 1)), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(QuietAddress(0) + "\t" + QuietAddress(0) + "\toff\t-\n"), std::string::npos) << run.out;
  // Not a speed goal: one lookup after another would take at least
  // kDarkNames resolver timeouts of 1 s; side by side they take about one.
  EXPECT_LT(seconds, kDarkNames / 2.0) << "the names were looked up one after another";
}

// A request that cannot leave (no route) fails its host at once, on the
// raw socket and on the datagram socket alike, with the system's reason,
// and the others are probed.
TEST_F(CliNetnsTest, AHostWithoutARouteFailsAndTheOthersAreProbed) {
  const auto alone = lab_.AddHost("alone");
  lab_.Run(alone, "sysctl -qw net.ipv4.ping_group_range='0 2147483647'");
  const std::string list = WriteList({});
  for (const bool unprivileged : {false, true}) {
    SCOPED_TRACE(unprivileged ? "datagram socket" : "raw socket");
    const CliRun run = Cli(alone, {"status", "--file", list, "198.19.0.5", "127.0.0.1"},
                           unprivileged ? AsOrdinaryUser() : std::vector<std::string>{});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    // The host may exist: the request could not leave, and why.
    EXPECT_EQ(run.err, "kelvano-cli: 198.19.0.5: network unreachable\n");
    EXPECT_EQ(run.out.rfind("198.19.0.5\t198.19.0.5\terror\t-\n127.0.0.1\t127.0.0.1\ton\t", 0), 0u) << run.out;
  }
}

TEST_F(CliNetnsTest, StatusShowsNoControlCharacterOfHostileNames) {
  MakeLan();
  // Hosts no resolver knows, which the messages quote; an answering host
  // with a hostile description and status; NAMEs of the same kind.
  const QList<QByteArray> hostile = {"\x1b]0;owned\x07", "\x1b" "c", "\x1b[2J\x1b[1;31m", "\x81\x8D\x9D",
                                     "a\r\nb\tc", "a\x7f"};
  QList<ComputerEntry> entries;
  for (const auto& text : hostile) entries.append({text, {text, text, text}});
  entries.append({"up10", {"\x1b]2;desc\x07", kMac, "\x9D\x1b" "c"}});
  const std::string list = WriteList(entries);
  const std::vector<std::string> names = {"\x1b]0;title\x07", "\xC2\x9B" "2J", "\xFF\xC3("};
  std::vector<std::string> args = {"status", "--file", list, "--timeout", "500"};

  for (bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "text");
    std::vector<std::string> withNames = args;
    if (json) withNames.push_back("--json");
    for (const auto& entry : entries) withNames.push_back(TextCodec::System().Decode(entry.Caption()).toStdString());
    withNames.insert(withNames.end(), names.begin(), names.end());
    const CliRun run = Cli(cli_, withNames, AsOrdinaryUser());
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    EXPECT_EQ(TerminalTrouble(run.out, !json), "");
    EXPECT_EQ(TerminalTrouble(run.err, false), "");
    const auto messages = TextLines(run.err);
    EXPECT_EQ(messages.size(), static_cast<std::size_t>(hostile.size()) + names.size()) << run.err;
    for (const auto& line : messages) EXPECT_EQ(line.rfind("kelvano-cli: Error: Computer ", 0), 0u) << line;
    EXPECT_NE(run.err.find("kelvano-cli: Error: Computer \\x1b]0;owned\\x07 is not available! (no such host)\n"),
              std::string::npos)
        << run.err;
    if (json) {
      const auto hosts = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array();
      ASSERT_EQ(hosts.size(), hostile.size() + 1 + static_cast<qsizetype>(names.size()));
      EXPECT_EQ(hosts[0].toObject()["host"].toString(), QString("\x1b]0;owned\x07"));
      EXPECT_EQ(hosts[hostile.size()].toObject()["outcome"].toString(), "on");
    } else {
      const auto lines = TextLines(run.out);
      ASSERT_EQ(lines.size(), static_cast<std::size_t>(hostile.size()) + 1 + names.size()) << run.out;
      for (const auto& line : lines) EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
      EXPECT_EQ(lines[0], " ]0;owned \t-\terror\t-");
    }
  }
}

TEST_F(CliNetnsTest, AReportThatCannotBeWrittenExitsWithTwo) {
  MakeLan();
  const std::string list = HundredHostList();
  const std::string fullDisk = "kelvano-cli: cannot write to standard output: no space left on device\n";
  for (const auto& args : std::vector<std::vector<std::string>>{{"list", "--file", list},
                                                                {"status", "--json", "--file", list, "up10"}}) {
    SCOPED_TRACE(args.front());
    const CliRun run = CliToFullDisk(cli_, args);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, fullDisk);
    // With nowhere to say so, the status alone tells.
    EXPECT_EQ(CliToFullDisk(cli_, args, true).exitStatus, 2);
  }
}

class CliWakeNetnsTest : public CliNetnsTest {
protected:
  void SetUp() override {
    CliNetnsTest::SetUp();
    if (IsSkipped()) return;
    segment_ = MakeBroadcastSegment(lab_);
  }

  std::unique_ptr<UdpReceiver> Listen(std::uint16_t port) {
    NetnsScope inside(segment_.receiverNs);
    return std::make_unique<UdpReceiver>("0.0.0.0", port);
  }

  std::vector<ReceivedDatagram> Received(UdpReceiver& receiver) {
    NetnsScope inside(segment_.senderNs);
    return receiver.ReceiveAllSentBefore(kSegmentReceiverAddress);
  }

  BroadcastSegment segment_;
};

TEST_F(CliWakeNetnsTest, RepeatSendsEachPacketThatManyTimes) {
  auto receiver = Listen(80);
  auto run = Cli(segment_.senderNs, {"wake", "--repeat", "3", kMac});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  auto received = Received(*receiver);
  ASSERT_EQ(received.size(), 3u);
  for (const auto& datagram : received) {
    EXPECT_EQ(datagram.payload, BuildMagicPacket(kMac));
    EXPECT_EQ(datagram.destinationAddress, "255.255.255.255");
    EXPECT_EQ(datagram.sourceAddress, kSegmentSenderAddress);
    EXPECT_EQ(datagram.sourcePort, received[0].sourcePort);
  }
}

TEST_F(CliWakeNetnsTest, BroadcastAndPortReachAListenerThereOnly) {
  auto onPort9 = Listen(9);
  auto onPort80 = Listen(80);
  auto list = WriteList({{"PC-1", {"Büro", "AA-BB-CC-DD-EE-FF", " "}}, {"PC-2", {"Büro", kMac, " "}}});
  auto run = Cli(segment_.senderNs, {"wake", "--file", list, "--broadcast", "192.0.2.255", "--port", "9", "PC-2"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  auto received = Received(*onPort9);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].payload, BuildMagicPacket(kMac));
  EXPECT_EQ(received[0].destinationAddress, "192.0.2.255");
  EXPECT_TRUE(Received(*onPort80).empty());
}

TEST_F(CliWakeNetnsTest, InterfaceChoosesTheSegmentTheBroadcastLeavesOn) {
  // A second segment beside the one the default route uses.
  auto other = lab_.AddHost("other");
  auto [senderIf, otherIf] = lab_.Link(segment_.senderNs, "198.51.100.1/24", other, "198.51.100.2/24");
  (void)otherIf;
  std::unique_ptr<UdpReceiver> onOther;
  {
    NetnsScope inside(other);
    onOther = std::make_unique<UdpReceiver>("0.0.0.0", 80);
  }
  auto onDefault = Listen(80);

  // As root the socket is bound to the device; without CAP_NET_RAW every
  // datagram names its interface instead.
  CliRun asRoot = Cli(segment_.senderNs, {"wake", "--interface", senderIf, kMac});
  CliRun asNobody = Cli(segment_.senderNs, {"wake", "--interface", senderIf, "AA-BB-CC-DD-EE-FF"}, AsOrdinaryUser());
  EXPECT_EQ(asRoot.exitStatus, 0) << asRoot.err;
  EXPECT_EQ(asNobody.exitStatus, 0) << asNobody.err;

  std::vector<ReceivedDatagram> received;
  {
    NetnsScope inside(segment_.senderNs);
    received = onOther->ReceiveAllSentBefore("198.51.100.2");
  }
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].payload, BuildMagicPacket(kMac));
  EXPECT_EQ(received[1].payload, BuildMagicPacket("AA-BB-CC-DD-EE-FF"));
  EXPECT_EQ(received[0].destinationAddress, "255.255.255.255");
  EXPECT_TRUE(Received(*onDefault).empty());
}

TEST_F(CliWakeNetnsTest, WithoutInterfaceOrBroadcastEveryNetworkGetsOnePacket) {
  // A second network beside the one the default route uses.
  auto other = lab_.AddHost("other");
  lab_.Link(segment_.senderNs, "198.51.100.1/24", other, "198.51.100.2/24");
  std::unique_ptr<UdpReceiver> onOther;
  {
    NetnsScope inside(other);
    onOther = std::make_unique<UdpReceiver>("0.0.0.0", 80);
  }
  auto onDefault = Listen(80);

  CliRun asRoot = Cli(segment_.senderNs, {"wake", kMac});
  CliRun asNobody = Cli(segment_.senderNs, {"wake", "--repeat", "2", "AA-BB-CC-DD-EE-FF"}, AsOrdinaryUser());
  EXPECT_EQ(asRoot.exitStatus, 0) << asRoot.err;
  EXPECT_EQ(asNobody.exitStatus, 0) << asNobody.err;
  EXPECT_EQ(asRoot.out + asRoot.err + asNobody.out + asNobody.err, "");

  std::vector<ReceivedDatagram> atOther;
  {
    NetnsScope inside(segment_.senderNs);
    atOther = onOther->ReceiveAllSentBefore("198.51.100.2");
  }
  const std::vector<ReceivedDatagram> atDefault = Received(*onDefault);
  for (const auto& [received, source] :
       {std::pair{atOther, "198.51.100.1"}, std::pair{atDefault, kSegmentSenderAddress}}) {
    SCOPED_TRACE(source);
    ASSERT_EQ(received.size(), 3u) << "one packet, then the other twice, on each network";
    EXPECT_EQ(received[0].payload, BuildMagicPacket(kMac));
    EXPECT_EQ(received[1].payload, BuildMagicPacket("AA-BB-CC-DD-EE-FF"));
    EXPECT_EQ(received[2].payload, received[1].payload);
    for (const auto& datagram : received) {
      EXPECT_EQ(datagram.destinationAddress, "255.255.255.255");
      EXPECT_EQ(datagram.sourceAddress, source);
    }
    // One run, one socket: both networks see the same source port.
    EXPECT_EQ(received[0].sourcePort, atDefault[0].sourcePort);
    EXPECT_EQ(received[1].sourcePort, atDefault[1].sourcePort);
  }

  // With no network but loopback nothing takes the packet: the routing
  // table's error, in words, and a failure.
  const CliRun lonely = Cli(lab_.AddHost("lonely"), {"wake", kMac});
  EXPECT_EQ(lonely.exitStatus, 1);
  EXPECT_EQ(lonely.err, std::string("kelvano-cli: ") + kMac + ": network unreachable\n");
}

// Without an ICMP socket (no ping socket allowed, no raw one, and a ping
// helper that cannot gain its capability) nothing can be probed: status and
// wake --wait say so once, with the reason, however many hosts they ask.
TEST_F(CliWakeNetnsTest, WithoutAnIcmpSocketStatusAndWaitSayWhyOnce) {
  lab_.Run(segment_.senderNs, "sysctl -qw net.ipv4.ping_group_range='1 0'");
  const std::string list =
      WriteList({{"127.0.0.1", {"first", kMac, " "}}, {"127.0.0.2", {"second", "AA-BB-CC-DD-EE-FF", " "}}});
  const std::string noSocket =
      "kelvano-cli: cannot probe: no ICMP socket (net.ipv4.ping_group_range or kelvano-ping-helper allow one; see "
      "kelvano-cli(1))\n";

  const CliRun status = Cli(segment_.senderNs, {"status", "--file", list}, AsUserWithoutCapabilities());
  if (status.exitStatus == 126 || status.exitStatus == 127) GTEST_SKIP() << "setpriv is missing: " << status.err;
  EXPECT_EQ(status.exitStatus, 2);
  EXPECT_EQ(status.err, noSocket);

  const CliRun wake = Cli(segment_.senderNs, {"wake", "--file", list, "--wait", "5", "first", "second"},
                          AsUserWithoutCapabilities());
  EXPECT_EQ(wake.exitStatus, 1) << wake.err;
  EXPECT_EQ(wake.err, noSocket);
  EXPECT_EQ(wake.out, "127.0.0.1\tnot up after 5 s\n127.0.0.2\tnot up after 5 s\n");
}

TEST_F(CliNetnsTest, WaitReportsAHostThatComesUpAndOneThatDoesNot) {
  MakeLan();
  auto sleeper = lab_.AddHost("sleeper");
  lab_.Link(cli_, "198.18.3.1/24", sleeper, "198.18.3.2/24");
  lab_.Run(sleeper, "sysctl -qw net.ipv4.icmp_echo_ignore_all=1");
  auto list = WriteList({{"sleeper", {"wakes after 2 s", kMac, " "}},
                         {QByteArray::fromStdString(QuietAddress(0)), {"never", "AA-BB-CC-DD-EE-FF", " "}}});
  lab_.Spawn(sleeper, {"sh", "-c", "sleep 2; sysctl -qw net.ipv4.icmp_echo_ignore_all=0"});

  auto run = Cli(cli_, {"wake", "--file", list, "--wait", "6", "wakes after 2 s", "never"});
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(run.err, "");
  std::istringstream lines(run.out);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  ASSERT_EQ(first.rfind("sleeper\tup after ", 0), 0u) << run.out;
  // Silent at first: it came up only after some probes went unanswered.
  EXPECT_GT(std::stod(first.substr(first.find("after ") + 6)), 1.0) << first;
  EXPECT_EQ(second, QuietAddress(0) + "\tnot up after 6 s");
}

}  // namespace
