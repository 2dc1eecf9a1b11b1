// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/base/errors.h"

#include <cerrno>

namespace {

// The texts are string literals, so a row's pointer stays valid for the whole run.
// SocketError::TextFor walks the rows in order and takes the first match, so a second row for the
// same code would never be reached.
struct CodeText {
  int code;
  const char* text;
};

// The blank after "block." and the missing full stop after "empty" are the
// texts users know; keep them.
constexpr CodeText kSocketErrorTexts[] = {
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block. "},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty"},
    {kWsaHostNotFound, "Host not found."},
};

// One table serves both directions: WinsockCodeFromErrno searches by errnoValue,
// ErrnoFromWinsockCode by bsdNumber. Keep both columns free of duplicates, or a value no longer
// survives the round trip.
struct ErrnoBsd {
  int errnoValue;
  int bsdNumber;
};

// Linux numbers its errno values differently from BSD, whose numbers the
// Windows Sockets codes carry.
constexpr ErrnoBsd kErrnoToBsd[] = {
    {EPERM, 1},         {ENOENT, 2},           {ESRCH, 3},
    {EINTR, 4},         {EIO, 5},              {ENXIO, 6},
    {E2BIG, 7},         {ENOEXEC, 8},          {EBADF, 9},
    {ECHILD, 10},       {EDEADLK, 11},         {ENOMEM, 12},
    {EACCES, 13},       {EFAULT, 14},          {ENOTBLK, 15},
    {EBUSY, 16},        {EEXIST, 17},          {EXDEV, 18},
    {ENODEV, 19},       {ENOTDIR, 20},         {EISDIR, 21},
    {EINVAL, 22},       {ENFILE, 23},          {EMFILE, 24},
    {ENOTTY, 25},       {ETXTBSY, 26},         {EFBIG, 27},
    {ENOSPC, 28},       {ESPIPE, 29},          {EROFS, 30},
    {EMLINK, 31},       {EPIPE, 32},           {EDOM, 33},
    {ERANGE, 34},       {EWOULDBLOCK, 35},     {EINPROGRESS, 36},
    {EALREADY, 37},     {ENOTSOCK, 38},        {EDESTADDRREQ, 39},
    {EMSGSIZE, 40},     {EPROTOTYPE, 41},      {ENOPROTOOPT, 42},
    {EPROTONOSUPPORT, 43}, {ESOCKTNOSUPPORT, 44}, {EOPNOTSUPP, 45},
    {EPFNOSUPPORT, 46}, {EAFNOSUPPORT, 47},    {EADDRINUSE, 48},
    {EADDRNOTAVAIL, 49}, {ENETDOWN, 50},       {ENETUNREACH, 51},
    {ENETRESET, 52},    {ECONNABORTED, 53},    {ECONNRESET, 54},
    {ENOBUFS, 55},      {EISCONN, 56},         {ENOTCONN, 57},
    {ESHUTDOWN, 58},    {ETOOMANYREFS, 59},    {ETIMEDOUT, 60},
    {ECONNREFUSED, 61}, {ELOOP, 62},           {ENAMETOOLONG, 63},
    {EHOSTDOWN, 64},    {EHOSTUNREACH, 65},    {ENOTEMPTY, 66},
    {EUSERS, 68},       {EDQUOT, 69},          {ESTALE, 70},
    {EREMOTE, 71},
};

}  // namespace

std::string SocketError::TextFor(int code) {
  for (const auto& row : kSocketErrorTexts)
    if (row.code == code) return row.text;
  // Codes without a row end here. EPIPE, for one, becomes 10032, which has no text, so its message
  // is "Socket Error # 10032" and a line break with nothing after it.
  return {};
}

std::string SocketErrorMessage(int code) {
  return "Socket Error # " + std::to_string(code) + "\r\n" + SocketError::TextFor(code);
}

// The number also goes to the base class inside the ErrorCode, so a handler that knows only
// KelvanoError still gets Fault::Socket and the code.
SocketError::SocketError(int code) : KelvanoError(SocketErrorMessage(code), {Fault::Socket, code}), code_(code) {}

// Meant for the faults with a fixed text: the code is always 0, and None, RelayFailed or Other
// would give an exception with an empty message.
KelvanoError::KelvanoError(Fault fault) : KelvanoError(MessageOf({fault, 0}), {fault, 0}) {}

ErrorCode ErrorOf(const std::exception_ptr& thrown) {
  if (!thrown) return {};
  try {
    // The type behind an exception_ptr shows only by throwing it again. A SocketError lands in the
    // first handler too; whatever is not a KelvanoError is swallowed by the second and falls
    // through to Fault::Other.
    std::rethrow_exception(thrown);
  } catch (const KelvanoError& error) {
    return error.Error();
  } catch (...) {
  }
  return {Fault::Other, 0};
}

std::string MessageOf(const ErrorCode& error) {
  switch (error.fault) {
    case Fault::Socket: return SocketErrorMessage(error.code);
    case Fault::NoSocket: return kMsgCannotAllocateSocket;
    case Fault::PackageTooBig: return kMsgPackageTooBig;
    case Fault::NotAllBytesSent: return kMsgNotAllBytesSent;
    case Fault::NonEchoAnswer: return kMsgNonEchoType;
    case Fault::NotEnoughBytes: return kMsgNotEnoughBytes;
    case Fault::None:
    case Fault::RelayFailed:
    case Fault::Other: break;
  }
  return {};
}

int WinsockCodeFromErrno(int errnoValue) {
  // On Linux ECONNREFUSED is 111; its row holds 61, so the result is 10061. EPROTO has no row and
  // comes back unchanged.
  for (const auto& row : kErrnoToBsd)
    if (row.errnoValue == errnoValue) return 10000 + row.bsdNumber;
  return errnoValue;
}

int ErrnoFromWinsockCode(int code) {
  // 10061 finds ECONNREFUSED again. 11001 has no row and is not below 10000, so it gives 0, as do
  // zero and negative codes.
  for (const auto& row : kErrnoToBsd)
    if (10000 + row.bsdNumber == code) return row.errnoValue;
  // WinsockCodeFromErrno keeps the errno values BSD does not number.
  return code > 0 && code < 10000 ? code : 0;
}

// Call this directly after the failing call: another library call in between, even a close(), may
// overwrite errno.
void ThrowSocketErrorFromErrno() {
  throw SocketError(WinsockCodeFromErrno(errno));
}

void CheckSendResult(ssize_t sent, std::size_t expected) {
  // The sign is tested before the cast below, because -1 as a size_t is a huge count and would be
  // reported as a short send, with errno unread.
  if (sent < 0) {
    if (errno == EMSGSIZE) throw KelvanoError(Fault::PackageTooBig);
    ThrowSocketErrorFromErrno();
  }
  if (static_cast<std::size_t>(sent) != expected) throw KelvanoError(Fault::NotAllBytesSent);
}

std::string WithFullStop(const std::string& message) {
  // The cast matters where char is signed: the last byte of "é" is 0xA9, which would compare as
  // -87, below "." (46), and get no full stop.
  if (message.empty() || static_cast<unsigned char>(message.back()) <= '.') return message;
  return message + '.';
}
