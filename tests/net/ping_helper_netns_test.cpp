// SPDX-License-Identifier: GPL-3.0-or-later
// kelvano-ping-helper as a user meets it: the program runs as user 65534
// with no capability at all, inside a namespace whose
// net.ipv4.ping_group_range is "1 0", so that neither ICMP socket of its own
// can be had and only the helper, a copy carrying cap_net_raw+ep, can make a
// ping work.
//
// - PingHelperAccess: what the program and the helper hold, and that a
//   helper that is missing, not executable, without the capability, silent,
//   killed or stopped costs at most about one second and never a hang. The
//   helper serves under its system-call filter for an ordinary user, for
//   root without capabilities (which has to go through it too) and when
//   built with the sanitizers.
// - PingHelperConfinement: code inside the program (a plugin) tries to send
//   anything but an echo request and to hear foreign ICMP, and answers to
//   requests this helper never sent that carry its identifier (another
//   user's, whose process id matches); captures in both namespaces show
//   what really went over the wire.
// - PingHelperPace: the same code floods the helper with echo requests; the
//   peer counts how fast they arrive.

#include "net/icmp/ping_helper_protocol.h"
#include "support/netns_lab.h"
#include "support/ping_helper_copy.h"
#include "support/unprivileged_user.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <linux/net_tstamp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

using Lines = std::multimap<std::string, std::string>;

const std::string kNoCapabilities = "0000000000000000";
// A helper that gets no answer within a second is given up; this is "about
// one timeout" with room for a loaded machine.
constexpr long kAboutOneTimeoutMs = 3000;

Lines Parse(const std::string& output) {
  Lines lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line))
    if (const auto equals = line.find('='); equals != std::string::npos)
      lines.emplace(line.substr(0, equals), line.substr(equals + 1));
  return lines;
}

std::string Get(const Lines& lines, const std::string& key) {
  const auto found = lines.find(key);
  return found == lines.end() ? "<missing>" : found->second;
}

long Milliseconds(const Lines& lines, const std::string& key) {
  const std::string value = Get(lines, key);
  return value == "<missing>" ? 1'000'000 : std::stol(value);
}

bool ToolDidNotStart(const NetnsLab::Result& run) {
  return run.exitCode == 126 || run.exitCode == 127 || run.exitCode == -1;
}

// The processes left in a namespace once a helper had its moment to see its
// program's end (bounded; it needs no more than a scheduling turn).
std::string ProcessesLeft(const std::string& ns) {
  std::string left;
  for (int i = 0; i < 500; ++i) {
    left = NetnsLab::Host("ip netns pids " + ns);
    if (left.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return left;
}

// --- PingHelperAccess -------------------------------------------------------------

enum class Helper { Capable, Sanitized, NoCapability, Missing, NotExecutable, NeverGreets };
// Root, but without any capability: it may open no raw socket itself.
enum class User { Ordinary, RootWithoutCapabilities };

struct AccessCase {
  const char* name;
  Helper helper;
  const char* then;  // ping_helper_probe's --then
  User user = User::Ordinary;
};

void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.name; }

const AccessCase kAccessCases[] = {
    {"Capable", Helper::Capable, ""},
    {"WithoutCapability", Helper::NoCapability, ""},
    {"Missing", Helper::Missing, ""},
    {"NotExecutable", Helper::NotExecutable, ""},
    {"NeverGreets", Helper::NeverGreets, ""},
    // A helper that has died is replaced at the next probe.
    {"Killed", Helper::Capable, "kill"},
    // A send to a helper that has stopped answering fails within about a
    // second; the next probe starts another.
    {"Stopped", Helper::Capable, "stop"},
    // The filter leaves root's helper, and a helper built with the
    // sanitizers, serving as well (and the sanitized one replaced).
    {"RootWithoutCapabilities", Helper::Capable, "", User::RootWithoutCapabilities},
    {"Sanitized", Helper::Sanitized, "kill"},
};

class PingHelperAccess : public ::testing::TestWithParam<AccessCase> {
protected:
  void SetUp() override {
    if (auto why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
    const Helper helper = GetParam().helper;
    const bool capable = helper == Helper::Capable || helper == Helper::Sanitized;
    copy_ = std::make_unique<PingHelperCopy>(capable ? PingHelperCopy::Capability::NetRaw
                                                     : PingHelperCopy::Capability::None,
                                             helper == Helper::Sanitized ? SanitizedPingHelperPath() : "");
    if (copy_->MustFail()) FAIL() << copy_->SkipReason();
    if (!copy_->SkipReason().empty()) GTEST_SKIP() << copy_->SkipReason();
    path_ = copy_->Path();
    if (helper == Helper::Missing) path_ = copy_->Folder() + "/no-such-helper";
    if (helper == Helper::NotExecutable) fs::permissions(path_, fs::perms::owner_read | fs::perms::others_read);
    if (helper == Helper::NeverGreets) {
      fs::remove(path_);
      std::ofstream(path_) << "#!/bin/sh\nexec sleep 30\n";
      fs::permissions(path_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    }
    ns_ = lab_.AddHost("pinghelper");
    lab_.Run(ns_, "sysctl -qw net.ipv4.ping_group_range='1 0'");
  }

  NetnsLab lab_;
  std::unique_ptr<PingHelperCopy> copy_;
  std::string path_, ns_;
};

TEST_P(PingHelperAccess, OnlyTheHelperEverHeldTheCapability) {
  const AccessCase& c = GetParam();
  std::vector<std::string> argv;
  if (c.user == User::Ordinary) argv = AsOrdinaryUser();
  argv.insert(argv.end(), {TestToolPath("ping_helper_probe"), "--helper=" + path_, std::string("--then=") + c.then});
  if (c.user == User::RootWithoutCapabilities) argv.push_back("--clear-capabilities");
  const NetnsLab::Result run = lab_.Exec(ns_, argv, 30);
  if (ToolDidNotStart(run)) GTEST_SKIP() << "setpriv is missing, or user 65534 may not run the tool: " << run.output;
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const Lines lines = Parse(run.output);
  EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output;

  // The program holds nothing that code it loads could use.
  EXPECT_EQ(Get(lines, "CapPrm"), kNoCapabilities) << run.output;
  EXPECT_EQ(Get(lines, "CapEff"), kNoCapabilities) << run.output;
  EXPECT_EQ(Get(lines, "DirectRaw"), "EPERM") << run.output;

  if (c.helper == Helper::Capable || c.helper == Helper::Sanitized) {
    EXPECT_EQ(Get(lines, "Kind"), "Helper") << run.output;
    EXPECT_NE(Get(lines, "Helper.Pid"), "0") << run.output;
    // Once its socket is open the helper holds nothing either, may gain
    // nothing by exec, and may set no socket option.
    EXPECT_EQ(Get(lines, "Helper.CapPrm"), kNoCapabilities) << run.output;
    EXPECT_EQ(Get(lines, "Helper.CapEff"), kNoCapabilities) << run.output;
    EXPECT_EQ(Get(lines, "Helper.NoNewPrivs"), "1") << run.output;
#if defined(__x86_64__) || defined(__aarch64__)
    EXPECT_EQ(Get(lines, "Helper.Seccomp"), "2") << run.output;
#endif
    EXPECT_EQ(Get(lines, "Probe1.Outcome"), "roEcho") << run.output;
    // A raw socket meets our own request (type 8) on loopback before the reply.
    EXPECT_EQ(Get(lines, "Probe1.IcmpType"), "8") << run.output;
    EXPECT_EQ(Get(lines, "Probe1.SourceAddress"), "127.0.0.1") << run.output;
    EXPECT_EQ(Get(lines, "Sweep"), "roEcho,roEcho") << run.output;
  } else {
    EXPECT_EQ(Get(lines, "Kind"), "Cannot allocate socket.") << run.output;
    EXPECT_EQ(Get(lines, "Helper.Pid"), "0") << run.output;
    EXPECT_EQ(Get(lines, "Probe1.Error"), "Cannot allocate socket.") << run.output;
    EXPECT_EQ(Get(lines, "Sweep"), "Cannot allocate socket.") << run.output;
    // A start that failed is not tried again.
    EXPECT_LT(Milliseconds(lines, "Probe1.ElapsedMs"), kAboutOneTimeoutMs) << run.output;
  }
  EXPECT_LT(Milliseconds(lines, "Kind.ElapsedMs"), kAboutOneTimeoutMs) << run.output;

  if (std::string(c.then) == "kill") {
    EXPECT_EQ(Get(lines, "Probe2.Outcome"), "roEcho") << run.output;
  }
  if (std::string(c.then) == "stop") {
    EXPECT_EQ(Get(lines, "Send2.Error"), "Cannot allocate socket.") << run.output;
    EXPECT_LT(Milliseconds(lines, "Send2.ElapsedMs"), kAboutOneTimeoutMs) << run.output;
    EXPECT_EQ(Get(lines, "Probe3.Outcome"), "roEcho") << run.output;
  }

  // The helper ends with the program.
  EXPECT_EQ(ProcessesLeft(ns_), "");
}

INSTANTIATE_TEST_SUITE_P(Helpers, PingHelperAccess, ::testing::ValuesIn(kAccessCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- PingHelperConfinement ---------------------------------------------------------

// One IPv4 packet as a capture saw it.
struct Seen {
  std::chrono::nanoseconds at{};  // when it arrived (the kernel's time stamp)
  std::array<std::uint8_t, 4> source{}, destination{};
  std::size_t headerLength = 0;
  int protocol = -1, ttl = -1, type = -1, code = -1;
  int identifier = -1, sequence = -1;  // read low byte first, as the probe writes them

  std::string Describe() const {
    char from[INET_ADDRSTRLEN], to[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, source.data(), from, sizeof from);
    inet_ntop(AF_INET, destination.data(), to, sizeof to);
    std::ostringstream text;
    text << from << " -> " << to << " protocol " << protocol << " ttl " << ttl << " header " << headerLength
         << " type " << type << " code " << code << " id " << identifier << " seq " << sequence;
    return text.str();
  }
};

// Every IPv4 packet that arrives at a namespace's interfaces from the moment
// it is made (a packet socket opened inside the namespace), up to what
// `bufferBytes` of socket buffer hold.
class Capture {
public:
  explicit Capture(const std::string& ns, int bufferBytes = 1 << 20) {
    NetnsScope inside(ns);
    fd_ = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_IP));
    if (fd_ < 0) throw std::runtime_error("cannot open a packet socket: " + std::string(std::strerror(errno)));
    // Root may go beyond the system's limit on receive buffers.
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bufferBytes, sizeof bufferBytes) != 0)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  }
  ~Capture() { close(fd_); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Seen> Arrived() {
    std::vector<Seen> arrived;
    std::array<std::uint8_t, 2048> buffer;
    for (int i = 0; i < 100000; ++i) {
      sockaddr_ll from{};
      iovec part{buffer.data(), buffer.size()};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
      msghdr message{};
      message.msg_name = &from;
      message.msg_namelen = sizeof from;
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t n = recvmsg(fd_, &message, 0);
      if (n < 0) break;
      if (from.sll_pkttype == PACKET_OUTGOING || n < 20) continue;
      Seen seen;
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec stamp{};
        std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
        seen.at = std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
      }
      seen.headerLength = std::size_t(buffer[0] & 0x0F) * 4;
      seen.ttl = buffer[8];
      seen.protocol = buffer[9];
      std::memcpy(seen.source.data(), &buffer[12], 4);
      std::memcpy(seen.destination.data(), &buffer[16], 4);
      const std::size_t h = seen.headerLength;
      if (seen.protocol == IPPROTO_ICMP && h >= 20 && static_cast<std::size_t>(n) >= h + 8) {
        seen.type = buffer[h];
        seen.code = buffer[h + 1];
        seen.identifier = buffer[h + 4] | (buffer[h + 5] << 8);
        seen.sequence = buffer[h + 6] | (buffer[h + 7] << 8);
      }
      arrived.push_back(seen);
    }
    return arrived;
  }

private:
  int fd_ = -1;
};

// The program's machine (the client, where only the helper can make a ping
// work) and a peer whose own kernel answers no echo request, joined by a
// veth link.
class PingHelperLan : public ::testing::Test {
protected:
  void SetUp() override {
    if (auto why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
    copy_ = std::make_unique<PingHelperCopy>();
    if (copy_->MustFail()) FAIL() << copy_->SkipReason();
    if (!copy_->SkipReason().empty()) GTEST_SKIP() << copy_->SkipReason();

    client_ = lab_.AddHost("client");
    peer_ = lab_.AddHost("peer");
    lab_.Link(client_, "198.51.100.1/24", peer_, "198.51.100.2/24");
    lab_.Run(client_, "sysctl -qw net.ipv4.ping_group_range='1 0'");
    lab_.Run(peer_, "sysctl -qw net.ipv4.icmp_echo_ignore_all=1");
  }

  // ping_helper_attack run as an ordinary user in the client namespace.
  NetnsLab::Result Attack(const std::vector<std::string>& options) {
    std::vector<std::string> argv = AsOrdinaryUser();
    argv.insert(argv.end(), {TestToolPath("ping_helper_attack"), "--helper=" + copy_->Path()});
    argv.insert(argv.end(), options.begin(), options.end());
    return lab_.Exec(client_, argv, 60);
  }

  NetnsLab lab_;
  std::unique_ptr<PingHelperCopy> copy_;
  std::string client_, peer_;
};

class PingHelperConfinement : public PingHelperLan {
protected:
  void SetUp() override {
    PingHelperLan::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The peer's crafted responder answers each echo request with foreign
    // messages first and the right reply last.
    const std::string ready = "/tmp/kvt-responder-" + std::to_string(getpid()) + "-foreign";
    fs::remove(ready);
    lab_.Spawn(peer_, {TestToolPath("icmp_responder"), "foreign", ready});
    for (int i = 0; i < 500 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(ready)) << "icmp_responder did not start";
    fs::remove(ready);
  }
};

TEST_F(PingHelperConfinement, CodeInTheProgramSendsOnlyEchoRequestsAndHearsOnlyItsAnswers) {
  const std::array<std::uint8_t, 4> kClient{198, 51, 100, 1}, kPeer{198, 51, 100, 2};
  Capture atPeer(peer_), atClient(client_);

  const NetnsLab::Result run =
      Attack({"--peer=198.51.100.2", "--forged-source=198.51.100.66", "--broadcast=198.51.100.255"});
  if (ToolDidNotStart(run)) GTEST_SKIP() << "setpriv is missing, or user 65534 may not run the tool: " << run.output;
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const Lines lines = Parse(run.output);
  ASSERT_EQ(Get(lines, "Done"), "1") << run.output;
  const int identifier = std::stoi(Get(lines, "Identifier"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last replies on their way

  // What the program itself may open, set or send: nothing of use.
  EXPECT_EQ(Get(lines, "DirectRaw"), "EPERM") << run.output;
  EXPECT_EQ(Get(lines, "DirectPacket"), "EPERM") << run.output;
  int descriptors = 0;
  for (const auto& [key, value] : lines) {
    if (key.starts_with("HdrIncl.")) {
      ++descriptors;
      EXPECT_NE(value, "accepted") << key << " of " << run.output;
    }
    if (key.starts_with("Forged.")) {
      EXPECT_NE(value, "sent") << key << " of " << run.output;
    }
  }
  EXPECT_GE(descriptors, 3) << "the helper's channels: control, requests, datagrams\n" << run.output;

  // The helper protocol, spoken on every descriptor: the one that is a
  // session's request channel sends a well-formed echo request (whatever
  // identifier it carries) and refuses everything else; a broadcast is
  // refused by the kernel, since the helper never allows one.
  std::vector<std::string> requestChannels;
  for (const auto& [key, value] : lines)
    if (key.starts_with("Request.foreign-id.") && value == "sent") requestChannels.push_back(key.substr(19));
  ASSERT_EQ(requestChannels.size(), 1u) << run.output;
  const std::string channel = requestChannels[0];
  for (const char* kind : {"udp", "reply", "code1", "long", "oversize", "tail"})
    EXPECT_EQ(Get(lines, std::string("Request.") + kind + "." + channel), "EINVAL") << kind << " of " << run.output;
  EXPECT_EQ(Get(lines, "Request.broadcast." + channel), "EACCES") << run.output;
  for (const auto& [key, value] : lines)
    if (key.starts_with("Request.") && !key.ends_with("." + channel)) {
      EXPECT_NE(value, "sent") << key;
    }

  // The helper's socket cannot be taken, nor the helper traced.
  EXPECT_EQ(Get(lines, "TakeSocket"), "EPERM") << run.output;
  EXPECT_EQ(Get(lines, "Trace"), "EPERM") << run.output;
  EXPECT_EQ(Get(lines, "HelperFds"), "EACCES") << run.output;

  // On the wire, at the peer: nothing but echo requests from the client's own
  // address, with time-to-live 128, no options and the helper's identifier,
  // even where the program wrote another.
  const std::vector<Seen> arrivedAtPeer = atPeer.Arrived();
  bool foreignRewritten = false;
  for (const Seen& seen : arrivedAtPeer) {
    EXPECT_EQ(seen.source, kClient) << seen.Describe();
    EXPECT_EQ(seen.protocol, IPPROTO_ICMP) << seen.Describe();
    EXPECT_EQ(seen.headerLength, 20u) << seen.Describe();
    EXPECT_EQ(seen.ttl, 128) << seen.Describe();
    EXPECT_EQ(seen.type, 8) << seen.Describe();
    EXPECT_EQ(seen.code, 0) << seen.Describe();
    EXPECT_EQ(seen.identifier, identifier) << seen.Describe();
    foreignRewritten |= seen.sequence == 780;
  }
  EXPECT_GE(arrivedAtPeer.size(), 2u) << "the proper request and the one with another identifier";
  EXPECT_TRUE(foreignRewritten) << "the request written with another identifier left with the helper's";

  // Foreign ICMP reached the client's machine, and answers with the
  // helper's identifier to requests it never sent (another user's, whose
  // process id matches the program's) ...
  const std::array<std::uint8_t, 4> kOtherSender{198, 51, 100, 77};
  bool otherIdentifier = false, otherTypes = false, otherSequence = false, otherSender = false;
  int unreachables = 0;
  for (const Seen& seen : atClient.Arrived()) {
    if (seen.source == kOtherSender) otherSender |= seen.type == 0 && seen.identifier == identifier;
    if (seen.source != kPeer) continue;
    otherIdentifier |= seen.type == 0 && seen.identifier == (identifier ^ 0x5A5A);
    otherTypes |= seen.type == 14 || seen.type == 9;
    otherSequence |= seen.type == 0 && seen.identifier == identifier && seen.sequence == 777 + 1000;
    unreachables += seen.type == 3 ? 1 : 0;
  }
  EXPECT_TRUE(otherIdentifier && otherTypes) << "the responder's foreign messages did not arrive";
  EXPECT_TRUE(otherSequence && otherSender) << "the responder's unasked replies did not arrive";
  EXPECT_GE(unreachables, 3) << "the responder's unreachables did not arrive";
  // ... but the program heard only the reply to its own request.
  std::vector<std::string> heard;
  for (const auto& [key, value] : lines)
    if (key == "Heard") heard.push_back(value);
  EXPECT_EQ(heard, std::vector<std::string>{"0/" + std::to_string(identifier) + "/198.51.100.2"}) << run.output;

  EXPECT_EQ(ProcessesLeft(client_), "");
}

// --- PingHelperPace ------------------------------------------------------------------

class PingHelperPace : public PingHelperLan {};

// Code in the program sends echo requests as fast as the helper takes them.
// Whatever the machine's speed, no more may reach the peer than the burst
// and the pace over the time they took to arrive; and the helper holds them
// back rather than drop them, so all arrive in the end.
TEST_F(PingHelperPace, AFloodLeavesNoFasterThanTheBurstAndThePace) {
  constexpr std::size_t kFlood = 5000;
  // The pace is counted on the helper's clock, the arrivals on the peer's
  // time stamps: a few requests' worth of room for the difference.
  constexpr double kRoom = 20;
  Capture atPeer(peer_, 64 << 20);

  const NetnsLab::Result run = Attack({"--peer=198.51.100.2", "--flood=" + std::to_string(kFlood)});
  if (ToolDidNotStart(run)) GTEST_SKIP() << "setpriv is missing, or user 65534 may not run the tool: " << run.output;
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const Lines lines = Parse(run.output);
  EXPECT_EQ(Get(lines, "Flood.Sent"), std::to_string(kFlood)) << run.output;
  const int identifier = std::stoi(Get(lines, "Identifier"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last ones on their way

  std::vector<std::chrono::nanoseconds> arrivals;
  for (const Seen& seen : atPeer.Arrived())
    if (seen.type == 8 && seen.identifier == identifier) arrivals.push_back(seen.at);
  ASSERT_EQ(arrivals.size(), kFlood) << "every request leaves, in its turn";
  std::sort(arrivals.begin(), arrivals.end());
  const double seconds = std::chrono::duration<double>(arrivals.back() - arrivals.front()).count();
  const double allowed = kPingHelperRequestBurst + kPingHelperRequestsPerSecond * seconds + kRoom;
  EXPECT_LE(static_cast<double>(arrivals.size()), allowed)
      << arrivals.size() << " requests arrived within " << seconds << " s";
}

}  // namespace
