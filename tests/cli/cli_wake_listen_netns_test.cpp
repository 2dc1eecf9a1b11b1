// SPDX-License-Identifier: GPL-3.0-or-later
// listen, wake --password and wake --ipv6 for real, between network
// namespaces the test makes: the window's own wake datagram and a raw
// EtherType 0x0842 frame seen by `kelvano-cli listen`, the SecureOn bytes
// on the wire, IPv6 delivery to ff02::1 on one link, and the advice for
// ports an ordinary user may not have.
#include "cli_netns_fixture.h"
#include "list/model/computer_list.h"
#include "list/wake/wake_action.h"
#include "net/wake/magic_packet.h"
#include "net/wake/udp_sender.h"
#include "net/wake/wake_payload.h"
#include "support/udp_receiver.h"

#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstring>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// The one interface of a namespace besides loopback, with its MAC.
struct Interface {
  std::string name;
  unsigned index = 0;
  std::string mac;  // dash form
};

Interface InterfaceOf(const std::string& ns) {
  NetnsScope inside(ns);
  Interface link;
  struct if_nameindex* names = if_nameindex();
  for (struct if_nameindex* i = names; i && i->if_index != 0; ++i)
    if (std::string(i->if_name) != "lo") link = {i->if_name, i->if_index, ""};
  if_freenameindex(names);
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", link.name.c_str());
  if (ioctl(fd, SIOCGIFHWADDR, &request) == 0) {
    MacBytes mac;
    std::memcpy(mac.data(), request.ifr_hwaddr.sa_data, mac.size());
    link.mac = FormatMacDashes(mac);
  }
  close(fd);
  return link;
}

class WakeListenNetnsTest : public CliNetnsFixture {
protected:
  // True once listen says on standard error that its sockets are open.
  static bool Listening(const Background& run) {
    for (int i = 0; i < 200; ++i) {
      if (ReadFile(run.err).find("listening on") != std::string::npos) return true;
      if (run.done.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
};

// The fields of each line of listen's report, by how the packet came.
std::map<std::string, std::vector<std::string>> ReportByVia(const std::string& out) {
  std::map<std::string, std::vector<std::string>> lines;
  for (const auto& line : Split(out, '\n')) {
    auto fields = Split(line, '\t');
    if (fields.size() == 6) lines[fields[1].substr(0, fields[1].find('/'))] = fields;
  }
  return lines;
}

TEST_F(WakeListenNetnsTest, ListenSeesTheWindowsWakeDatagramAndAnEtherTypeFrame) {
  const BroadcastSegment segment = MakeBroadcastSegment(lab_);
  Background listen = Start(segment.receiverNs, {"listen", "--count", "2", "--duration", "30"});
  ASSERT_TRUE(Listening(listen)) << ReadFile(listen.err);
  EXPECT_EQ(ReadFile(listen.err),
            "kelvano-cli: listening on UDP ports 7, 9 and 80 and for Ethernet frames of type 0x0842; Ctrl+C ends\n");

  const Interface sender = InterfaceOf(segment.senderNs);
  const Interface receiver = InterfaceOf(segment.receiverNs);
  {
    NetnsScope inside(segment.senderNs);
    // The window's wake action with its sender set up as the window sets
    // it up: the second of two entries selected.
    ComputerList list;
    list.Append({"pc-1", {"Büro", "00-11-22-33-44-55", "NA (Aus)"}});
    list.Append({"pc-2", {"Keller", "02-AA-BB-CC-DD-EE", "NA (Aus)"}});
    list.selectionModel()->select(list.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    UdpSender window;
    window.SetBroadcastEnabled(true);
    window.Host = "255.255.255.255";
    window.Port = 80;
    WakeSelectedEntries(list, window);

    // A frame of the Wake-on-LAN EtherType with a 4-byte password, to every
    // station of the segment.
    const int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(0x0842));
    ASSERT_GE(fd, 0);
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(0x0842);
    to.sll_ifindex = static_cast<int>(sender.index);
    to.sll_halen = ETH_ALEN;
    std::memset(to.sll_addr, 0xFF, ETH_ALEN);
    const std::string frame = BuildMagicPacket("02-00-00-00-00-07") + "\x01\x02\x03\x04";
    EXPECT_EQ(sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(frame.size()));
    close(fd);
  }

  CliRun run = Finish(listen);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  auto lines = ReportByVia(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})");
  const auto& udp = lines["udp"];
  EXPECT_TRUE(std::regex_match(udp[0], time)) << udp[0];
  EXPECT_EQ(udp[1], "udp/80");
  EXPECT_EQ(udp[2], kSegmentSenderAddress);
  EXPECT_TRUE(std::regex_match(udp[3], std::regex("[1-9][0-9]*"))) << udp[3];
  EXPECT_EQ(udp[4], "02-AA-BB-CC-DD-EE");
  EXPECT_EQ(udp[5], "-");
  const auto& ether = lines["ether"];
  EXPECT_TRUE(std::regex_match(ether[0], time)) << ether[0];
  EXPECT_EQ(ether[1], "ether/" + receiver.name);
  EXPECT_EQ(ether[2], sender.mac);
  EXPECT_EQ(ether[3], "-");
  EXPECT_EQ(ether[4], "02-00-00-00-00-07");
  EXPECT_EQ(ether[5], "01-02-03-04");
}

TEST_F(WakeListenNetnsTest, WithoutPrivilegeListenNamesTheSysctlAndKeepsTheOtherPorts) {
  const BroadcastSegment segment = MakeBroadcastSegment(lab_);
  Background listen = Start(segment.receiverNs, {"listen", "--port", "9", "--port", "80", "--port", "7", "--port",
                                                 "40009", "--count", "1", "--duration", "30"}, AsOrdinaryUser());
  ASSERT_TRUE(Listening(listen)) << ReadFile(listen.err);
  CliRun wake = Cli(segment.senderNs, {"wake", "--port", "40009", "02-00-00-00-00-09"});
  EXPECT_EQ(wake.exitStatus, 0) << wake.err;
  CliRun run = Finish(listen);
  EXPECT_EQ(run.exitStatus, 0);
  // One piece of advice for all the refused ports: the lowest of them, which
  // allows the others too.
  EXPECT_EQ(run.err,
            "kelvano-cli: UDP ports 9, 80 and 7: not allowed; ports below 1024 (net.ipv4.ip_unprivileged_port_start) "
            "need root; to allow them for every user: sudo sysctl -w net.ipv4.ip_unprivileged_port_start=7\n"
            "kelvano-cli: listening on UDP port 40009 (Ethernet frames of type 0x0842 need root); Ctrl+C "
            "ends\n");
  auto lines = ReportByVia(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  EXPECT_EQ(lines["udp"][1], "udp/40009");
  EXPECT_EQ(lines["udp"][4], "02-00-00-00-00-09");

  // With nothing it may listen on, it says so and ends at once.
  CliRun nothing = Cli(segment.receiverNs, {"listen", "--port", "7"}, AsOrdinaryUser());
  EXPECT_EQ(nothing.exitStatus, 1);
  EXPECT_NE(nothing.err.find("kelvano-cli: nothing to listen on\n"), std::string::npos) << nothing.err;
}

TEST_F(WakeListenNetnsTest, ListenEndsWhenItsReportCannotBeWritten) {
  const BroadcastSegment segment = MakeBroadcastSegment(lab_);
  // No --count, no --duration: only the failed write can end it before the
  // lab gives up on it.
  const std::string err = dir_.filePath("listen-err").toStdString();
  std::future<NetnsLab::Result> done = std::async(std::launch::async, [&] {
    return lab_.Exec(segment.receiverNs,
                     {"sh", "-c", "exec \"$0\" listen --port 40009 >/dev/full 2>'" + err + "'", KELVANO_CLI_PROGRAM},
                     30);
  });
  bool listening = false;
  for (int i = 0; i < 200 && !listening; ++i) {
    listening = ReadFile(err).find("listening on") != std::string::npos;
    if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(listening) << ReadFile(err);
  CliRun wake = Cli(segment.senderNs, {"wake", "--port", "40009", "02-00-00-00-00-09"});
  EXPECT_EQ(wake.exitStatus, 0) << wake.err;
  const NetnsLab::Result result = done.get();
  EXPECT_EQ(result.exitCode, 2) << "-1: still listening when the lab gave up";
  EXPECT_EQ(ReadFile(err),
            "kelvano-cli: listening on UDP port 40009 and for Ethernet frames of type 0x0842; Ctrl+C ends\n"
            "kelvano-cli: cannot write to standard output: no space left on device\n");
}

// For scripts: wake says in JSON what it sent, listen prints one JSON
// object per packet as it comes, and neither says anything else.
TEST_F(WakeListenNetnsTest, WakeAndListenSpeakJson) {
  const BroadcastSegment segment = MakeBroadcastSegment(lab_);
  Background listen =
      Start(segment.receiverNs, {"listen", "--json", "--port", "40009", "--count", "2", "--duration", "30"});
  ASSERT_TRUE(Listening(listen)) << ReadFile(listen.err);
  CliRun wake = Cli(segment.senderNs, {"wake", "--json", "--port", "40009", "--password", "01-02-03-04-05-06",
                                       "02:00:00:00:00:09", "0011.2233.4455"});
  EXPECT_EQ(wake.exitStatus, 0) << wake.err;
  EXPECT_EQ(wake.err, "");
  const QJsonArray woken = QJsonDocument::fromJson(QByteArray::fromStdString(wake.out)).array();
  ASSERT_EQ(woken.size(), 2) << wake.out;
  const char* macs[] = {"02-00-00-00-00-09", "00-11-22-33-44-55"};
  for (int k = 0; k < 2; ++k) {
    const QJsonObject computer = woken[k].toObject();
    EXPECT_TRUE(computer["host"].isNull());  // no entry of a list
    EXPECT_EQ(computer["mac"].toString(), macs[k]);
    EXPECT_TRUE(computer["sent"].toBool());
    EXPECT_TRUE(computer["error"].isNull());
  }
  EXPECT_EQ(woken[1].toObject()["name"].toString(), "0011.2233.4455");

  CliRun heard = Finish(listen);
  EXPECT_EQ(heard.exitStatus, 0) << heard.err;
  const auto lines = Split(heard.out, '\n');
  ASSERT_EQ(lines.size(), 2u) << heard.out;
  for (int k = 0; k < 2; ++k) {
    QJsonParseError error;
    const QJsonObject packet = QJsonDocument::fromJson(QByteArray::fromStdString(lines[k]), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[k];
    EXPECT_TRUE(std::regex_match(packet["time"].toString().toStdString(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")))
        << lines[k];
    EXPECT_EQ(packet["via"].toString(), "udp");
    EXPECT_EQ(packet["port"].toInt(), 40009);
    EXPECT_TRUE(packet["interface"].isNull());
    EXPECT_EQ(packet["source"].toString(), kSegmentSenderAddress);
    EXPECT_GT(packet["sourcePort"].toInt(), 0);
    EXPECT_EQ(packet["mac"].toString(), macs[k]);
    EXPECT_EQ(packet["password"].toString(), "01-02-03-04-05-06");
  }
}

TEST_F(WakeListenNetnsTest, SecureOnPasswordFollowsTheMagicPacketOnTheWire) {
  const BroadcastSegment segment = MakeBroadcastSegment(lab_);
  std::unique_ptr<UdpReceiver> receiver;
  {
    NetnsScope inside(segment.receiverNs);
    receiver = std::make_unique<UdpReceiver>("0.0.0.0", 9);
  }
  CliRun run = Cli(segment.senderNs, {"wake", "--port", "9", "--password", "a1:b2:c3:d4:e5:f6", "00-11-22-33-44-55"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  std::vector<ReceivedDatagram> received;
  {
    NetnsScope inside(segment.senderNs);
    received = receiver->ReceiveAllSentBefore(kSegmentReceiverAddress);
  }
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].destinationAddress, "255.255.255.255");
  std::string expected = "\xFF\xFF\xFF\xFF\xFF\xFF";
  for (int i = 0; i < 16; ++i) expected += std::string("\x00\x11\x22\x33\x44\x55", 6);
  expected += "\xA1\xB2\xC3\xD4\xE5\xF6";
  ASSERT_EQ(expected.size(), 108u);
  EXPECT_EQ(received[0].payload, expected);
}

TEST_F(WakeListenNetnsTest, Ipv6WakeReachesAListenerOnTheLinkOnly) {
  if (access("/proc/sys/net/ipv6", F_OK) != 0) GTEST_SKIP() << "this kernel has no IPv6";
  // Three namespaces: a sender with two links, a listener on one of them and
  // another on the other. Link-local addresses are usable at once (no
  // duplicate address detection).
  std::string sender = lab_.AddHost("v6send"), near = lab_.AddHost("v6near"), far = lab_.AddHost("v6far");
  for (const auto& ns : {sender, near, far})
    lab_.Run(ns, "sysctl -qw net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0");
  auto [toNear, nearIf] = lab_.Link(sender, "192.0.2.1/24", near, "192.0.2.2/24");
  auto [toFar, farIf] = lab_.Link(sender, "198.18.0.1/24", far, "198.18.0.2/24");
  // A link carries nothing until the kernel has seen its carrier, up to a
  // second after it was set up; its link-local address comes then.
  for (const auto& [ns, device] : {std::pair{sender, toNear}, {sender, toFar}, {near, nearIf}, {far, farIf}})
    lab_.Run(ns, "for i in $(seq 50); do [ -n \"$(ip -6 -o addr show dev " + device +
                     " scope link)\" ] && exit 0; sleep 0.1; done; exit 1");

  Background nearListen = Start(near, {"listen", "--port", "9", "--count", "1", "--duration", "30"});
  Background farListen = Start(far, {"listen", "--port", "9", "--count", "1", "--duration", "3"});
  ASSERT_TRUE(Listening(nearListen)) << ReadFile(nearListen.err);
  ASSERT_TRUE(Listening(farListen)) << ReadFile(farListen.err);
  CliRun wake = Cli(sender, {"wake", "--ipv6", "--interface", toNear, "--port", "9", "02-00-00-00-00-06"});
  EXPECT_EQ(wake.exitStatus, 0) << wake.err;
  EXPECT_EQ(wake.out + wake.err, "");

  CliRun heard = Finish(nearListen);
  EXPECT_EQ(heard.exitStatus, 0) << heard.err;
  auto lines = ReportByVia(heard.out);
  ASSERT_EQ(lines.size(), 1u) << heard.out;
  const auto& udp = lines["udp"];
  EXPECT_EQ(udp[1], "udp/9");
  EXPECT_TRUE(std::regex_match(udp[2], std::regex("fe80::[0-9a-f:]+%" + nearIf))) << udp[2];
  EXPECT_EQ(udp[4], "02-00-00-00-00-06");

  CliRun farHeard = Finish(farListen);
  EXPECT_EQ(farHeard.exitStatus, 1) << "the other link heard: " << farHeard.out;
  EXPECT_EQ(farHeard.out, "");
}

}  // namespace
