// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why something failed, said twice: as a stable code for scripts
// ("no-such-host", "permission-denied") and in words for people, in the
// message language ("no such host", "Rechner unbekannt"). The words are
// the system's reason, not the window's boxes: "Socket Error # 10013" and
// "Fehler: Computer ... ist nicht vorhanden!" for a refused broadcast are
// what the window has always shown, and no help to a script or its reader.
//
// The codes are kelvano-cli's interface, listed in kelvano-cli(1) under
// JSON; they never change with the language. No message holds a control
// character of its own.

#include "net/base/errors.h"
#include "net/wake/magic_packet.h"

#include <string>

struct Reason {
  std::string code;
  std::string message;

  friend bool operator==(const Reason&, const Reason&) = default;
};

// Where a failure happened, where that changes the advice it comes with.
enum class ReasonUse {
  Any,
  Probe,  // an echo request: a refused send is most likely to a broadcast address
};

// A failure by its errno value (a file, a stream, a port). A condition
// without words of its own keeps the system's text, with the code "error".
Reason ReasonOfErrno(int errnoValue, ReasonUse use = ReasonUse::Any);

// A socket error by its code as SocketError numbers it (Windows Sockets
// codes, the resolver's 11001 to 11004 among them). A code without words of
// its own says "socket error <code> (<the socket error's text>)".
Reason ReasonOfSocketCode(int code, ReasonUse use = ReasonUse::Any);

// A failure as the commands catch it: a SocketError, the socket
// components' fixed texts ("Cannot allocate socket." and the like), the
// list open in a window, and kelvano-cli's own CliError. Anything else
// keeps its message, with the code "error".
Reason ReasonOf(const KelvanoError& error, ReasonUse use = ReasonUse::Any);

// The same for a failure known by its code, as the probe pipeline's
// results carry it. Fault::Other has no words but "error".
Reason ReasonOfCode(const ErrorCode& error, ReasonUse use = ReasonUse::Any);

// A MAC text that gives no magic packet; both texts UTF-8. `quote` is what
// MacTextFault quotes: "$" and the pair that is not hexadecimal, or the
// whole text when it is too short.
Reason MacTextReason(const std::string& macText, MacTextFault::Kind kind, const std::string& quote);

// An entry whose MAC text is missing altogether.
Reason NoMacReason();

// kelvano-cli's own failures, worded already in the message language.
class CliError : public KelvanoError {
public:
  CliError(std::string code, const std::string& message);
  const std::string& Code() const noexcept { return code_; }

private:
  std::string code_;
};
