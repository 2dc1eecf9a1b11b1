#include "cli_commands.h"

#include "computer_list.h"
#include "errors.h"
#include "list_file.h"
#include "report_format.h"
#include "text_codec.h"

#include <QFile>

#include <ostream>

#ifndef KELVANO_VERSION
#define KELVANO_VERSION "0"
#endif

namespace {

constexpr const char* kProgramName = "kelvano-cli";

// The window's texts for a host it cannot probe, in German, the language it
// starts in.
constexpr const char* kHostMissingPrefix = "Fehler: Computer ";
constexpr const char* kHostMissingSuffix = " ist nicht vorhanden!";

}  // namespace

namespace cli {

void ReportError(std::ostream& err, const std::string& message) {
  err << kProgramName << ": " << WindowMessage(message) << '\n';
}

void Complain(std::ostream& err, const std::string& text) { err << kProgramName << ": " << text << '\n'; }

std::string HostMissingMessage(const std::string& host) { return kHostMissingPrefix + host + kHostMissingSuffix; }

bool LoadList(const CliOptions& options, ComputerList& list, std::ostream& err) {
  const QString path = QFile::decodeName(QByteArray::fromStdString(options.file.value_or(kDefaultListFile)));
  if (!options.file && !QFile::exists(path)) return true;
  try {
    ReadListFile(list, path);
    return true;
  } catch (const KelvanoError& error) {
    ReportError(err, error.what());
    return false;
  }
}

}  // namespace cli

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (!parsed.error.empty()) {
    cli::Complain(err, parsed.error);
    err << "Try 'kelvano-cli --help'.\n";
    return kExitUsage;
  }
  const CliOptions& options = parsed.options;
  switch (options.command) {
    case CliCommand::Help: out << UsageText(); return kExitSuccess;
    case CliCommand::Version: out << kProgramName << ' ' << KELVANO_VERSION << '\n'; return kExitSuccess;
    case CliCommand::List: return RunList(options, out, err);
    case CliCommand::Status: return RunStatus(options, out, err);
    case CliCommand::Wake: return RunWake(options, out, err);
  }
  return kExitUsage;
}

int RunList(const CliOptions& options, std::ostream& out, std::ostream& err) {
  ComputerList list;
  if (!cli::LoadList(options, list, err)) return kExitUsage;
  const TextCodec& codec = TextCodec::System();
  if (options.json) {
    out << ListJson(list, codec).toStdString();
  } else {
    out << ListText(list, codec);
  }
  return kExitSuccess;
}
