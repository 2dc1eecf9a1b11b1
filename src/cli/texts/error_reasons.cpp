// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/texts/error_reasons.h"

#include "cli/output/terminal_output.h"
#include "cli/texts/message_texts.h"
#include "list/update/list_file_update.h"
#include "net/icmp/icmp_answer.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

// Turns a failure, given as an errno value, a socket code, an ErrorCode or a caught exception,
// into a Reason: a fixed code plus words in the current message language. ReasonOf tells
// exceptions apart by type, then hands socket errors to ReasonOfSocketCode and those known by
// their fault to ReasonOfCode. Socket codes that translate to a listed errno value end in
// ReasonOfErrno. The two tables hold Msg values rather than texts, so the language is looked up at
// each call.
struct ErrnoWords {
  int errnoValue;
  const char* code;
  Msg msg;
};

// Several errno values may share one code: EACCES and EPERM both give "permission-denied", ENOENT
// and ENOTDIR both "no-such-file". Searches compare the errno value alone and stop at the first
// match, so each value gets one row.
constexpr ErrnoWords kErrnoWords[] = {
    {EACCES, "permission-denied", Msg::ReasonPermissionDenied},
    {EPERM, "permission-denied", Msg::ReasonPermissionDenied},
    {ENETUNREACH, "network-unreachable", Msg::ReasonNetworkUnreachable},
    {EHOSTUNREACH, "host-unreachable", Msg::ReasonHostUnreachable},
    {ENETDOWN, "network-down", Msg::ReasonNetworkDown},
    {EHOSTDOWN, "host-down", Msg::ReasonHostDown},
    {EADDRNOTAVAIL, "address-not-available", Msg::ReasonAddressNotAvailable},
    {EADDRINUSE, "address-in-use", Msg::ReasonAddressInUse},
    {ENOBUFS, "no-buffer-space", Msg::ReasonNoBufferSpace},
    {EMSGSIZE, "message-too-long", Msg::ReasonMessageTooLong},
    {ENODEV, "no-such-interface", Msg::ReasonNoSuchInterface},
    {ETIMEDOUT, "timed-out", Msg::ReasonTimedOut},
    {ECONNREFUSED, "connection-refused", Msg::ReasonConnectionRefused},
    {ENOENT, "no-such-file", Msg::ReasonNoSuchFile},
    {ENOTDIR, "no-such-file", Msg::ReasonNoSuchFile},
    {EISDIR, "is-folder", Msg::ReasonIsFolder},
    {ENOSPC, "no-space", Msg::ReasonNoSpace},
    {EDQUOT, "quota-exceeded", Msg::ReasonQuota},
    {EIO, "io-error", Msg::ReasonIoError},
    {EPIPE, "broken-pipe", Msg::ReasonBrokenPipe},
    {EROFS, "read-only", Msg::ReasonReadOnly},
};

struct ResolverWords {
  int code;
  const char* reasonCode;
  Msg msg;
};

constexpr ResolverWords kResolverWords[] = {
    {kWsaHostNotFound, "no-such-host", Msg::ReasonNoSuchHost},
    {kWsaNoData, "no-ipv4-address", Msg::ReasonNoIPv4Address},
    {kWsaTryAgain, "name-server-unavailable", Msg::ReasonNameServerSilent},
    {kWsaNoRecovery, "name-lookup-failed", Msg::ReasonNameLookupFailed},
};

constexpr const char* kOtherCode = "error";

// The socket error table's text without its full stop: "Connection reset
// by peer".
std::string Detail(int code) {
  std::string text = SocketError::TextFor(code);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  // Without a text from the socket table, the C library's words for the matching errno value stand
  // in, and "?" where the translation gives 0, so that the parentheses of ReasonSocketError have
  // something in them.
  if (text.empty()) {
    const int errnoValue = ErrnoFromWinsockCode(code);
    text = errnoValue != 0 ? std::strerror(errnoValue) : "?";
  }
  return text;
}

}  // namespace

CliError::CliError(std::string code, const std::string& message) : KelvanoError(message), code_(std::move(code)) {}

Reason ReasonOfErrno(int errnoValue, ReasonUse use) {
  for (const auto& row : kErrnoWords) {
    if (row.errnoValue != errnoValue) continue;
    // Only EACCES changes for a probe; EPERM keeps the plain words even there. The code is
    // "permission-denied" either way, just the message gains the advice on broadcast addresses.
    const bool refusedProbe = use == ReasonUse::Probe && errnoValue == EACCES;
    return {row.code, Text(refusedProbe ? Msg::ReasonPermissionDeniedProbe : row.msg)};
  }
  return {kOtherCode, std::strerror(errnoValue)};
}

Reason ReasonOfSocketCode(int code, ReasonUse use) {
  for (const auto& row : kResolverWords)
    if (row.code == code) return {row.reasonCode, Text(row.msg)};
  const int errnoValue = ErrnoFromWinsockCode(code);
  // Hands over only values that have a row. ReasonOfErrno's own fallback would answer "error" and
  // lose the socket code, which the last return keeps: 10054 gives "socket error 10054 (Connection
  // reset by peer)" in English.
  for (const auto& row : kErrnoWords)
    if (row.errnoValue == errnoValue) return ReasonOfErrno(errnoValue, use);
  return {"socket-error", Text(Msg::ReasonSocketError, {std::to_string(code), Detail(code)})};
}

Reason ReasonOf(const KelvanoError& error, ReasonUse use) {
  if (const auto* own = dynamic_cast<const CliError*>(&error)) return {own->Code(), own->what()};
  if (const auto* socket = dynamic_cast<const SocketError*>(&error)) return ReasonOfSocketCode(socket->Code(), use);
  if (const auto* inUse = dynamic_cast<const ListFileInUseError*>(&error)) {
    // Who holds the lock, where that is more than another window of this
    // user: the window's words, in the message language.
    const QString who = inUse->Refusal(static_cast<int>(CurrentMessageLanguage()));
    // NothingWritten is appended here because the holder's words are taken as they come; ListInUse
    // already ends with that sentence.
    if (!who.isEmpty()) return {"list-in-use", who.toStdString() + " " + Text(Msg::NothingWritten)};
    return {"list-in-use", Text(Msg::ListInUse, {inUse->Path().toStdString(), inUse->LockPath().toStdString()})};
  }
  // Whatever it says, on one line, when its code has no words.
  if (error.Error().fault == Fault::Other) return {kOtherCode, CellText(error.what())};
  return ReasonOfCode(error.Error(), use);
}

Reason ReasonOfCode(const ErrorCode& error, ReasonUse use) {
  switch (error.fault) {
    case Fault::Socket: return ReasonOfSocketCode(error.code, use);
    case Fault::NoSocket:
      return use == ReasonUse::Probe ? Reason{"no-icmp-socket", Text(Msg::ReasonNoIcmpSocket)}
                                     : Reason{"no-socket", Text(Msg::ReasonNoSocket)};
    case Fault::PackageTooBig: return {"message-too-long", Text(Msg::ReasonMessageTooLong)};
    case Fault::NotAllBytesSent: return {"not-all-sent", Text(Msg::ReasonNotAllSent)};
    // These two faults have no Msg of their own, so MessageOf's text goes out under the code
    // "error".
    case Fault::NonEchoAnswer:
    case Fault::NotEnoughBytes: return {kOtherCode, MessageOf(error)};
    case Fault::RelayFailed: return {"relay-failed", Text(Msg::ReasonRelayFailed)};
    case Fault::None:
    case Fault::Other: break;
  }
  // Reached for None and Other. ReasonOf deals with Other before it calls this, as it still has
  // the exception's message to show.
  return {kOtherCode, kOtherCode};
}

Reason MacTextReason(const std::string& macText, MacTextFault::Kind kind, const std::string& quote) {
  if (kind == MacTextFault::Kind::TooShort) return {"bad-mac", Text(Msg::MacTooShort, {macText})};
  // Drops the "$" in front of the quoted pair, so "$ZZ" is shown as 'ZZ'. A quote without it stays
  // as it is.
  const std::string pair = quote.starts_with('$') ? quote.substr(1) : quote;
  return {"bad-mac", Text(Msg::MacBadPair, {macText, pair})};
}

Reason NoMacReason() { return {"no-mac", Text(Msg::NoMacAddress)}; }
