// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/names/host_to_address.h"

#include "net/base/errors.h"
#include "net/base/hex_digit.h"
#include "net/base/posix_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

constexpr std::string_view kLocalhostName = "LOCALHOST";
constexpr IPv4Bytes kLoopbackAddress{127, 0, 0, 1};

// Case-insensitive in ASCII only, so the user's locale cannot change what
// counts as "localhost".
bool IsLocalhostName(std::string_view text) {
  if (text.size() != kLocalhostName.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kLocalhostName[i]) return false;
  }
  return true;
}

// One part of an address literal as an integer no larger than `max`:
// leading blanks, then decimal digits with an optional sign, or hex digits
// after "$", "x", "X", "0x" or "0X" (no sign), and nothing after the digits.
// A leading zero is just a zero: "010" is ten, never octal. Values beyond
// `max` (and any negative value) make the part no number at all.
std::optional<std::uint32_t> ParsePart(std::string_view part, std::uint32_t max) {
  std::size_t i = 0;
  while (i < part.size() && part[i] == ' ') ++i;
  part.remove_prefix(i);

  int base = 10;
  bool negative = false;
  if (part.starts_with("0x") || part.starts_with("0X")) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.starts_with('$') || part.starts_with('x') || part.starts_with('X')) {
    base = 16;
    part.remove_prefix(1);
  } else if (part.starts_with('+') || part.starts_with('-')) {
    negative = part.front() == '-';
    part.remove_prefix(1);
  }
  if (part.empty()) return std::nullopt;

  // Saturates just above the largest range (2^32 - 1), so long texts of
  // digits cannot overflow.
  constexpr std::uint64_t kTooBig = std::uint64_t{1} << 32;
  std::uint64_t value = 0;
  for (char c : part) {
    int digit = HexDigitValue(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    if (value > kTooBig) value = kTooBig;
  }
  if (negative && value != 0) return std::nullopt;
  if (value > max) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

constexpr std::uint32_t kByteMax = 0xFF;

// The bytes of the last part of a short form: its lowest `count` bytes,
// most significant first, written into the address's last `count` places.
void PutTail(IPv4Bytes& address, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) address[3 - i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A literal only through its "x" or "X" prefix that reads as a host name as
// well: people name computers x200 or X13, and such a name must not be
// probed at 0.0.2.0 because it happens to be hex.
bool MayBeHostName(std::string_view text) {
  return (text.starts_with('x') || text.starts_with('X')) && IsHostName(text);
}

struct GaiCode {
  int gaiError;
  int winsockCode;
};

constexpr GaiCode kResolverCodes[] = {
    {EAI_NONAME, kWsaHostNotFound},
    {EAI_AGAIN, kWsaTryAgain},
    {EAI_FAIL, kWsaNoRecovery},
#ifdef EAI_NODATA
    {EAI_NODATA, kWsaNoData},
#endif
#ifdef EAI_ADDRFAMILY
    // The name exists but has no IPv4 address: "valid name, no data record".
    {EAI_ADDRFAMILY, kWsaNoData},
#endif
    {EAI_MEMORY, 10055},  // ENOBUFS, "No buffer space available."
};

struct AddrinfoDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

}  // namespace

bool IsHostName(std::string_view text) {
  if (text.ends_with('.')) text.remove_suffix(1);
  if (text.empty() || text.size() > 253) return false;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view label = text.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

std::optional<IPv4Bytes> ParseIPv4Literal(const std::string& text) {
  // Cut at the first three dots; the fourth part keeps any further dots.
  std::string_view rest = text;
  std::string_view parts[4];
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos) {
      parts[i] = rest;
      rest = {};
      break;
    }
    parts[i] = rest.substr(0, dot);
    rest.remove_prefix(dot + 1);
  }
  parts[3] = rest;

  // The first empty part among the second, third and fourth chooses the form;
  // the parts from there on are not read.
  int partsRead = 4;
  for (int i = 1; i < 4; ++i) {
    if (parts[i].empty()) {
      partsRead = i;
      break;
    }
  }

  // The last part read carries all the remaining bytes.
  const int tailBytes = 4 - (partsRead - 1);
  const std::uint32_t tailMax =
      tailBytes == 4 ? 0xFFFFFFFFu : (std::uint32_t{1} << (8 * tailBytes)) - 1;

  IPv4Bytes address{};
  for (int i = 0; i < partsRead - 1; ++i) {
    auto byte = ParsePart(parts[i], kByteMax);
    if (!byte) return std::nullopt;
    address[i] = static_cast<std::uint8_t>(*byte);
  }
  auto tail = ParsePart(parts[partsRead - 1], tailMax);
  if (!tail) return std::nullopt;
  PutTail(address, *tail, tailBytes);
  return address;
}

std::string FormatIPv4(const IPv4Bytes& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
         std::to_string(a[3]);
}

int WinsockCodeFromResolverError(int gaiError, int errnoValue) {
  if (gaiError == EAI_SYSTEM)
    return errnoValue != 0 ? WinsockCodeFromErrno(errnoValue) : kWsaNoRecovery;
  for (const auto& row : kResolverCodes)
    if (row.gaiError == gaiError) return row.winsockCode;
  // Bad flags, family, service and the like: nothing a retry would mend.
  return kWsaNoRecovery;
}

namespace {

IPv4Bytes ResolverLookup(const std::string& host) {
  // The resolver takes C strings: a name with a NUL inside would be looked
  // up as its first part. No host has such a name.
  if (host.find('\0') != std::string::npos) throw SocketError(kWsaHostNotFound);

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;  // one answer per address, not one per socket type
  addrinfo* found = nullptr;
  errno = 0;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0) throw SocketError(WinsockCodeFromResolverError(rc, errno));
  std::unique_ptr<addrinfo, AddrinfoDeleter> answer(found);

  for (const addrinfo* entry = answer.get(); entry; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
    sockaddr_in ipv4;
    std::memcpy(&ipv4, entry->ai_addr, sizeof ipv4);
    return BytesOf(ipv4.sin_addr);
  }
  throw SocketError(kWsaNoData);
}

}  // namespace

IPv4Bytes LookupIPv4(const std::string& host) {
  if (IsLocalhostName(host)) return kLoopbackAddress;
  const std::optional<IPv4Bytes> literal = ParseIPv4Literal(host);
  if (literal && !MayBeHostName(host)) return *literal;
  try {
    return ResolverLookup(host);
  } catch (const SocketError&) {
    // Any failure, a name server that does not answer included: the text
    // was a literal before it was a name, and stays one.
    if (literal) return *literal;
    throw;
  }
}

bool AnsweredWithoutResolver(const std::string& host) {
  return IsLocalhostName(host) || (ParseIPv4Literal(host) && !MayBeHostName(host));
}

std::string HostToAddress(const std::string& host) {
  // Never "LOCALHOST": that is no literal.
  if (ParseIPv4Literal(host) && !MayBeHostName(host)) return host;
  return FormatIPv4(LookupIPv4(host));
}
