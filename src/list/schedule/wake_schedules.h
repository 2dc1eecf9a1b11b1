// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Wakes on a schedule, kept by the user's systemd: each schedule is a
// timer and a service in the user's unit folder ($XDG_CONFIG_HOME/
// systemd/user, by default ~/.config/systemd/user), named
// kelvano-wake-ID.timer and kelvano-wake-ID.service. The timer elapses at
// a calendar expression (systemd.time(7)); the service runs kelvano-cli by
// its absolute path: `kelvano-cli wake --file LIST -- NAME...`. The unit
// files are the only record: listing reads them back.
//
// systemd's own tools do the checking and the starting: systemd-analyze
// says whether a calendar expression is good, how it reads it and when it
// next elapses; systemctl --user loads, enables and starts the timer where
// a user service manager runs. Where none runs (a container, a root shell
// without a session) the files are written all the same, and the caller
// tells the user the command that starts them (EnableCommand).
//
// kelvano-cli and the window share this: the checks of the names are the
// caller's (the window schedules entries it has). Every call runs other
// programs and waits for them (bounded, see the .cpp), so the window runs
// them on a worker; `stop` ends the programs still running at once.

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kScheduleUnitPrefix[] = "kelvano-wake-";

struct WakeSchedule {
  std::string id;
  std::string when;     // as the timer holds it (its normal form, when written here)
  std::string next;     // when it next elapses, as systemd-analyze says it ("Fri 2026-12-18 07:00:00 CET", "never")
  std::string nextUtc;  // the same in UTC, "2026-12-18T06:00:00Z"; empty for never or when unknown
  std::vector<std::string> names;
  std::string list;     // the list file's absolute path; empty when the service names none
  std::string program;  // what the service runs
};

// systemd-analyze's reading of one calendar expression.
struct CalendarReading {
  bool valid = false;
  std::string normalized;
  std::string next;
  std::string nextUtc;
  std::string reason;  // not valid: systemd's reason, the line that quotes the expression
};

// Reads the blocks `systemd-analyze calendar` prints, one per expression.
std::vector<CalendarReading> ParseCalendarOutput(std::string_view output);

// A calendar expression for a time on some days of the week: bit 0 of
// `days` Monday ... bit 6 Sunday; none or all is every day. Runs of three
// days or more are written as ranges: "Mon..Fri 07:00", "Mon,Wed,Sat..Sun
// 18:30", "*-*-* 06:00".
std::string WeekdayCalendar(unsigned days, int hour, int minute);

// An ID is 1 to 32 lower-case ASCII letters and digits: safe in a unit
// name and in a path. New ones are 6 characters, drawn at random.
bool IsScheduleId(std::string_view id);

// The user's unit folder; empty when neither XDG_CONFIG_HOME (absolute)
// nor HOME nor the password database gives one.
std::string UserUnitFolder();

// The command to run where no user service manager ran: it loads the
// files and starts the timer.
std::string EnableCommand(const std::string& id);

// The contents of the unit files, as AddSchedule writes them.
std::string TimerUnitText(const std::string& id, const std::string& when);
std::string ServiceUnitText(const std::string& id, const std::vector<std::string>& command);

// The command a schedule's service runs: `program wake [--file LIST] -- NAME...`.
std::vector<std::string> WakeCommand(const std::string& program, const std::string& list,
                                     const std::vector<std::string>& names);

struct ScheduleRequest {
  std::string when;                // a calendar expression, as the user wrote it
  std::vector<std::string> names;  // the NAMEs to wake, as kelvano-cli wake takes them
  std::string list;                // the list file's absolute path; empty for none
  std::string program;             // kelvano-cli's absolute path
};

struct ScheduleOutcome {
  enum class Kind {
    Done,
    BadCalendar,      // detail: systemd's reason
    NoCalendarTool,   // systemd-analyze could not be run; systemError
    NoUnitFolder,     // no home to put the unit folder in
    FileFailed,       // path, systemError: a unit file or the folder could not be written or removed
    ManagerFailed,    // detail: systemctl's first error line; command: what was run
    NoSuchSchedule,   // remove: no unit file with that ID
    Stopped,          // stop was requested
  };
  Kind kind = Kind::Done;
  std::string detail;
  std::string path;
  std::string command;
  int systemError = 0;
  // add: the schedule written; remove: the one removed (as far as it could be read)
  WakeSchedule schedule;
  // Whether a user service manager ran and took the change; when it did
  // not, the files are written (or removed) and nothing more happened.
  bool managerRuns = false;
  std::string managerAbsence;  // why none is thought to run: systemctl's words, where it said any
};

struct ScheduleListing {
  std::vector<WakeSchedule> schedules;  // the soonest next elapse first, never and unknown last
  // Reading the folder failed (a folder that is not there is no failure).
  std::string path;
  int systemError = 0;
};

ScheduleOutcome AddSchedule(const ScheduleRequest& request, std::stop_token stop = {});
ScheduleOutcome RemoveSchedule(const std::string& id, std::stop_token stop = {});
ScheduleListing ListSchedules(std::stop_token stop = {});
