// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Host texts as the user types them: "LOCALHOST", an IPv4 address literal in
// any of its classic forms, or a host name for the resolver.

#include "net/base/ipv4_bytes.h"

#include <optional>
#include <string>
#include <string_view>

// The four address bytes when `text` is an IPv4 address literal ("10.1",
// "3232235777", "0x7f.1", ...); nothing when it is not one.
std::optional<IPv4Bytes> ParseIPv4Literal(const std::string& text);

// "a.b.c.d"
std::string FormatIPv4(const IPv4Bytes& address);

// The four address bytes for a host text: "LOCALHOST" in any case is
// 127.0.0.1, a literal is read without a lookup, anything else is looked up
// (IPv4, first answer). A failed lookup throws SocketError with the
// resolver's code (11001 for a name that does not exist).
//
// One kind of literal is a host name first: a text that starts with the
// hex prefix "x" or "X" and is a valid host name (RFC 1123), such as the
// laptop names "x200" or "X13". The resolver is asked for it, and only a
// name it does not know is read as the literal ("x1" is 0.0.0.1 then).
// Literals that start with a digit ("0x7f.1", "10.1") or "$" never are.
IPv4Bytes LookupIPv4(const std::string& host);

// RFC 1123: labels of letters, digits and hyphens, 1 to 63 characters, no
// hyphen at either end; at most 253 characters, and one final dot allowed.
bool IsHostName(std::string_view text);

// True when LookupIPv4 answers `host` without the resolver: "LOCALHOST" and
// the literals that are no host name as well.
bool AnsweredWithoutResolver(const std::string& host);

// The same as dotted text, for where the text itself is wanted: a literal
// comes back unchanged, character for character ("10.1" stays "10.1"),
// unless the resolver knows it as a name (see LookupIPv4).
std::string HostToAddress(const std::string& host);

// The Windows Sockets code shown for a getaddrinfo() failure; `errnoValue`
// matters only for EAI_SYSTEM.
int WinsockCodeFromResolverError(int gaiError, int errnoValue);
