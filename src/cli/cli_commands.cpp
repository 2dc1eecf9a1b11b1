// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_commands.h"

#include "cli/command_line.h"
#include "cli/commands/name_matching.h"
#include "cli/help_text.h"
#include "cli/option_table.h"
#include "cli/output/report_format.h"
#include "cli/output/terminal_output.h"
#include "cli/texts/message_language.h"
#include "cli/texts/message_texts.h"
#include "list/file/list_file.h"
#include "list/texts/language_table.h"
#include "net/base/program_version.h"
#include "net/names/host_to_address.h"
#include "net/wake/mac_address.h"

#include <unistd.h>

#include <algorithm>
#include <ostream>

namespace {

constexpr const char* kProgramName = "kelvano-cli";

// Whether a command needs the list file, or reads it only when it is there.
// No list is a failure wherever the list is what the command works on: a
// cron job run in the wrong folder must not report "all up" about nothing.
// What the command line names itself (a host name or address for status, a
// MAC address for wake) needs no list; a list named with --file must be
// there.
bool ListIsOptional(const CliOptions& options) {
  if (options.command == CliCommand::Discover) return options.add || !options.file;
  if (options.file || options.names.empty()) return false;
  // Any host name, as ping and fping take it; a NAME that can only be a
  // description or a MAC address means an entry of the list.
  if (options.command == CliCommand::Status)
    return std::all_of(options.names.begin(), options.names.end(), [](const std::string& name) {
      return AnsweredWithoutResolver(name) || (IsHostName(name) && !LooksLikeMacText(name));
    });
  auto macs = [](auto first, auto last) {
    return std::all_of(first, last, [](const std::string& name) {
      return LooksLikeMacText(name) || ParseMacAddress(name).has_value();
    });
  };
  if (options.command == CliCommand::Wake) return macs(options.names.begin(), options.names.end());
  // schedule add WHEN NAME...
  if (options.command == CliCommand::Schedule) return macs(options.names.begin() + 2, options.names.end());
  return false;
}

// The list from --file or kListFileName in the working folder, as the
// window reads it. False after saying why there is none.
bool LoadList(const CliOptions& options, std::vector<ListedComputer>& list, std::ostream& err) {
  try {
    list = ReadListForCli(options.file.value_or(kListFileName));
  } catch (const CliError& error) {
    if (error.Code() == "no-list-file" && ListIsOptional(options)) return true;
    cli::ReportError(err, error);
    return false;
  }
  return true;
}

// Why standard output failed, with the system's reason in words.
std::string OutputFailure(const std::ostream& stream) {
  const auto* descriptor = dynamic_cast<const DescriptorBuffer*>(stream.rdbuf());
  if (descriptor && descriptor->Error() != 0) return ReasonOfErrno(descriptor->Error()).message;
  return WriteFailure(stream);
}

}  // namespace

namespace cli {

namespace {

// One write per message, so that a message arrives whole beside another
// program's output on the same terminal.
void Say(std::ostream& err, const std::string& shown) { err << kProgramName + (": " + shown) + '\n'; }

}  // namespace

void Complain(std::ostream& err, const std::string& text) { Say(err, MessageText(text)); }

void Complain(std::ostream& err, std::string_view about, const std::string& text) {
  Say(err, MessageText(about) + ": " + MessageText(text));
}

void ReportError(std::ostream& err, const KelvanoError& error, ReasonUse use) {
  Complain(err, ReasonOf(error, use).message);
}

void ReportError(std::ostream& err, std::string_view about, const KelvanoError& error, ReasonUse use) {
  Complain(err, about, ReasonOf(error, use).message);
}

void ReportNoSocket(std::ostream& err, const ErrorCode& socketError) {
  Complain(err, Text(Msg::CannotProbe, {ReasonOfCode(socketError, ReasonUse::Probe).message}));
}

std::string HostMissingMessage(const std::string& host, const std::string& reason) {
  return WindowText(kTextMsgHostMissingPrefix) + host + WindowText(kTextMsgHostMissingSuffix) + " (" + reason + ")";
}

}  // namespace cli

namespace {

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  const CliOptions& options = parsed.options;
  if (!parsed.error.empty()) {
    cli::Complain(err, parsed.error);
    const CliCommand command = options.command;
    err << (command != CliCommand::Help && command != CliCommand::Version
                ? Text(Msg::TryCommandHelp, {CommandOf(command).name})
                : Text(Msg::TryHelp))
        << '\n';
    return kExitUsage;
  }
  if (options.command == CliCommand::Help) {
    out << (options.helpTopic ? CommandHelpText(*options.helpTopic) : UsageText());
    return kExitSuccess;
  }
  if (options.command == CliCommand::Version) {
    out << kProgramName << ' ' << kProgramVersion << '\n';
    return kExitSuccess;
  }
  // These read the list their own way, or not at all.
  if (options.command == CliCommand::Import) return RunImport(options, out, err);
  if (options.command == CliCommand::Listen) return RunListen(options, out, err);
  if (options.command == CliCommand::Schedule && options.names.front() != "add") return RunSchedule(options, {}, out, err);
  std::vector<ListedComputer> list;
  if (!LoadList(options, list, err)) return kExitUsage;
  switch (options.command) {
    case CliCommand::List: return RunList(options, list, out);
    case CliCommand::Status: return RunStatus(options, list, out, err);
    case CliCommand::Wake: return RunWake(options, list, out, err);
    case CliCommand::Discover: return RunDiscover(options, list, out, err);
    case CliCommand::Export: return RunExport(options, list, out, err);
    case CliCommand::Schedule: return RunSchedule(options, list, out, err);
    default: return kExitUsage;
  }
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const MessageLanguageScope language(LanguageFromEnvironment());
  // The commands see these streams only: nothing they print reaches a
  // terminal unfiltered.
  TerminalStream shownOut(out), shownErr(err);
  int status = RunCommand(args, shownOut, shownErr);
  // A report that did not arrive whole must not pass for one.
  if (!shownOut.Finish()) {
    cli::Complain(shownErr, Text(Msg::CannotWriteOutput, {OutputFailure(out)}));
    status = std::max(status, kExitUsage);
  }
  if (!shownErr.Finish()) status = std::max(status, kExitUsage);
  return status;
}

int RunCliOnDescriptors(const std::vector<std::string>& args, int outFd, int errFd) {
  DescriptorBuffer outBuffer(outFd), errBuffer(errFd);
  std::ostream out(&outBuffer), err(&errBuffer);
  err.setf(std::ios::unitbuf);  // as std::cerr: a message is out before the next step
  return RunCli(args, out, err);
}

int RunList(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out) {
  out << (options.json ? ListJson(list) : ListText(list));
  return kExitSuccess;
}
