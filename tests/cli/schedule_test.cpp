// SPDX-License-Identifier: GPL-3.0-or-later
// kelvano-cli schedule, the real program with a home, a unit folder and a
// runtime folder of the test's own (never the user's): the unit files
// systemd-analyze verifies, the calendar as systemd reads it, list and
// remove, refusals that write nothing, a list path that holds blanks,
// quotes, a backslash, "%" and "$". Where a user service manager can be
// started (root, in a namespace the test makes), the timer really elapses
// and its wake reaches the test's network.
#include "cli_test_support.h"
#include "list/schedule/wake_schedules.h"
#include "list/wake/wake_action.h"
#include "net/base/child_process.h"
#include "support/netns_lab.h"
#include "support/systemd_refusal.h"
#include "support/udp_receiver.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kMac = "02-00-00-00-00-07";

// Blanks, double quotes, a backslash, "%" and "$": each means something
// on a unit file's command line.
constexpr const char* kHostileFolder = "My Lists/\"Büro\" 100% $HOME \\x";

std::string SkipWithoutSystemd() {
  const ChildResult analyze = RunChildProgram({{"systemd-analyze", "--version"}, {}});
  const ChildResult systemctl = RunChildProgram({{"systemctl", "--version"}, {}});
  if (!analyze.Succeeded() || !systemctl.Succeeded()) return "systemd-analyze and systemctl are not installed";
  return {};
}

class ScheduleTest : public testing::Test {
protected:
  void SetUp() override {
    if (auto why = SkipWithoutSystemd(); !why.empty()) GTEST_SKIP() << why;
    char name[] = "/tmp/kelvano-schedule-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
    for (const char* folder : {"home", "config folder", "runtime"}) fs::create_directories(root_ / folder);
    fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    listFolder_ = root_ / kHostileFolder;
    fs::create_directories(listFolder_);
    WriteEntries({{"pc-1", {"Keller", kMac, " "}},
                  {QByteArray("Zo\xeb"), {"Büro", "02-00-00-00-00-08", " "}},
                  {"no-mac", {"Flur"}}},
                 QString::fromStdString((listFolder_ / "MAC.ini").string()));
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  fs::path UnitFolder() const { return root_ / "config folder" / "systemd" / "user"; }
  std::string List() const { return (listFolder_ / "MAC.ini").string(); }

  // The environment of every program the test runs: its own home, unit
  // folder and runtime folder, and no bus to reach.
  std::vector<std::string> Environment() const {
    return {"HOME=" + (root_ / "home").string(),
            "XDG_CONFIG_HOME=" + (root_ / "config folder").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (root_ / "no-bus").string(),
            "LC_ALL=C.UTF-8",
            "TZ=" + timeZone_};
  }

  // kelvano-cli in the list's folder.
  CliRun Cli(const std::vector<std::string>& args) const {
    ChildProgram program{{"env", "-C", listFolder_.string(), KELVANO_CLI_PROGRAM}, Environment()};
    program.arguments.insert(program.arguments.end(), args.begin(), args.end());
    const ChildResult result = RunChildProgram(program, {.timeLimit = 60s, .stop = {}});
    EXPECT_EQ(result.end, ChildResult::End::Exited) << args.front();
    return {result.exitStatus, result.output, result.errors};
  }

  // The ID that a schedule line starts with.
  static std::string IdOf(const std::string& line) { return line.substr(0, line.find('\t')); }

  QJsonArray ListJson() const {
    const CliRun run = Cli({"schedule", "list", "--json"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    QJsonParseError error;
    const QJsonArray schedules = QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error).array();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << run.out;
    return schedules;
  }

  fs::path root_;
  fs::path listFolder_;
  std::string timeZone_ = "UTC";
};

TEST_F(ScheduleTest, AddWritesUnitsThatSystemdVerifiesAndThatRunThisProgramWithTheListsFullPath) {
  const CliRun run = Cli({"schedule", "add", "Mon..Fri 07:00", "pc-1", "Zoë"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string id = IdOf(run.out);
  EXPECT_TRUE(std::regex_match(id, std::regex("[a-z0-9]{6}"))) << run.out;
  // ID, WHEN as systemd reads it, its next elapse, the names, the list.
  const std::regex line(id + "\tMon\\.\\.Fri \\*-\\*-\\* 07:00:00\t(Mon|Tue|Wed|Thu|Fri) \\d{4}-\\d\\d-\\d\\d 07:00:00 UTC\t"
                             "pc-1, Zoë\t(.*)\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(run.out, match, line)) << run.out;
  EXPECT_EQ(match[2].str(), List());
  // No user manager here: the files are written, and the user is told how
  // to start them.
  EXPECT_EQ(run.err, "kelvano-cli: no systemd user manager runs here; the schedule starts once you run: "
                     "systemctl --user daemon-reload && systemctl --user enable --now kelvano-wake-" +
                         id + ".timer\n");

  const std::string timer = (UnitFolder() / ("kelvano-wake-" + id + ".timer")).string();
  const std::string service = (UnitFolder() / ("kelvano-wake-" + id + ".service")).string();
  const ChildResult verified =
      RunChildProgram({{"systemd-analyze", "--user", "verify", timer, service}, Environment()}, {.timeLimit = 60s, .stop = {}});
  EXPECT_TRUE(verified.Succeeded()) << verified.errors;
  EXPECT_EQ(verified.errors, "");
  EXPECT_NE(ReadFile(timer).find("\nOnCalendar=Mon..Fri *-*-* 07:00:00\n"), std::string::npos) << ReadFile(timer);

  const QJsonArray schedules = ListJson();
  ASSERT_EQ(schedules.size(), 1);
  const QJsonObject schedule = schedules[0].toObject();
  EXPECT_EQ(schedule["id"].toString().toStdString(), id);
  EXPECT_EQ(schedule["names"].toArray(), (QJsonArray{"pc-1", "Zoë"}));
  EXPECT_EQ(schedule["list"].toString().toStdString(), List());
  EXPECT_EQ(schedule["program"].toString().toStdString(), fs::canonical(KELVANO_CLI_PROGRAM).string());
}

TEST_F(ScheduleTest, ABadWhenOrANameWakeWouldRefuseWritesNothing) {
  struct Refused {
    std::vector<std::string> args;
    std::string said;
  };
  const std::string refusal = SystemdCalendarRefusal();
  ASSERT_FALSE(refusal.empty());
  const Refused cases[] = {
      {{"Mon..Fry 07:00", "pc-1"}, "kelvano-cli: WHEN is no calendar expression: " + refusal + " 'Mon..Fry 07:00'"},
      {{"25:00", "pc-1"}, "WHEN is no calendar expression: Failed to parse"},
      // A line break would start a setting of its own in the timer.
      {{"07:00\nDescription=x", "pc-1"}, "WHEN is no calendar expression: " + refusal + " '07:00\\x0aDescription=x': "},
      {{"daily", "pc-1", "ghost"}, "kelvano-cli: no computer of the list and no MAC address: ghost\n"},
      {{"daily", "no-mac"}, "kelvano-cli: no-mac: the entry has no MAC address\n"},
      {{"daily", "02-00-00-00-00-0G"}, "kelvano-cli: no computer of the list and no MAC address: 02-00-00-00-00-0G\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args{"schedule", "add"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun run = Cli(args);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(fs::exists(root_ / "config folder" / "systemd"));
}

TEST_F(ScheduleTest, ListShowsTheSoonestFirstAndRemoveTakesOneAwayWithItsLink) {
  const CliRun later = Cli({"schedule", "add", "2031-05-06 07:00", "pc-1"});
  // A MAC address alone needs no list, so the service names none.
  const CliRun sooner = Cli({"schedule", "add", "2030-01-01", "02:00:00:00:00:09"});
  const CliRun never = Cli({"schedule", "add", "2001-01-01 00:00", "pc-1"});
  for (const CliRun* run : {&later, &sooner, &never}) ASSERT_EQ(run->exitStatus, 0) << run->err;

  const CliRun listed = Cli({"schedule", "list"});
  EXPECT_EQ(listed.exitStatus, 0) << listed.err;
  EXPECT_EQ(listed.err, "");
  EXPECT_EQ(listed.out, IdOf(sooner.out) + "\t2030-01-01 00:00:00\tTue 2030-01-01 00:00:00 UTC\t02:00:00:00:00:09\t\n" +
                            IdOf(later.out) + "\t2031-05-06 07:00:00\tTue 2031-05-06 07:00:00 UTC\tpc-1\t" + List() +
                            "\n" + IdOf(never.out) + "\t2001-01-01 00:00:00\tnever\tpc-1\t" + List() + "\n");

  // systemd says the next time in local time, and once more in UTC.
  timeZone_ = "Europe/Berlin";
  const QJsonArray schedules = ListJson();
  ASSERT_EQ(schedules.size(), 3);
  EXPECT_EQ(schedules[0]["nextUtc"], "2029-12-31T23:00:00Z");
  EXPECT_TRUE(schedules[0]["list"].isNull());
  EXPECT_EQ(schedules[1]["next"], "Tue 2031-05-06 07:00:00 CEST");
  EXPECT_EQ(schedules[1]["nextUtc"], "2031-05-06T05:00:00Z");
  EXPECT_EQ(schedules[2]["next"], "never");
  EXPECT_TRUE(schedules[2]["nextUtc"].isNull());

  // As systemctl enable leaves it.
  const std::string id = IdOf(later.out);
  const fs::path wants = UnitFolder() / "timers.target.wants";
  fs::create_directories(wants);
  fs::create_symlink(UnitFolder() / ("kelvano-wake-" + id + ".timer"), wants / ("kelvano-wake-" + id + ".timer"));
  const CliRun removed = Cli({"schedule", "remove", id});
  EXPECT_EQ(removed.exitStatus, 0) << removed.err;
  EXPECT_EQ(removed.out.substr(0, id.size() + 1), id + "\t");
  for (const fs::path& gone : {UnitFolder() / ("kelvano-wake-" + id + ".timer"),
                               UnitFolder() / ("kelvano-wake-" + id + ".service"), wants / ("kelvano-wake-" + id + ".timer")})
    EXPECT_FALSE(fs::exists(fs::symlink_status(gone))) << gone;
  EXPECT_EQ(ListJson().size(), 2);

  for (const std::string& unknown : {id, std::string("../../home"), std::string("K3X9QA")}) {
    const CliRun again = Cli({"schedule", "remove", unknown});
    EXPECT_EQ(again.exitStatus, 2) << unknown;
    EXPECT_EQ(again.err, "kelvano-cli: no schedule " + unknown + "\n");
  }
  EXPECT_EQ(ListJson().size(), 2);
  EXPECT_TRUE(fs::exists(root_ / "home"));
}

// A systemd user manager of the test's own, inside a network namespace the
// test made: it sees the test's unit folder and runtime folder only, runs
// in a cgroup of its own, and believes the machine booted with systemd
// (a tmpfs over /run/systemd with system/ in it, in a mount namespace of
// its own), as a user manager insists on.
class PrivateUserManager {
public:
  PrivateUserManager(const std::string& ns, std::vector<std::string> environment, const fs::path& folder)
      : group_("kelvano-test-" + std::to_string(getpid())), pidFile_((folder / "manager.pid").string()),
        log_((folder / "manager.log").string()) {
    std::string variables;
    for (const auto& entry : environment) variables += " '" + entry + "'";
    const std::string script =
        "set -e\n"
        "if [ -d /run/systemd ]; then mount -t tmpfs tmpfs /run/systemd; else mount -t tmpfs tmpfs /run; fi\n"
        "mkdir -p /run/systemd/system\n"
        "for h in /sys/fs/cgroup/systemd /sys/fs/cgroup/unified /sys/fs/cgroup; do\n"
        "  if [ -w \"$h/cgroup.procs\" ]; then mkdir -p \"$h/" + group_ + "\"; echo $$ > \"$h/" + group_ +
        "/cgroup.procs\"; fi\n"
        "done\n"
        "echo $$ > '" + pidFile_ + "'\n"
        "exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin" + variables + " systemd --user >'" + log_ + "' 2>&1\n";
    running_ = std::async(std::launch::async, [this, ns, script] {
      return RunChildProgram({{"nsenter", "--net=/run/netns/" + ns, "--", "unshare", "--mount", "--propagation",
                               "private", "sh", "-c", script},
                              {}},
                             {.stop = stop_.get_token()});
    });
  }

  ~PrivateUserManager() {
    // SIGTERM lets the manager stop its units and leave; only if it does
    // not, the whole group is ended.
    if (const pid_t pid = Pid(); pid > 0) kill(pid, SIGTERM);
    if (running_.wait_for(20s) != std::future_status::ready) stop_.request_stop();
    running_.wait();
    for (const char* hierarchy : {"/sys/fs/cgroup/systemd/", "/sys/fs/cgroup/unified/", "/sys/fs/cgroup/"}) {
      const fs::path group = std::string(hierarchy) + group_;
      if (!fs::is_directory(group)) continue;
      // Children before parents: a cgroup is removed only when empty.
      std::vector<fs::path> folders;
      for (const auto& entry : fs::recursive_directory_iterator(group))
        if (entry.is_directory()) folders.push_back(entry.path());
      std::sort(folders.rbegin(), folders.rend());
      for (const auto& folder : folders) rmdir(folder.c_str());
      rmdir(group.c_str());
    }
  }

  // Empty once systemctl --user reaches the manager, within a bounded wait;
  // otherwise why not (the manager's own words, where it left any).
  std::string WaitUntilRunning(const std::vector<std::string>& environment) {
    for (int attempt = 0; attempt < 300; ++attempt) {
      if (running_.wait_for(0s) == std::future_status::ready) break;
      const ChildResult state = RunChildProgram({{"systemctl", "--user", "show", "--property=SystemState"}, environment});
      if (state.output == "SystemState=running\n" || state.output == "SystemState=degraded\n") return {};
      std::this_thread::sleep_for(50ms);
    }
    return "no user service manager could be started here: " + ReadFile(log_);
  }

private:
  pid_t Pid() const {
    pid_t pid = 0;
    std::ifstream(pidFile_) >> pid;
    return pid;
  }

  std::string group_;
  std::string pidFile_;
  std::string log_;
  std::stop_source stop_;
  std::future<ChildResult> running_;
};

TEST_F(ScheduleTest, WhereAUserManagerRunsTheTimerElapsesAndWakesFromTheListAtItsPath) {
  if (auto why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  for (const char* tool : {"nsenter", "unshare"})
    if (RunChildProgram({{tool, "--version"}, {}}).end == ChildResult::End::NotStarted)
      GTEST_SKIP() << tool << " is not installed";
  NetnsLab lab;
  const BroadcastSegment segment = MakeBroadcastSegment(lab);
  std::unique_ptr<UdpReceiver> receiver;
  {
    NetnsScope inside(segment.receiverNs);
    receiver = std::make_unique<UdpReceiver>("0.0.0.0", 80);
  }
  std::vector<std::string> managerEnvironment = Environment();
  // No bus address: the manager makes its own bus.
  std::erase_if(managerEnvironment, [](const std::string& entry) { return entry.starts_with("DBUS_"); });
  PrivateUserManager manager(segment.senderNs, managerEnvironment, root_);
  if (auto why = manager.WaitUntilRunning(Environment()); !why.empty()) GTEST_SKIP() << why;

  // Every two seconds: the first elapse is the test's event.
  const CliRun added = Cli({"schedule", "add", "*:*:0/2", "pc-1"});
  ASSERT_EQ(added.exitStatus, 0) << added.err;
  EXPECT_EQ(added.err, "");
  const std::string id = IdOf(added.out);
  EXPECT_TRUE(fs::is_symlink(UnitFolder() / "timers.target.wants" / ("kelvano-wake-" + id + ".timer")));

  // The service found the list in its folder of blanks, quotes and signs,
  // and pc-1 in it.
  const auto datagram = receiver->Receive(30000);
  ASSERT_TRUE(datagram.has_value()) << "no wake came from the timer";
  EXPECT_EQ(datagram->payload, BuildMagicPacket(kMac));
  EXPECT_EQ(datagram->sourceAddress, kSegmentSenderAddress);

  const CliRun removed = Cli({"schedule", "remove", id});
  EXPECT_EQ(removed.exitStatus, 0) << removed.err;
  EXPECT_EQ(removed.err, "");
  const ChildResult timers =
      RunChildProgram({{"systemctl", "--user", "list-timers", "--all", "--no-legend"}, Environment()});
  EXPECT_TRUE(timers.Succeeded()) << timers.errors;
  EXPECT_EQ(timers.output.find("kelvano-wake-" + id), std::string::npos) << timers.output;
  EXPECT_FALSE(fs::exists(UnitFolder() / ("kelvano-wake-" + id + ".timer")));
}

}  // namespace
