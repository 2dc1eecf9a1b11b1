// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/texts/remote_texts.h"

#include "list/texts/language_table.h"

#include <cerrno>
#include <cstring>

// Words the failures of an ssh run by mapping each kind of fault or ending to a table text and
// filling in its details. SshFailureText calls DestinationFaultText to explain a refused
// destination; both pass `language` on to LanguageString, which throws if it is out of range.
QString DestinationFaultText(DestinationFault fault, int language) {
  switch (fault) {
    case DestinationFault::Empty: return LanguageString(language, kTextDestinationEmpty);
    case DestinationFault::LeadingDash: return LanguageString(language, kTextDestinationLeadingDash);
    case DestinationFault::Blank: return LanguageString(language, kTextDestinationBlank);
    case DestinationFault::ControlCharacter: return LanguageString(language, kTextDestinationControl);
    case DestinationFault::ShellCharacter: break;
  }
  return LanguageString(language, kTextDestinationShell).arg(QString::fromLatin1(kShellCharacters));
}

QString SshFailureText(const SshOutcome& outcome, const SshCommand& command, int language) {
  auto text = [language](int index) { return LanguageString(language, index); };
  switch (outcome.end) {
    case SshOutcome::End::Succeeded: return {};
    case SshOutcome::End::RefusedHere: {
      // The refused name may be the jump host's, so the message must quote the one at fault.
      const std::string& refused = outcome.faultInJump ? command.jump : command.destination;
      // Both values go into one arg() call: with chained calls, a "%2" inside the refused name
      // would be replaced too.
      return text(kTextBadSshDestination)
          .arg(QString::fromUtf8(refused), DestinationFaultText(outcome.fault.value_or(DestinationFault::Empty), language));
    }
    case SshOutcome::End::NotStarted:
      if (outcome.startError == ENOENT) return text(kTextSshMissing);
      return text(kTextSshNotStarted).arg(QString::fromLocal8Bit(std::strerror(outcome.startError)));
    case SshOutcome::End::Stopped: return text(kTextSshStopped);
    case SshOutcome::End::TimedOut:
      // The cast drops fractions, so a limit of 1500 ms would read as 1.
      return text(kTextSshTimedOut)
          .arg(static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(outcome.timeLimit).count()));
    case SshOutcome::End::Failed: break;
  }
  // What ssh or the remote command said comes first: it names the cause
  // ("Permission denied (publickey).", "connect to host ... Connection refused").
  if (!outcome.errorLine.empty()) return QString::fromUtf8(outcome.errorLine);
  // A failed run with status 0 and no error line is worded as ended by a signal; status 3 would go
  // into the text below.
  if (outcome.exitStatus == 0) return text(kTextSshSignal);
  return text(kTextSshExitStatus).arg(outcome.exitStatus);
}
