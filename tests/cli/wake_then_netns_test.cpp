// SPDX-License-Identifier: GPL-3.0-or-later
// wake --wait --then: the command runs once, after the report, with the
// computers that came up, and kelvano-cli exits with its status; when the
// wait ends first it does not run at all. The computer that comes up is a
// namespace that ignores echo requests until a wake packet has reached it.
#include "cli_netns_fixture.h"

#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr const char* kMac = "02-00-00-00-00-05";

class WakeThenTest : public CliNetnsFixture {
protected:
  void SetUp() override {
    CliNetnsFixture::SetUp();
    if (IsSkipped()) return;
    cli_ = lab_.AddHost("thencli", {"198.18.3.2 sleeper"});
    sleeper_ = lab_.AddHost("sleeper");
    lab_.Link(cli_, "198.18.3.1/24", sleeper_, "198.18.3.2/24");
    lab_.Run(sleeper_, "sysctl -qw net.ipv4.icmp_echo_ignore_all=1");
    list_ = WriteList({{"sleeper", {"Keller", kMac, " "}}, {"127.0.0.1", {"hier", "02-00-00-00-00-06", " "}}});
    ran_ = dir_.filePath("ran").toStdString();
  }

  // The sleeper answers once a wake packet has come to its port 9.
  void WakeOnLan() {
    lab_.Spawn(sleeper_, {"sh", "-c",
                          std::string("\"$0\" listen --port 9 --count 1 >/dev/null 2>&1 && "
                                      "sysctl -qw net.ipv4.icmp_echo_ignore_all=0"),
                          KELVANO_CLI_PROGRAM});
    for (int attempt = 0; attempt < 500; ++attempt) {
      if (!lab_.Run(sleeper_, "ss -Hlun 'sport = :9'").empty()) return;
      std::this_thread::sleep_for(10ms);
    }
    FAIL() << "the sleeper's listener did not start";
  }

  CliRun WakeThen(int waitSeconds) {
    return Cli(cli_, {"wake", "--file", list_, "--broadcast", "198.18.3.255", "--port", "9", "--wait",
                      std::to_string(waitSeconds), "--then",
                      "printf '%s|' \"$KELVANO_UP\" >> '" + ran_ + "'; echo the command ran; exit 7", "sleeper",
                      "127.0.0.1"});
  }

  std::string cli_, sleeper_, list_, ran_;
};

TEST_F(WakeThenTest, RunsOnceWithTheComputersThatCameUpAndExitsWithItsStatus) {
  WakeOnLan();
  const CliRun run = WakeThen(20);
  EXPECT_EQ(run.exitStatus, 7) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(ran_), "sleeper 127.0.0.1|");
  // The report first, then what the command printed.
  const auto sleeperLine = run.out.find("sleeper\tup after ");
  const auto hereLine = run.out.find("127.0.0.1\tup after ");
  const auto commandLine = run.out.find("the command ran\n");
  ASSERT_NE(sleeperLine, std::string::npos) << run.out;
  ASSERT_NE(hereLine, std::string::npos) << run.out;
  ASSERT_NE(commandLine, std::string::npos) << run.out;
  EXPECT_GT(commandLine, std::max(sleeperLine, hereLine)) << run.out;
}

TEST_F(WakeThenTest, DoesNotRunWhenTheWaitEndsFirst) {
  // No listener: the sleeper stays silent, while 127.0.0.1 answers at once.
  const CliRun run = WakeThen(2);
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_NE(run.out.find("sleeper\tnot up after 2 s\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("the command ran"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(ran_));
}

}  // namespace
