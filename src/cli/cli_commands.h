#pragma once
// The commands of kelvano-cli. Each returns the process's exit status and
// writes its report to `out` and its errors to `err`.

#include "cli_options.h"
#include "errors.h"
#include "list_snapshot.h"

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitSomeFailed = 1;  // a host did not answer, a packet did not leave
// Usage error, unreadable list, unknown name; and output that could not be
// written (standard output or standard error), whatever else happened.
inline constexpr int kExitUsage = 2;

// A command's exit status, gathered as it goes: the worst thing reported
// wins, so a usage error is never lowered to "some failed".
class ExitStatus {
public:
  void SomeFailed() { Raise(kExitSomeFailed); }
  void UsageError() { Raise(kExitUsage); }
  int Value() const { return value_; }

private:
  void Raise(int status) {
    if (status > value_) value_ = status;
  }

  int value_ = kExitSuccess;
};

// Parses the arguments (without the program name) and runs the command.
// Everything it writes passes a TerminalStream (terminal_output.h) on its
// way to `out` and `err`. When `out` or `err` fails, the exit status is
// kExitUsage, and a failing `out` is named on `err`.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// RunCli as the program runs it: the report to `outFd`, the messages to
// `errFd`, each message written at once; a failed write is named with the
// system's text ("kelvano-cli: cannot write to standard output: No space
// left on device").
int RunCliOnDescriptors(const std::vector<std::string>& args, int outFd, int errFd);

int RunList(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out);
int RunStatus(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
              std::ostream& err);
int RunWake(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
            std::ostream& err);
int RunDiscover(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
                std::ostream& err);
int RunImport(const CliOptions& options, std::ostream& out, std::ostream& err);
int RunExport(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
              std::ostream& err);
int RunListen(const CliOptions& options, std::ostream& out, std::ostream& err);

// Shared by the commands.
namespace cli {

// "kelvano-cli: <message as the window shows it>" and a line break; with
// `about`, "kelvano-cli: <about>: <message>", where `about` names what the
// message is about (a NAME, a host of the list). A message is one line:
// every control character in it, or in `about`, is shown as "\x1b"
// (MessageText), so a text it quotes cannot steer the terminal or add a line.
void ReportError(std::ostream& err, const std::string& message);
void ReportError(std::ostream& err, std::string_view about, const std::string& message);
// The same for a failure, whose message the window shows: a socket error
// keeps its two lines ("Socket Error # 10051", line break, "Network is
// unreachable."), which quote nothing from outside; any other failure (a
// file name, a MAC text) is one line as above.
void ReportError(std::ostream& err, const KelvanoError& error);
void ReportError(std::ostream& err, std::string_view about, const KelvanoError& error);

// "kelvano-cli: <text>" for the command line's own complaints, which the
// window never shows and which keep their wording. They are one line: every
// control character in `text` is shown as "\x1b" (MessageText).
void Complain(std::ostream& err, const std::string& text);

// "Fehler: Computer <host> ist nicht vorhanden!": what the window shows
// for a host it cannot probe, from its language table in German, the
// language it starts in. `host` and the result are UTF-8; ReportError
// shows its control characters.
std::string HostMissingMessage(const std::string& host);

}  // namespace cli
