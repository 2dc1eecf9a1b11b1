// The installed programs' raw-socket broker, run the way a user meets it: a
// copy of the raw_access_probe tool that carries cap_net_raw+ep, started as
// user 65534 inside a namespace of its own. There net.ipv4.ping_group_range
// is "1 0", so the datagram socket is refused and only a raw socket from
// the broker can make the probe of 127.0.0.1 succeed.

#include "netns_lab.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

using Lines = std::map<std::string, std::string>;

const std::vector<std::string> kOrdinaryUser = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                                "--inh-caps=-all"};
const std::string kNoCapabilities = "0000000000000000";
const std::string kOnlyNetRaw = "0000000000002000";  // bit 13, CAP_NET_RAW

std::string Get(const Lines& lines, const std::string& key) {
  const auto found = lines.find(key);
  return found == lines.end() ? "<missing>" : found->second;
}

Lines Parse(const std::string& output) {
  Lines lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line))
    if (const auto equals = line.find('='); equals != std::string::npos)
      lines[line.substr(0, equals)] = line.substr(equals + 1);
  return lines;
}

// setcap from PATH, or from the sbin folders a user's PATH may leave out.
std::string FindSetcap() {
  for (const char* folder : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"})
    if (fs::exists(fs::path(folder) / "setcap")) return (fs::path(folder) / "setcap").string();
  return {};
}

int RunQuietly(const std::string& command, std::string& output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Case {
  const char* name;
  bool capability;        // setcap cap_net_raw+ep on the copy
  bool killBroker;        // the tool kills its broker before asking it
  const char* brokered;   // what OpenRawSocket(IPPROTO_ICMP) gave
  const char* probe;      // "roEcho", or the probe's error
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    // The broker's raw socket makes the probe work; the program itself holds nothing.
    {"WithCapability", true, false, "SOCK_RAW", "roEcho"},
    // Without the capability there is no broker and no socket at all.
    {"WithoutCapability", false, false, "EPERM", "Cannot allocate socket."},
    // A broker that has gone away means no raw socket, not a wait.
    {"BrokerGone", true, true, "EPERM", "Cannot allocate socket."},
};

class RawSocketAccess : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    if (auto why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;

    char folder[] = "/tmp/kvt-rawaccess-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    tool_ = (fs::path(folder_) / "raw_access_probe").string();
    fs::copy_file(TestToolPath("raw_access_probe"), tool_);
    fs::permissions(tool_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);

    struct statvfs mount {};
    ASSERT_EQ(statvfs(folder_.c_str(), &mount), 0);
    if (mount.f_flag & ST_NOSUID) GTEST_SKIP() << folder_ << " is on a nosuid mount: file capabilities do not apply";

    if (GetParam().capability) {
      const std::string setcap = FindSetcap();
      if (setcap.empty()) {
        // CI installs libcap2-bin: there, a missing setcap is a broken setup.
        if (std::getenv("CI")) FAIL() << "setcap is missing (package libcap2-bin)";
        GTEST_SKIP() << "setcap is missing (package libcap2-bin)";
      }
      std::string output;
      if (RunQuietly(setcap + " cap_net_raw+ep " + tool_, output) != 0)
        GTEST_SKIP() << "setcap cannot give " << tool_ << " a file capability here: " << output;
    }

    ns_ = lab_.AddHost("rawaccess");
    lab_.Run(ns_, "sysctl -qw net.ipv4.ping_group_range='1 0'");
  }

  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  NetnsLab::Result RunTool() {
    std::vector<std::string> argv = kOrdinaryUser;
    argv.push_back(tool_);
    if (GetParam().killBroker) argv.push_back("--kill-broker");
    return lab_.Exec(ns_, argv, 30);
  }

  // The processes left in the namespace once the broker had its moment to
  // see the program's end (bounded; it needs no more than a scheduling turn).
  std::string ProcessesLeft() {
    std::string left;
    for (int i = 0; i < 500; ++i) {
      left = NetnsLab::Host("ip netns pids " + ns_);
      if (left.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return left;
  }

  NetnsLab lab_;
  std::string folder_, tool_, ns_;
};

TEST_P(RawSocketAccess, OnlyTheBrokerHoldsTheCapability) {
  const Case& c = GetParam();
  const NetnsLab::Result run = RunTool();
  if (run.exitCode == 126 || run.exitCode == 127 || run.exitCode == -1)
    GTEST_SKIP() << "setpriv is missing, or user 65534 may not run " << tool_ << ": " << run.output;
  const Lines lines = Parse(run.output);

  // Whatever the program loads after the start-up call has nothing to raise.
  EXPECT_EQ(Get(lines, "CapPrm"), kNoCapabilities) << run.output;
  EXPECT_EQ(Get(lines, "CapEff"), kNoCapabilities) << run.output;
  EXPECT_EQ(Get(lines, "DirectRaw"), "EPERM") << run.output;

  if (c.capability) {
    EXPECT_NE(Get(lines, "BrokerPid"), "0") << run.output;
    EXPECT_EQ(Get(lines, "BrokerCapPrm"), kOnlyNetRaw) << run.output;
    EXPECT_EQ(Get(lines, "BrokerCapEff"), kOnlyNetRaw) << run.output;
  } else {
    EXPECT_EQ(Get(lines, "BrokerPid"), "0") << run.output;
  }
  EXPECT_EQ(Get(lines, "BrokeredIcmp"), c.brokered) << run.output;
  // Only ICMP sockets are ever brokered.
  EXPECT_EQ(Get(lines, "BrokeredUdp"), "EPERM") << run.output;
  EXPECT_EQ(Get(lines, "BrokerPidAfter"), c.killBroker || !c.capability ? "0" : Get(lines, "BrokerPid"))
      << run.output;

  if (std::string(c.probe) == "roEcho") {
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Get(lines, "Outcome"), "roEcho") << run.output;
    EXPECT_EQ(Get(lines, "SourceAddress"), "127.0.0.1") << run.output;
    // A raw socket meets our own request (type 8) on loopback before the reply.
    EXPECT_EQ(Get(lines, "IcmpType"), "8") << run.output;
  } else {
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(Get(lines, "Error"), c.probe) << run.output;
  }

  // The broker ends with the program.
  EXPECT_EQ(ProcessesLeft(), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, RawSocketAccess, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
