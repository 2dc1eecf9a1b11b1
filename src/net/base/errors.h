// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's failures. Every failure is an exception whose message is the
// text the user sees; components throw and never catch, and the windows show
// the message at the boundary of each handler.
//
// Messages are UTF-8.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

// What failed, as a code a caller can choose its words by; the message of
// the exception is for people and is never read back.
enum class Fault : std::uint8_t {
  None,             // nothing failed
  Socket,           // a socket call or the resolver: `code` is its Windows Sockets number
  NoSocket,         // kMsgCannotAllocateSocket: no socket of the kind could be had
  PackageTooBig,    // kMsgPackageTooBig
  NotAllBytesSent,  // kMsgNotAllBytesSent
  NonEchoAnswer,    // kMsgNonEchoType: a redirect or the like quoting our request
  NotEnoughBytes,   // kMsgNotEnoughBytes: a datagram too short to be a message
  RelayFailed,      // the relay asked for the host's status gave none (down, refused, no answer)
  Other,            // anything else: only its message says more
};

struct ErrorCode {
  Fault fault = Fault::None;
  int code = 0;  // for Fault::Socket

  explicit operator bool() const { return fault != Fault::None; }
  friend bool operator==(const ErrorCode&, const ErrorCode&) = default;
};

class KelvanoError : public std::runtime_error {
public:
  explicit KelvanoError(const std::string& message) : std::runtime_error(message) {}
  explicit KelvanoError(const char* message) : std::runtime_error(message) {}
  // One of the fixed texts below, by its code.
  explicit KelvanoError(Fault fault);

  ErrorCode Error() const noexcept { return error_; }

protected:
  KelvanoError(const std::string& message, ErrorCode error) : std::runtime_error(message), error_(error) {}

private:
  ErrorCode error_{Fault::Other, 0};
};

// The code of whatever was thrown: a KelvanoError's own, Other for the rest.
ErrorCode ErrorOf(const std::exception_ptr& thrown);

// The message the program has always shown for a code (SocketErrorMessage
// for a socket error, the fixed texts for the others; empty for Other).
std::string MessageOf(const ErrorCode& error);

// A failing socket call. The code is a Windows Sockets error number, so that
// the user sees the same numbers and texts on every platform; Linux errno
// values are mapped to them by condition (see WinsockCodeFromErrno).
class SocketError : public KelvanoError {
public:
  explicit SocketError(int code);
  int Code() const noexcept { return code_; }

  // The text of a code's second message line; empty for a code without one.
  static std::string TextFor(int code);

private:
  int code_;
};

// "Socket Error # <code>\r\n<text>"
std::string SocketErrorMessage(int code);

// The Windows Sockets code for a POSIX errno value: 10000 plus the BSD number
// of the same condition. A condition BSD does not know keeps its errno value.
int WinsockCodeFromErrno(int errnoValue);

// The errno value of the condition a Windows Sockets code stands for (the
// reverse of WinsockCodeFromErrno); 0 for a code that names none, such as
// the resolver's.
int ErrnoFromWinsockCode(int code);

// Throws the SocketError for the calling thread's current errno.
[[noreturn]] void ThrowSocketErrorFromErrno();

// The result of a send call for `expected` bytes: returns on a whole send;
// throws "Package Size Too Big." for a datagram too long, the SocketError of
// errno for another failure, and "Not all bytes sent." for a short count.
void CheckSendResult(ssize_t sent, std::size_t expected);

// An error message as the program shows it: a full stop is appended when the
// last character sorts after "." (so "!" and ")" get none, a letter, a digit
// or "?" get one); an empty message stays empty. UTF-8 keeps the rule: the
// last byte of any non-ASCII character sorts after ".".
std::string WithFullStop(const std::string& message);

// Fixed texts of the socket components.
inline constexpr const char* kMsgCannotAllocateSocket = "Cannot allocate socket.";
inline constexpr const char* kMsgPackageTooBig = "Package Size Too Big.";
inline constexpr const char* kMsgNotAllBytesSent = "Not all bytes sent.";
inline constexpr const char* kMsgNonEchoType = "Non-echo type response received";
inline constexpr const char* kMsgNotEnoughBytes = "Not enough bytes received";

// Resolver failures, numbered as Windows Sockets numbers them.
inline constexpr int kWsaHostNotFound = 11001;
inline constexpr int kWsaTryAgain = 11002;
inline constexpr int kWsaNoRecovery = 11003;
inline constexpr int kWsaNoData = 11004;
