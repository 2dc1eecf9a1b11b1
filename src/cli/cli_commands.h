// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The commands of kelvano-cli. Each returns the process's exit status and
// writes its report to `out` and its messages to `err`, in the language of
// the user's locale (message_language.h).

#include "cli/cli_options.h"
#include "cli/commands/list_snapshot.h"
#include "cli/texts/error_reasons.h"
#include "net/base/errors.h"

#include <exception>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitSomeFailed = 1;  // a host did not answer, a packet did not leave
// Usage error, no list or an unreadable one, unknown name; and output that
// could not be written (standard output or standard error), whatever else
// happened.
inline constexpr int kExitUsage = 2;
// discover searched its subnets but could not ask about some addresses (a
// full neighbour table, a datagram refused): computers there may be missing.
inline constexpr int kExitSearchIncomplete = 3;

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

// Parses the arguments (without the program name) and runs the command,
// its messages in the language LC_ALL, LC_MESSAGES or LANG asks for.
// Everything it writes passes a TerminalStream (terminal_output.h) on its
// way to `out` and `err`. When `out` or `err` fails, the exit status is
// kExitUsage, and a failing `out` is named on `err`.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// RunCli as the program runs it: the report to `outFd`, the messages to
// `errFd`, each message written at once; a failed write is named with the
// system's reason ("kelvano-cli: cannot write to standard output: no space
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
// `list` only for "schedule add"; the others read no list.
int RunSchedule(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
                std::ostream& err);

// Shared by the commands.
namespace cli {

// "kelvano-cli: <text>" and a line break: a message, already in the
// message language. With `about`, "kelvano-cli: <about>: <text>", where
// `about` names what the message is about (a NAME, a host of the list). A
// message is one line: every control character in it, or in `about`, is
// shown as "\x1b" (MessageText), so a text it quotes cannot steer the
// terminal or add a line.
void Complain(std::ostream& err, const std::string& text);
void Complain(std::ostream& err, std::string_view about, const std::string& text);

// A failure, said with its reason in the message language (ReasonOf):
// "kelvano-cli: network unreachable", "kelvano-cli: PC-1: no route to host".
void ReportError(std::ostream& err, const KelvanoError& error, ReasonUse use = ReasonUse::Any);
void ReportError(std::ostream& err, std::string_view about, const KelvanoError& error,
                 ReasonUse use = ReasonUse::Any);

// That nothing could be probed for want of an ICMP socket, with the reason
// `socketError` (a ProbePipelineRun's) holds: "kelvano-cli: cannot probe:
// no ICMP socket (...)". Said once, however many hosts were asked for.
void ReportNoSocket(std::ostream& err, const ErrorCode& socketError);

// The window's message for a host it cannot find, in the message language
// ("Error: Computer ghost is not available!"), with the reason after it:
// "... (no such host)". `host` and the result are UTF-8; Complain shows
// their control characters.
std::string HostMissingMessage(const std::string& host, const std::string& reason);

}  // namespace cli
