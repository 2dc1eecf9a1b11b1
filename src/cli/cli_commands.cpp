#include "cli_commands.h"

#include "errors.h"
#include "language_table.h"
#include "program_version.h"
#include "report_format.h"
#include "terminal_output.h"

#include <unistd.h>

#include <algorithm>
#include <ostream>

namespace {

constexpr const char* kProgramName = "kelvano-cli";

// The list from --file, or from kListFileName when that exists (as the
// window reads it at start), otherwise empty; so is a file that discover
// --add is to make. False after reporting a file that cannot be read.
bool LoadList(const CliOptions& options, std::vector<ListedComputer>& list, std::ostream& err) {
  const bool mayBeMissing = !options.file || (options.command == CliCommand::Discover && options.add);
  if (mayBeMissing && access(options.file.value_or(kListFileName).c_str(), F_OK) != 0) return true;
  try {
    list = ReadListForCli(options.file.value_or(kListFileName));
  } catch (const KelvanoError& error) {
    cli::ReportError(err, error);
    return false;
  }
  return true;
}

}  // namespace

namespace cli {

namespace {

std::string Shown(const std::string& message) { return WithFullStop(MessageText(message)); }

std::string Shown(const KelvanoError& error) {
  return dynamic_cast<const SocketError*>(&error) ? WindowMessage(error.what()) : Shown(std::string(error.what()));
}

// One write per message, so that a message arrives whole beside another
// program's output on the same terminal.
void Say(std::ostream& err, const std::string& shown) { err << kProgramName + (": " + shown) + '\n'; }

}  // namespace

void ReportError(std::ostream& err, const std::string& message) { Say(err, Shown(message)); }

void ReportError(std::ostream& err, std::string_view about, const std::string& message) {
  Say(err, MessageText(about) + ": " + Shown(message));
}

void ReportError(std::ostream& err, const KelvanoError& error) { Say(err, Shown(error)); }

void ReportError(std::ostream& err, std::string_view about, const KelvanoError& error) {
  Say(err, MessageText(about) + ": " + Shown(error));
}

void Complain(std::ostream& err, const std::string& text) { Say(err, MessageText(text)); }

std::string HostMissingMessage(const std::string& host) {
  const int german = LanguagePosition(QString::fromLatin1(kLanguageGerman));
  return LanguageString(german, kTextMsgHostMissingPrefix).toStdString() + host +
         LanguageString(german, kTextMsgHostMissingSuffix).toStdString();
}

}  // namespace cli

namespace {

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (!parsed.error.empty()) {
    cli::Complain(err, parsed.error);
    err << "Try 'kelvano-cli --help'.\n";
    return kExitUsage;
  }
  const CliOptions& options = parsed.options;
  if (options.command == CliCommand::Help) {
    out << UsageText();
    return kExitSuccess;
  }
  if (options.command == CliCommand::Version) {
    out << kProgramName << ' ' << kProgramVersion << '\n';
    return kExitSuccess;
  }
  // These read the list their own way, or not at all.
  if (options.command == CliCommand::Import) return RunImport(options, out, err);
  if (options.command == CliCommand::Listen) return RunListen(options, out, err);
  std::vector<ListedComputer> list;
  if (!LoadList(options, list, err)) return kExitUsage;
  switch (options.command) {
    case CliCommand::List: return RunList(options, list, out);
    case CliCommand::Status: return RunStatus(options, list, out, err);
    case CliCommand::Wake: return RunWake(options, list, out, err);
    case CliCommand::Discover: return RunDiscover(options, list, out, err);
    case CliCommand::Export: return RunExport(options, list, out, err);
    default: return kExitUsage;
  }
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The commands see these streams only: nothing they print reaches a
  // terminal unfiltered.
  TerminalStream shownOut(out), shownErr(err);
  int status = RunCommand(args, shownOut, shownErr);
  // A report that did not arrive whole must not pass for one.
  if (!shownOut.Finish()) {
    cli::Complain(shownErr, "cannot write to standard output: " + WriteFailure(out));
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
