#pragma once
// The commands of kelvano-cli. Each returns the process's exit status and
// writes its report to `out` and its errors to `err`.

#include "cli_options.h"
#include "list_snapshot.h"

#include <iosfwd>
#include <string>
#include <vector>

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitSomeFailed = 1;  // a host did not answer, a packet did not leave
inline constexpr int kExitUsage = 2;       // usage error, unreadable list, unknown name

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
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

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

// "kelvano-cli: <message as the window shows it>" and a line break.
void ReportError(std::ostream& err, const std::string& message);

// "kelvano-cli: <text>" for the command line's own complaints, which the
// window never shows and which keep their wording.
void Complain(std::ostream& err, const std::string& text);

// "Fehler: Computer <host> ist nicht vorhanden!": what the window shows
// for a host it cannot probe, from its language table in German, the
// language it starts in. `host` and the result are UTF-8.
std::string HostMissingMessage(const std::string& host);

}  // namespace cli
