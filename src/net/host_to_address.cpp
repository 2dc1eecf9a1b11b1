// PLACEHOLDER until the full literal parser lands: dotted quads only.
#include "host_to_address.h"

#include "errors.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <cstring>

// Converts between host text and four address bytes in network order, so a[0] is the first number
// of the dotted quad; HostToAddress tries the fixed name, then a literal, and asks the resolver
// last.
std::optional<IPv4Bytes> ParseIPv4Literal(const std::string& text) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
  IPv4Bytes b;
  std::memcpy(b.data(), &a, 4);
  return b;
}

std::string FormatIPv4(const IPv4Bytes& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
         std::to_string(a[3]);
}

std::string HostToAddress(const std::string& host) {
  if (strcasecmp(host.c_str(), "LOCALHOST") == 0) return "127.0.0.1";
  if (ParseIPv4Literal(host)) return host;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (rc != 0) throw SocketError(kWsaHostNotFound);
  IPv4Bytes b;
  // AF_INET in the hints makes this cast valid; of several addresses the first is taken, copied
  // out before the list is freed.
  std::memcpy(b.data(), &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, 4);
  freeaddrinfo(res);
  return FormatIPv4(b);
}
