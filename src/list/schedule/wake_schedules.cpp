// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/schedule/wake_schedules.h"

#include "list/schedule/unit_file_words.h"
#include "net/base/child_process.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <random>

namespace {

// systemd's tools answer at once; a reload of a manager with many units
// may take some seconds. Nothing waits longer than this for one of them.
constexpr std::chrono::seconds kToolTimeLimit{30};
// Six characters out of 36 make about 2.2 billion IDs, and stay well within the 32 that
// IsScheduleId allows.
constexpr std::size_t kNewIdLength = 6;
// A new ID is drawn when one is taken already; the limit keeps WriteUnits from trying for ever.
constexpr int kIdAttempts = 64;
// Unit files are a few hundred bytes; a larger one is not ours.
constexpr std::size_t kLargestUnitFile = 1 << 20;

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// The lines are views into `text`, which must outlive them. Text ending in a line break yields one
// more, empty line at the end, and empty text yields one empty line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// "Fri 2026-12-18 06:00:00 UTC" as "2026-12-18T06:00:00Z"; empty for anything else.
std::string UtcStamp(const std::string& shown) {
  // Www YYYY-MM-DD HH:MM:SS UTC
  if (shown.size() != 27 || shown.compare(shown.size() - 4, 4, " UTC") != 0 || shown[3] != ' ' || shown[14] != ' ')
    return {};
  // The date is the ten characters after the weekday, the time the eight after the next blank.
  // Stamps in this form sort by time when compared as text, which TakeNextElapse and ListSchedules
  // rely on.
  return shown.substr(4, 10) + "T" + shown.substr(15, 8) + "Z";
}

// Shared by the runs of systemd's tools here, so each obeys the same time limit and the caller's
// stop request.
ChildRunOptions ToolOptions(const std::stop_token& stop) {
  ChildRunOptions options;
  options.timeLimit = kToolTimeLimit;
  options.keptOutputBytes = 64 * 1024;
  options.stop = stop;
  return options;
}

// ListSchedules takes names apart again by the same prefix and suffix; change them together.
std::string UnitName(const std::string& id, const char* suffix) { return kScheduleUnitPrefix + id + suffix; }

std::string Join(const std::vector<std::string>& parts, const char* between) {
  std::string joined;
  for (const auto& part : parts) joined += (joined.empty() ? "" : between) + part;
  return joined;
}

// --- Files ---------------------------------------------------------------------

// Makes `folder` and any missing folder above it, private to the user as
// new configuration folders are. False with errno set.
bool MakeFolders(const std::string& folder) {
  // The search begins at 1 to pass over the root's slash. "/home/u/.config" is made as "/home",
  // "/home/u" and then, with no slash left, the whole path.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    // EEXIST is no failure at this point, even though something other than a folder may have the
    // name; the check after the loop settles that for the last part.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat status {};
  // stat follows links, so a link to a folder is accepted.
  if (stat(folder.c_str(), &status) != 0) return false;
  if (!S_ISDIR(status.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

// Writes a new file; EEXIST when one is there.
bool WriteNewFile(const std::string& path, const std::string& text) {
  // O_EXCL makes the check and the creation one step: of two writers that choose the same name,
  // one gets EEXIST, which WriteUnits takes as a sign to draw another ID.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Kept before the clean-up, since close and unlink may change errno, which the caller reads.
      // A write that takes nothing sets no errno and is reported as EIO.
      const int error = n < 0 ? errno : EIO;
      close(fd);
      unlink(path.c_str());
      errno = error;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only on closing, so the file does not count as written
  // until this succeeds.
  if (close(fd) != 0) {
    const int error = errno;
    unlink(path.c_str());
    errno = error;
    return false;
  }
  return true;
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer; the check for a
  // regular file then turns such a thing away.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  // The loop may read up to one buffer past the limit. That is how a file that is too large is
  // told from one of exactly the limit, which is still accepted.
  while (text.size() <= kLargestUnitFile) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  if (text.size() > kLargestUnitFile) return std::nullopt;
  return text;
}

// The values of `key` in `section`, in order, as systemd reads a unit
// file: comments skipped, a line ending in a backslash continued.
std::vector<std::string> UnitValues(const std::string& text, std::string_view section, std::string_view key) {
  std::vector<std::string> values;
  std::string current;
  std::string pending;
  for (std::string_view raw : Lines(text)) {
    std::string line = pending + std::string(raw);
    pending.clear();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') continue;
    if (trimmed.back() == '\\') {
      // The backslash becomes a blank and the next line is joined to it, so "ExecStart=a \"
      // followed by "b" is read as one assignment with the words a and b.
      pending = trimmed.substr(0, trimmed.size() - 1) + " ";
      continue;
    }
    if (trimmed.front() == '[' && trimmed.back() == ']') {
      // Holds until the next header, so a section that appears twice in the file contributes both
      // times.
      current = trimmed.substr(1, trimmed.size() - 2);
      continue;
    }
    const auto equals = trimmed.find('=');
    if (current != section || equals == std::string::npos) continue;
    // Only the first "=" divides key from value; later ones, as in "--file=x", stay in the value.
    if (Trimmed(std::string_view(trimmed).substr(0, equals)) != key) continue;
    const std::string value = Trimmed(std::string_view(trimmed).substr(equals + 1));
    // An empty assignment clears the list, as in systemd.
    if (value.empty())
      values.clear();
    else
      values.push_back(value);
  }
  return values;
}

// The parts of a schedule its files say: the calendar, the command.
WakeSchedule ReadSchedule(const std::string& folder, const std::string& id, std::vector<std::string>& whens) {
  // Filled as far as the files allow: if one is missing or cannot be understood, its fields stay
  // empty and the schedule is returned all the same, so it can still be listed and removed.
  WakeSchedule schedule;
  schedule.id = id;
  if (const auto timer = ReadSmallFile(folder + "/" + UnitName(id, ".timer"))) {
    whens = UnitValues(*timer, "Timer", "OnCalendar");
    schedule.when = Join(whens, "; ");
  }
  const auto service = ReadSmallFile(folder + "/" + UnitName(id, ".service"));
  if (!service) return schedule;
  // Of several ExecStart= lines the first is read; the units written here have one.
  const auto lines = UnitValues(*service, "Service", "ExecStart");
  if (lines.empty()) return schedule;
  const auto words = SplitUnitCommandLine(lines.front());
  if (!words || words->empty()) return schedule;
  schedule.program = words->front();
  // Starts behind the program, so a program that is itself called "wake" is not taken for the
  // subcommand.
  std::size_t k = 1;
  while (k < words->size() && (*words)[k] != "wake") ++k;
  bool optionsEnded = false;
  // The first step passes "wake" itself. Where there was none, k is already at the end and no
  // names are read.
  for (++k; k < words->size(); ++k) {
    const std::string& word = (*words)[k];
    // After "--" everything is a name, even "-pc". Before it, an empty word or a lone "-" is a
    // name too; an option not known below is passed over.
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      schedule.names.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if ((word == "--file" || word == "-f") && k + 1 < words->size()) {
      // Takes the next word as the value and steps over it, so the path does not end up among the
      // names.
      schedule.list = (*words)[++k];
    } else if (word.starts_with("--file=")) {
      schedule.list = word.substr(7);
    }
  }
  return schedule;
}

// --- systemd's tools ---------------------------------------------------------------

ChildProgram CalendarProgram(const std::vector<std::string>& whens) {
  // The "--" keeps an expression that begins with a dash from being read as an option. All
  // expressions of a schedule go to one run, which answers with a block for each.
  ChildProgram program{{"systemd-analyze", "calendar", "--"}, {}};
  program.arguments.insert(program.arguments.end(), whens.begin(), whens.end());
  return program;
}

ChildProgram Systemctl(std::vector<std::string> words) {
  words.insert(words.begin(), {"systemctl", "--user"});
  return {std::move(words), {}};
}

// Joined by blanks without any quoting: text for a person to read, not for a shell.
std::string Shown(const ChildProgram& program) { return Join(program.arguments, " "); }

// systemd's reason for refusing `when`: its line that quotes '<when>' and
// says why, whole even where `when` holds a line break; without it, the
// first line it wrote.
std::string CalendarRefusal(const ChildResult& result, const std::string& when) {
  const std::string quoted = "'" + when + "'";
  const auto at = result.errors.find(quoted);
  if (at == std::string::npos) return result.FirstErrorLine();
  // The line's end is looked for behind the quoted expression, so a line break within `when` does
  // not cut the reason short. With no line end left, everything is taken.
  const auto end = result.errors.find('\n', at + quoted.size());
  std::string reason = result.errors.substr(0, end);
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
  return reason;
}

// `absence` says why no manager could be reached, and stays empty when one runs.
struct ManagerCheck {
  bool runs = false;
  std::string absence;
};

// A user service manager runs when systemctl reaches it and can read one
// of its properties. (is-system-running would say "offline" for any
// manager on a machine that did not boot with systemd.)
ManagerCheck CheckManager(const std::stop_token& stop) {
  const ChildResult result = RunChildProgram(Systemctl({"show", "--property=Version"}), ToolOptions(stop));
  ManagerCheck check;
  check.runs = result.Succeeded();
  if (result.end == ChildResult::End::NotStarted)
    check.absence = "systemctl: " + std::string(std::strerror(result.startError));
  else if (!check.runs)
    check.absence = result.FirstErrorLine();
  return check;
}

// Runs systemctl --user `words`; on failure fills `outcome` and returns false.
bool RunSystemctl(const std::vector<std::string>& words, const std::stop_token& stop, ScheduleOutcome& outcome) {
  const ChildProgram program = Systemctl(words);
  const ChildResult result = RunChildProgram(program, ToolOptions(stop));
  if (result.Succeeded()) return true;
  // A run ended by the caller's stop request is told apart from a manager that refused.
  outcome.kind = result.end == ChildResult::End::Stopped ? ScheduleOutcome::Kind::Stopped
                                                          : ScheduleOutcome::Kind::ManagerFailed;
  outcome.command = Shown(program);
  outcome.detail = result.FirstErrorLine();
  // A tool that never started, or ran out of time, may have written no error line; the system's
  // own text for the cause takes its place.
  if (result.end == ChildResult::End::NotStarted) outcome.detail = std::strerror(result.startError);
  if (result.end == ChildResult::End::TimedOut) outcome.detail = std::strerror(ETIMEDOUT);
  return false;
}

// The characters are those IsScheduleId accepts; others would make ListSchedules pass over the new
// schedule.
std::string NewId() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  // Both bounds are included, and sizeof counts the closing zero: 37 - 2 = 35 is the index of the
  // last character, "9".
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string id;
  for (std::size_t k = 0; k < kNewIdLength; ++k) id += kAlphabet[pick(random)];
  return id;
}

// Starts from a fresh outcome, so assigning the result replaces every field, not just the three
// set here.
ScheduleOutcome Failed(ScheduleOutcome::Kind kind, const std::string& path, int error) {
  ScheduleOutcome outcome;
  outcome.kind = kind;
  outcome.path = path;
  outcome.systemError = error;
  return outcome;
}

// Writes the two files under a new ID; fills `outcome.schedule.id`.
bool WriteUnits(const std::string& folder, const std::string& when, const std::vector<std::string>& command,
                ScheduleOutcome& outcome) {
  if (!MakeFolders(folder)) {
    outcome = Failed(ScheduleOutcome::Kind::FileFailed, folder, errno);
    return false;
  }
  for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
    const std::string id = NewId();
    const std::string service = folder + "/" + UnitName(id, ".service");
    const std::string timer = folder + "/" + UnitName(id, ".timer");
    // The service comes first, and creating it claims the ID. The timer follows once there is a
    // service for it to name.
    if (!WriteNewFile(service, ServiceUnitText(id, command))) {
      if (errno == EEXIST) continue;
      outcome = Failed(ScheduleOutcome::Kind::FileFailed, service, errno);
      return false;
    }
    if (!WriteNewFile(timer, TimerUnitText(id, when))) {
      const int error = errno;
      // Takes back this attempt's service, so no half of a pair is left under an ID that was given
      // up. errno is saved above because unlink may change it.
      unlink(service.c_str());
      if (error == EEXIST) continue;
      outcome = Failed(ScheduleOutcome::Kind::FileFailed, timer, error);
      return false;
    }
    outcome.schedule.id = id;
    return true;
  }
  // Every attempt met an ID in use; no single file is to blame, so the folder is named.
  outcome = Failed(ScheduleOutcome::Kind::FileFailed, folder, EEXIST);
  return false;
}

// Removes the unit files of `id` and the link that enabling made; the
// first failure is kept in `outcome`.
bool RemoveUnits(const std::string& folder, const std::string& id, ScheduleOutcome& outcome) {
  const std::string wanted = folder + "/timers.target.wants/" + UnitName(id, ".timer");
  struct stat status {};
  // lstat looks at the link itself, so it is found even when its target is gone. Without a running
  // manager no "disable" has removed it. Anything there that is not a link is left alone.
  if (lstat(wanted.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) unlink(wanted.c_str());
  bool removed = true;
  for (const char* suffix : {".timer", ".service"}) {
    const std::string path = folder + "/" + UnitName(id, suffix);
    // A file already gone counts as removed. A failure on the timer does not keep the service from
    // being tried, and `removed` makes sure that the first failure is the one reported.
    if (unlink(path.c_str()) != 0 && errno != ENOENT && removed) {
      outcome = Failed(ScheduleOutcome::Kind::FileFailed, path, errno);
      removed = false;
    }
  }
  return removed;
}

// One of the two files is enough, so a schedule that has lost its other half can still be removed.
// lstat also counts a link whose target is missing.
bool UnitExists(const std::string& folder, const std::string& id) {
  struct stat status {};
  return lstat((folder + "/" + UnitName(id, ".timer")).c_str(), &status) == 0 ||
         lstat((folder + "/" + UnitName(id, ".service")).c_str(), &status) == 0;
}

// The soonest of the readings' next elapses.
void TakeNextElapse(const std::vector<CalendarReading>& readings, WakeSchedule& schedule) {
  for (const auto& reading : readings) {
    if (!reading.valid) continue;
    // The first valid reading is taken even without a UTC stamp, so there is something to show; a
    // later one that has a stamp replaces it.
    const bool first = schedule.next.empty();
    // Compared as text: "2026-12-18T06:00:00Z" comes before "2026-12-19T05:00:00Z". A reading
    // without a stamp never displaces one that has it.
    const bool sooner = !reading.nextUtc.empty() && (schedule.nextUtc.empty() || reading.nextUtc < schedule.nextUtc);
    if (first || sooner) {
      schedule.next = reading.next;
      schedule.nextUtc = reading.nextUtc;
    }
  }
}

}  // namespace

// Reads the "key: value" lines of systemd-analyze calendar, one reading for each expression. Keys
// it does not know are passed over.
std::vector<CalendarReading> ParseCalendarOutput(std::string_view output) {
  std::vector<CalendarReading> readings;
  for (std::string_view line : Lines(output)) {
    const std::string trimmed = Trimmed(line);
    // The blank after the colon is part of the search; the colons within a time such as 06:00:00
    // have none.
    const auto colon = trimmed.find(": ");
    if (colon == std::string::npos) continue;
    const std::string key = trimmed.substr(0, colon);
    const std::string value = Trimmed(std::string_view(trimmed).substr(colon + 2));
    // A block starts with the original form, which is left out where it
    // is the normal form already.
    const bool opens = key == "Original form" ||
                       (key == "Normalized form" && (readings.empty() || !readings.back().normalized.empty()));
    // With "Original form" present, the "Normalized form" after it finds a reading still without
    // one and joins it. If the last reading has its normal form already, the line opens the next
    // block.
    if (opens) readings.emplace_back().valid = true;
    // Whatever comes before the first block belongs to no reading.
    if (readings.empty()) continue;
    if (key == "Normalized form") {
      readings.back().normalized = value;
    } else if (key == "Next elapse") {
      readings.back().next = value;
      // Gives a stamp only where the local zone is UTC. For other zones it is empty until the "(in
      // UTC)" line, which follows, fills it.
      readings.back().nextUtc = UtcStamp(value);
    } else if (key == "(in UTC)") {
      readings.back().nextUtc = UtcStamp(value);
    }
  }
  return readings;
}

// Bit 0 is Monday and bit 6 Sunday; higher bits are dropped. 0x1f at 6:30 gives "Mon..Fri 06:30",
// 0x23 at 6:30 gives "Mon,Tue,Sat 06:30".
std::string WeekdayCalendar(unsigned days, int hour, int minute) {
  static constexpr const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  constexpr unsigned kEveryDay = 0x7f;
  days &= kEveryDay;
  std::string when;
  // No day chosen means every day, the same as all seven.
  if (days == 0 || days == kEveryDay) {
    when = "*-*-*";
  } else {
    for (int day = 0; day < 7;) {
      if (!(days & (1u << day))) {
        ++day;
        continue;
      }
      int last = day;
      while (last + 1 < 7 && (days & (1u << (last + 1)))) ++last;
      if (!when.empty()) when += ',';
      // Three or more days in a row become a range, two are listed singly. A run does not pass
      // from Sunday to Monday: 0x41 gives "Mon,Sun".
      if (last - day >= 2) {
        when += std::string(kDays[day]) + ".." + kDays[last];
      } else {
        when += kDays[day];
        if (last > day) when += std::string(",") + kDays[last];
      }
      day = last + 1;
    }
  }
  char time[8];
  // The remainders bring the numbers into the range of a clock (24:00 becomes 00:00) and keep the
  // text within the buffer.
  std::snprintf(time, sizeof time, "%02d:%02d", hour % 24, minute % 60);
  return when + " " + time;
}

// An ID becomes part of file names and unit names. Without "/" or "." among its characters it
// cannot lead out of the unit folder or change a suffix.
bool IsScheduleId(std::string_view id) {
  return !id.empty() && id.size() <= 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// Empty when no absolute home folder can be found; callers must check that before they build paths
// from it.
std::string UserUnitFolder() {
  // XDG: a relative XDG_CONFIG_HOME is invalid and ignored.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
    return std::string(config) + "/systemd/user";
  std::string home;
  if (const char* variable = std::getenv("HOME"); variable && variable[0] == '/') {
    home = variable;
  } else {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // getpwuid_r also returns 0 when the user has no entry; then `found` is null.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
      home = found->pw_dir;
  }
  if (home.empty()) return {};
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // A home of "/" is dropped, so the path does not begin with two slashes.
  return (home == "/" ? "" : home) + "/.config/systemd/user";
}

std::string EnableCommand(const std::string& id) {
  // The reload comes first, as the manager has to read the new files before it can start the
  // timer.
  return "systemctl --user daemon-reload && systemctl --user enable --now " + UnitName(id, ".timer");
}

namespace {

// What both units of a schedule begin with.
std::string UnitHead(const std::string& id) {
  return "# Written by kelvano-cli schedule add; kelvano-cli schedule remove " + id +
         " removes it.\n"
         "[Unit]\n"
         "Description=Kelvano: wake on schedule " +
         id + "\n\n";
}

}  // namespace

// `when` goes into the file as it is, so it must not hold a line break; AddSchedule passes
// systemd's normal form. WantedBy is what makes enabling put a link into timers.target.wants, the
// one RemoveUnits looks for.
std::string TimerUnitText(const std::string& id, const std::string& when) {
  // Exact to the second: a wake is asked for at a time, not within the
  // minute systemd would otherwise allow itself. Persistent: a time missed
  // while the machine slept or was off is caught up when it is back.
  return UnitHead(id) +
         "[Timer]\n"
         "OnCalendar=" +
         when +
         "\n"
         "AccuracySec=1s\n"
         "Persistent=true\n"
         "Unit=" +
         UnitName(id, ".service") +
         "\n\n"
         "[Install]\n"
         "WantedBy=timers.target\n";
}

// There is no [Install] section: the service is not enabled itself, the timer starts it through
// its Unit= line.
std::string ServiceUnitText(const std::string& id, const std::vector<std::string>& command) {
  return UnitHead(id) +
         "[Service]\n"
         "Type=oneshot\n"
         "ExecStart=" +
         UnitCommandLine(command) + "\n";
}

// ReadSchedule takes this same form apart again, so the two must change together. With a list:
// program wake --file /my/list -- pc1 pc2.
std::vector<std::string> WakeCommand(const std::string& program, const std::string& list,
                                     const std::vector<std::string>& names) {
  std::vector<std::string> words{program, "wake"};
  if (!list.empty()) words.insert(words.end(), {"--file", list});
  // Written even when no name begins with a dash, so that one which does is still read as a name.
  words.push_back("--");
  words.insert(words.end(), names.begin(), names.end());
  return words;
}

// Has systemd check the calendar before anything is written, then writes the files, then has the
// manager load and start the timer. A refused expression therefore leaves nothing on disk.
ScheduleOutcome AddSchedule(const ScheduleRequest& request, std::stop_token stop) {
  ScheduleOutcome outcome;
  const ChildResult checked = RunChildProgram(CalendarProgram({request.when}), ToolOptions(stop));
  // How the run ended is looked at before its output, so a tool that is missing or stuck is not
  // reported as a bad calendar.
  if (checked.end == ChildResult::End::Stopped) return Failed(ScheduleOutcome::Kind::Stopped, {}, 0);
  if (checked.end == ChildResult::End::NotStarted)
    return Failed(ScheduleOutcome::Kind::NoCalendarTool, "systemd-analyze", checked.startError);
  if (checked.end == ChildResult::End::TimedOut)
    return Failed(ScheduleOutcome::Kind::NoCalendarTool, "systemd-analyze", ETIMEDOUT);
  const std::vector<CalendarReading> readings = ParseCalendarOutput(checked.output);
  // Exactly one reading must come back, since a single normal form goes into the timer.
  if (!checked.Succeeded() || readings.size() != 1 || readings.front().normalized.empty()) {
    outcome.kind = ScheduleOutcome::Kind::BadCalendar;
    outcome.detail = CalendarRefusal(checked, request.when);
    return outcome;
  }
  const CalendarReading& reading = readings.front();

  const std::string folder = UserUnitFolder();
  if (folder.empty()) return Failed(ScheduleOutcome::Kind::NoUnitFolder, {}, 0);
  // The timer holds systemd's own reading of the expression: it is what
  // the user was shown, and it cannot hold a line break.
  const auto command = WakeCommand(request.program, request.list, request.names);
  if (!WriteUnits(folder, reading.normalized, command, outcome)) return outcome;
  WakeSchedule& schedule = outcome.schedule;
  schedule.when = reading.normalized;
  schedule.next = reading.next;
  schedule.nextUtc = reading.nextUtc;
  schedule.names = request.names;
  schedule.list = request.list;
  schedule.program = request.program;

  const ManagerCheck manager = CheckManager(stop);
  outcome.managerRuns = manager.runs;
  outcome.managerAbsence = manager.absence;
  // Without a manager the files stay in place, and the outcome tells the caller that nothing has
  // started the timer yet.
  if (!manager.runs) return outcome;
  if (RunSystemctl({"daemon-reload"}, stop, outcome) &&
      RunSystemctl({"enable", "--now", UnitName(schedule.id, ".timer")}, stop, outcome))
    return outcome;
  // Not started: nothing of it stays behind.
  ScheduleOutcome cleanup;
  // Works on an outcome of its own, so the failure that led here is the one returned.
  RemoveUnits(folder, schedule.id, cleanup);
  // An empty stop token, as the caller's may be what ended the enabling; with that one the
  // clean-up would be stopped too.
  RunSystemctl({"daemon-reload"}, {}, cleanup);
  return outcome;
}

ScheduleOutcome RemoveSchedule(const std::string& id, std::stop_token stop) {
  ScheduleOutcome outcome;
  const std::string folder = UserUnitFolder();
  // The form of the ID is checked first, before it becomes part of a path in UnitExists.
  if (!IsScheduleId(id) || folder.empty() || !UnitExists(folder, id)) {
    outcome.kind = ScheduleOutcome::Kind::NoSuchSchedule;
    outcome.schedule.id = id;
    return outcome;
  }
  std::vector<std::string> whens;
  // Read while the files still exist, so the outcome can say what was removed.
  outcome.schedule = ReadSchedule(folder, id, whens);
  const ManagerCheck manager = CheckManager(stop);
  outcome.managerRuns = manager.runs;
  outcome.managerAbsence = manager.absence;
  // The timer is stopped while its files are still there. If that fails they are kept, and the
  // removal can be tried again.
  if (manager.runs && !RunSystemctl({"disable", "--now", UnitName(id, ".timer")}, stop, outcome)) return outcome;
  if (!RemoveUnits(folder, id, outcome)) return outcome;
  // Makes the manager forget the units whose files are gone.
  if (manager.runs) RunSystemctl({"daemon-reload"}, stop, outcome);
  return outcome;
}

ScheduleListing ListSchedules(std::stop_token stop) {
  ScheduleListing listing;
  const std::string folder = UserUnitFolder();
  if (folder.empty()) return listing;
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    // A missing folder just means that no schedule was ever added; other errors are reported.
    if (errno != ENOENT) {
      listing.path = folder;
      listing.systemError = errno;
    }
    return listing;
  }
  std::vector<std::string> ids;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    const std::string_view prefix = kScheduleUnitPrefix, suffix = ".timer";
    // The length check asks for at least one character between prefix and suffix, and keeps the
    // two from overlapping in a short name.
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size()) continue;
    const std::string_view id = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (IsScheduleId(id)) ids.emplace_back(id);
  }
  closedir(dir);

  std::vector<std::vector<std::string>> whens(ids.size());
  std::vector<ChildProgram> programs;
  // Ties each program to its schedule, as one without a calendar runs none: if schedule 0 has no
  // calendar, programs 0 and 1 belong to schedules 1 and 2.
  std::vector<std::size_t> checked;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    listing.schedules.push_back(ReadSchedule(folder, ids[k], whens[k]));
    if (whens[k].empty()) continue;
    programs.push_back(CalendarProgram(whens[k]));
    checked.push_back(k);
  }
  // Every schedule's next time at once.
  const std::vector<ChildResult> results = RunChildPrograms(programs, ToolOptions(stop));
  for (std::size_t k = 0; k < checked.size(); ++k)
    TakeNextElapse(ParseCalendarOutput(results[k].output), listing.schedules[checked[k]]);
  std::stable_sort(listing.schedules.begin(), listing.schedules.end(), [](const WakeSchedule& a, const WakeSchedule& b) {
    // Schedules with a known next time come first, the soonest at the top. The ID settles ties, so
    // the order does not depend on how the folder happens to be read.
    if (a.nextUtc.empty() != b.nextUtc.empty()) return !a.nextUtc.empty();
    if (a.nextUtc != b.nextUtc) return a.nextUtc < b.nextUtc;
    return a.id < b.id;
  });
  return listing;
}
