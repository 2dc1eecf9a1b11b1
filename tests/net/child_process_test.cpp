// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/base/child_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

ChildProgram Shell(const std::string& script, std::vector<std::string> environment = {}) {
  return ChildProgram{.arguments = {"sh", "-c", script}, .environment = std::move(environment)};
}

// A folder of its own for the test's files, removed at the end.
class ChildProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    char name[] = "/tmp/kelvano-child-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // A fifo in that folder.
  std::string Fifo(const std::string& name) {
    const std::string path = folder_ + "/" + name;
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
  }
  std::string folder_;
};

// Whether a process is gone or only a zombie waiting for whoever adopted it.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string pidText, name, state;
  stat >> pidText >> name >> state;
  return state == "Z";
}

TEST_F(ChildProcessTest, KeepsStatusOutputAndErrorsAndSetsTheEnvironmentGiven) {
  const auto result = RunChildProgram(
      Shell("echo \"out $KELVANO_CHILD_TEST\"; printf '\\n  \\nfirst error\\r\\nsecond\\n' >&2; exit 3",
            {"KELVANO_CHILD_TEST=set"}));
  EXPECT_EQ(result.end, ChildResult::End::Exited);
  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(result.output, "out set\n");
  EXPECT_EQ(result.FirstErrorLine(), "first error");
}

TEST_F(ChildProcessTest, AProgramThatIsNotThereIsNotStartedWithItsReason) {
  const auto result = RunChildProgram({.arguments = {"kelvano-no-such-program-here"}, .environment = {}});
  EXPECT_EQ(result.end, ChildResult::End::NotStarted);
  EXPECT_EQ(result.startError, ENOENT);
}

TEST_F(ChildProcessTest, ReadsNothingFromTheCallersInputAndStartsWithNoSignalBlocked) {
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &old), 0);
  const auto result = RunChildProgram(Shell("cat; sed -n 's/^Sig\\(Blk\\|Ign\\):\t//p' /proc/self/status"));
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(result.Succeeded());
  // Blocked, then ignored, as hexadecimal masks; the C library keeps two
  // real-time signals of its own (32 and 33), so only 1 to 31 count.
  std::istringstream masks(result.output);
  unsigned long long blocked = ~0ull, ignored = ~0ull;
  masks >> std::hex >> blocked >> ignored;
  EXPECT_EQ(blocked & 0x7fffffffull, 0u);
  EXPECT_EQ(ignored & 0x7fffffffull, 0u);
}

TEST_F(ChildProcessTest, RunsAllProgramsAtTheSameTime) {
  // The first waits for what the second writes: run one after the other,
  // the first would wait until its time limit.
  const std::string fifo = Fifo("meet");
  const auto results = RunChildPrograms({Shell("read line < " + fifo + "; echo \"$line\""),
                                         Shell("echo hello > " + fifo)},
                                        {.timeLimit = 60s, .stop = {}});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0].Succeeded());
  EXPECT_EQ(results[0].output, "hello\n");
  EXPECT_TRUE(results[1].Succeeded());
}

struct EarlyEnd {
  const char* name;
  const char* script;  // starts a background process in its group and waits
  bool stopRequest;    // ended by a stop request, else by its time limit
  ChildResult::End expected;
};

class ChildEndedEarly : public ChildProcessTest, public ::testing::WithParamInterface<EarlyEnd> {};

// The number the file holds once something was written to it, within a
// bounded wait.
pid_t PidWrittenTo(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    pid_t pid = 0;
    std::ifstream(path) >> pid;
    if (pid > 0) return pid;
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

TEST_P(ChildEndedEarly, EndsTheWholeGroup) {
  const std::string pidFile = folder_ + "/background";
  std::stop_source stop;
  std::jthread stopper([&] {
    if (GetParam().stopRequest && PidWrittenTo(pidFile) > 0) stop.request_stop();
  });
  const auto result =
      RunChildProgram(Shell(std::string(GetParam().script) + " sleep 600 & echo $! > " + pidFile + "; wait"),
                      {.timeLimit = GetParam().stopRequest ? 0ms : 3000ms, .stop = stop.get_token()});
  stopper.join();
  EXPECT_EQ(result.end, GetParam().expected);
  const pid_t background = PidWrittenTo(pidFile);
  ASSERT_GT(background, 0);
  // SIGKILL is sent to the group as the child is reaped; give the kernel a
  // bounded while to carry it out.
  bool ended = false;
  for (int i = 0; i < 500 && !(ended = Ended(background)); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ended) << "the background process " << background << " outlived its group's end";
  if (!ended) kill(background, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildEndedEarly,
                         ::testing::Values(EarlyEnd{"TimeLimit", "", false, ChildResult::End::TimedOut},
                                           EarlyEnd{"TermIgnored", "trap '' TERM;", false, ChildResult::End::TimedOut},
                                           EarlyEnd{"StopRequest", "", true, ChildResult::End::Stopped}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl+C at a terminal reaches the caller's process group only: the
// children, in groups of their own, are ended by the caller, which is told
// and keeps its own handling of the signal afterwards.
TEST_F(ChildProcessTest, ACallersSignalEndsTheChildrensGroupsAndIsHandedBack) {
  struct sigaction ignore {}, before {}, after {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGINT, &ignore, &before), 0);
  const std::string pidFile = folder_ + "/background";
  std::jthread signaller([&] {
    if (PidWrittenTo(pidFile) > 0) kill(getpid(), SIGINT);
  });
  const auto result = RunChildPrograms({Shell("sleep 600 & echo $! > " + pidFile + "; wait"), Shell("sleep 600")},
                                       {.timeLimit = 30s, .endOnCallerSignals = true, .stop = {}});
  signaller.join();
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  sigaction(SIGINT, &before, nullptr);
  for (const auto& child : result) {
    EXPECT_EQ(child.end, ChildResult::End::Stopped);
    EXPECT_EQ(child.callerSignal, SIGINT);
  }
  const pid_t background = PidWrittenTo(pidFile);
  bool ended = false;
  for (int i = 0; i < 500 && !(ended = Ended(background)); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ended) << "the background process " << background << " outlived the caller's signal";
  if (!ended) kill(background, SIGKILL);
}

TEST_F(ChildProcessTest, KeepsOnlyWhatIsAskedOfAChattyChildAndNeverBlocksOnIt) {
  const auto result = RunChildProgram(Shell("head -c 2000000 /dev/zero; head -c 2000000 /dev/zero >&2; echo done >&2"),
                                      {.keptOutputBytes = 10, .stop = {}});
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.output.size(), 10u);
  EXPECT_EQ(result.errors.size(), 10u);
}

TEST_F(ChildProcessTest, DoesNotWaitForWhatAChildLeftRunningWithItsOutput) {
  // The child ends at once; its background process holds the pipes open.
  // Waiting for their end would run into the time limit.
  const std::string pidFile = folder_ + "/background";
  const auto result =
      RunChildProgram(Shell("sleep 600 & echo $! > " + pidFile + "; echo bye"), {.timeLimit = 30s, .stop = {}});
  EXPECT_EQ(result.end, ChildResult::End::Exited);
  EXPECT_EQ(result.output, "bye\n");
  if (const pid_t background = PidWrittenTo(pidFile); background > 0) kill(background, SIGKILL);
}

}  // namespace
