// SPDX-License-Identifier: GPL-3.0-or-later
// `schedule`: wakes at set times, kept by the user's systemd timers
// (list/schedule/wake_schedules.h): add, list, remove.
#include "cli/cli_commands.h"

#include "cli/commands/name_matching.h"
#include "cli/output/json_text.h"
#include "cli/output/terminal_output.h"
#include "cli/output/utf8_text.h"
#include "cli/texts/message_texts.h"
#include "list/file/list_file.h"
#include "list/schedule/wake_schedules.h"
#include "net/wake/magic_packet.h"
#include "net/wake/mac_address.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <ostream>

namespace {

// This program's own path, which the service runs: the same kelvano-cli
// that wrote it, whatever PATH says when the timer elapses.
std::string OwnPath() {
  char path[PATH_MAX];
  // readlink adds no terminating NUL, so the string is built from the returned length. On failure
  // n is -1 and the path comes back empty.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string joined;
  // The separator goes in only once `joined` holds text: "a" and "b" give "a, b".
  for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

// ID, WHEN, next time, names, list: one line, tab-separated.
std::string ScheduleLine(const WakeSchedule& schedule) {
  // Names and the list path are bytes from the command line or the file system and need not be
  // UTF-8, hence ValidUtf8 before CellText.
  return CellText(schedule.id) + '\t' + CellText(schedule.when) + '\t' + CellText(schedule.next) + '\t' +
         CellText(ValidUtf8(JoinedNames(schedule.names))) + '\t' + CellText(ValidUtf8(schedule.list)) + '\n';
}

// An empty text means there is no value, which JSON shows as null.
JsonValue StringOrNull(const std::string& text) {
  return text.empty() ? JsonValue::Null() : JsonValue::String(ValidUtf8(text));
}

std::string SchedulesJson(const std::vector<WakeSchedule>& schedules) {
  std::vector<JsonObject> objects;
  for (const auto& schedule : schedules) {
    // Built as raw JSON text and wrapped in a JsonValue below. It starts as "[", so a size above 1
    // means a name is already in and a comma is due: pc1 and pc2 give ["pc1", "pc2"].
    std::string names = "[";
    for (const auto& name : schedule.names)
      names += (names.size() > 1 ? ", " : "") + JsonValue::String(ValidUtf8(name)).text;
    names += "]";
    objects.push_back({
        {"id", JsonValue::String(schedule.id)},
        {"when", StringOrNull(schedule.when)},
        {"next", StringOrNull(schedule.next)},
        {"nextUtc", StringOrNull(schedule.nextUtc)},
        {"names", JsonValue{names}},
        {"list", StringOrNull(schedule.list)},
        {"program", StringOrNull(schedule.program)},
    });
  }
  return JsonArray(objects);
}

// What went wrong, in the message language; the exit status it calls for.
int ReportFailure(const ScheduleOutcome& outcome, bool adding, std::ostream& err) {
  using Kind = ScheduleOutcome::Kind;
  // kExitUsage is for what the user typed, a calendar text or an ID; failures of the system give
  // kExitSomeFailed. `adding` only chooses between the messages for adding and removing.
  switch (outcome.kind) {
    case Kind::Done:
      return kExitSuccess;
    case Kind::BadCalendar:
      cli::Complain(err, Text(Msg::BadCalendar, {outcome.detail}));
      return kExitUsage;
    case Kind::NoCalendarTool:
      cli::Complain(err, Text(Msg::CannotCheckCalendar, {ReasonOfErrno(outcome.systemError).message}));
      return kExitSomeFailed;
    case Kind::NoUnitFolder:
      cli::Complain(err, Text(Msg::NoHomeFolder));
      return kExitSomeFailed;
    case Kind::FileFailed:
      cli::Complain(err, Text(adding ? Msg::CannotWriteFile : Msg::CannotRemoveFile,
                              {ValidUtf8(outcome.path), ReasonOfErrno(outcome.systemError).message}));
      return kExitSomeFailed;
    case Kind::ManagerFailed:
      cli::Complain(err, Text(adding ? Msg::ScheduleNotStarted : Msg::ScheduleNotStopped,
                              {outcome.command, outcome.detail}));
      return kExitSomeFailed;
    case Kind::NoSuchSchedule:
      cli::Complain(err, Text(Msg::NoSuchSchedule, {outcome.schedule.id}));
      return kExitUsage;
    // Ends without a message, unlike the other failures.
    case Kind::Stopped:
      return kExitSomeFailed;
  }
  // Reached only if `kind` holds none of the values above.
  return kExitSomeFailed;
}

// The NAMEs as wake would take them: each one a computer of the list with
// a MAC address that gives a packet, or a MAC address. Complains about
// every one that is not; true when all are. `fromList`: some NAME is an
// entry of the list, so the scheduled wake needs it.
bool NamesWake(const std::vector<ListedComputer>& list, const std::vector<std::string>& names, bool& fromList,
               std::ostream& err) {
  // Kept as a flag instead of returning at the first bad NAME, so that one run reports them all.
  bool good = true;
  fromList = false;
  // With NameUse::Wake the kinds are Entry, Mac and Unknown, never Host. A computer named twice is
  // checked once.
  for (const auto& target : MatchNames(list, names, NameUse::Wake)) {
    std::optional<Reason> failure;
    std::string about = target.name;
    if (target.kind == NamedTarget::Kind::Unknown) {
      cli::Complain(err, Text(Msg::UnknownName, {target.name}));
      good = false;
      continue;
    }
    if (target.kind == NamedTarget::Kind::Entry) {
      fromList = true;
      const ListedComputer& entry = list[target.position];
      // The message names the computer by its host, since the NAME may have been its description
      // or its MAC.
      about = entry.host;
      if (entry.noMac) failure = NoMacReason();
      // Tested after noMac, so a fault in the MAC text decides the message if both are set.
      if (entry.macFault) failure = MacTextReason(entry.mac, entry.macFault->kind, entry.macFault->quote);
    } else {
      const std::optional<MacBytes> mac = ParseMacAddress(target.name);
      // The packet is thrown away; only its fault matters. A MAC that ParseMacAddress reads is
      // first written with dashes, so 8:0:20:1:2:3 is checked in the usual form. A NAME may be of
      // kind Mac by LooksLikeMacText alone; it is then checked as typed.
      const MagicPacketResult built = MakeMagicPacket(mac ? FormatMacDashes(*mac) : target.name);
      if (built.fault) failure = MacTextReason(target.name, built.fault->kind, ValidUtf8(built.fault->quote));
    }
    if (failure) {
      cli::Complain(err, about, failure->message);
      good = false;
    }
  }
  return good;
}

int AddSchedule(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
                std::ostream& err) {
  // names[0] is the action, names[1] the time and the rest are the computers, so at least two
  // words must be there.
  const std::string& when = options.names[1];
  const std::vector<std::string> names(options.names.begin() + 2, options.names.end());
  bool fromList = false;
  // Checked before the request is built: one bad NAME means no schedule at all, not one for the
  // remaining names.
  if (!NamesWake(list, names, fromList, err)) return kExitUsage;

  ScheduleRequest request;
  request.when = when;
  request.names = names;
  request.program = OwnPath();
  // With MAC addresses only and no list file given, request.list stays empty and the wake does not
  // depend on a list. A file given on the command line is kept even then.
  if (fromList || options.file) {
    // The timer elapses in another working folder: the list by its full path.
    std::error_code ignored;
    // lexically_normal works on the text alone: run in /home/u/a, "../pcs" becomes /home/u/pcs.
    request.list = std::filesystem::absolute(options.file.value_or(kListFileName), ignored).lexically_normal().string();
  }
  const ScheduleOutcome outcome = ::AddSchedule(request);
  if (outcome.kind != ScheduleOutcome::Kind::Done) return ReportFailure(outcome, true, err);
  out << ScheduleLine(outcome.schedule);
  // Not a failure: the schedule has been made, so its line is on `out` and the status is success.
  // The message on `err` gives the command that enables it.
  if (!outcome.managerRuns) cli::Complain(err, Text(Msg::NoUserManager, {EnableCommand(outcome.schedule.id)}));
  return kExitSuccess;
}

int ListSchedules(const CliOptions& options, std::ostream& out, std::ostream& err) {
  // Without the leading :: the name would find this very function, which takes other arguments.
  const ScheduleListing listing = ::ListSchedules();
  // Zero means the folder could be read. Having no schedules is then no error: the text form
  // prints nothing and the status is success.
  if (listing.systemError != 0) {
    cli::Complain(err, Text(Msg::CannotReadFolder, {ValidUtf8(listing.path), ReasonOfErrno(listing.systemError).message}));
    return kExitSomeFailed;
  }
  if (options.json) {
    out << SchedulesJson(listing.schedules);
  } else {
    for (const auto& schedule : listing.schedules) out << ScheduleLine(schedule);
  }
  return kExitSuccess;
}

int RemoveSchedule(const CliOptions& options, std::ostream& out, std::ostream& err) {
  // names[1] is the schedule's ID, so the action word must be followed by one.
  const ScheduleOutcome outcome = ::RemoveSchedule(options.names[1]);
  if (outcome.kind != ScheduleOutcome::Kind::Done) return ReportFailure(outcome, false, err);
  // Prints the schedule as the outcome describes it, so the user sees what was removed.
  out << ScheduleLine(outcome.schedule);
  return kExitSuccess;
}

}  // namespace

int RunSchedule(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
                std::ostream& err) {
  // Needs at least one name, the action word. Whatever is neither "add" nor "list" goes to
  // RemoveSchedule, so a new action needs its own test before that return. Only "add" uses `list`.
  const std::string& action = options.names.front();
  if (action == "add") return AddSchedule(options, list, out, err);
  if (action == "list") return ListSchedules(options, out, err);
  return RemoveSchedule(options, out, err);
}
