// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/names/ipv4_network.h"

#include "net/base/ipv4_bytes.h"
#include "net/names/host_to_address.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>

namespace {

// Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined. Prefix 24 shifts
// by 8 and gives 0xFFFFFF00.
std::uint32_t Mask(int prefix) { return prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix); }

}  // namespace

std::optional<IPv4Bytes> ParseDottedQuad(std::string_view text) {
  // inet_pton's AF_INET form: exactly four decimal parts, none with a
  // leading zero (which other readers take for octal), nothing around them.
  if (text.empty() || text.size() > 15 || text.find('\0') != std::string_view::npos) return std::nullopt;
  // At most 15 characters are copied into 16 zeroed bytes, so the text is always terminated for
  // inet_pton.
  char buffer[16] = {};
  std::memcpy(buffer, text.data(), text.size());
  in_addr address{};
  if (inet_pton(AF_INET, buffer, &address) != 1) return std::nullopt;
  IPv4Bytes bytes;
  // s_addr is in network byte order, so the bytes land in the order they were written, whatever
  // the machine's own order.
  std::memcpy(bytes.data(), &address.s_addr, 4);
  return bytes;
}

bool Ipv4Network::Contains(const IPv4Bytes& host) const {
  // Only the host is masked: this relies on `address` having no host bit set, or nothing would
  // match.
  return (IPv4Number(host) & Mask(prefix)) == IPv4Number(address);
}

std::string Ipv4Network::Text() const { return FormatIPv4(address) + "/" + std::to_string(prefix); }

std::optional<IPv4Bytes> Ipv4Network::Broadcast() const {
  if (prefix < 1 || prefix > 30) return std::nullopt;
  return IPv4FromNumber(IPv4Number(address) | ~Mask(prefix));
}

ParsedNetwork ParseIpv4Network(std::string_view text) {
  ParsedNetwork parsed;
  const std::size_t slash = text.find('/');
  const std::string_view prefixText = slash == std::string_view::npos ? std::string_view{} : text.substr(slash + 1);
  const auto address = ParseDottedQuad(text.substr(0, slash));
  // Two digits at most keep std::stoi from overflowing, and the digit check refuses signs and
  // spaces. A missing or empty prefix becomes -1 and is refused below; "08" is read as 8.
  const bool prefixDigits = !prefixText.empty() && prefixText.size() <= 2 &&
                            prefixText.find_first_not_of("0123456789") == std::string_view::npos;
  const int prefix = prefixDigits ? std::stoi(std::string(prefixText)) : -1;
  if (!address || prefix < 0 || prefix > 32) {
    parsed.fault = NetworkTextFault::NotANetwork;
    return parsed;
  }
  const Ipv4Network holding{IPv4FromNumber(IPv4Number(*address) & Mask(prefix)), prefix};
  if (holding.address != *address) {
    parsed.fault = NetworkTextFault::HostBitsSet;
    parsed.holding = holding;
    return parsed;
  }
  parsed.network = holding;
  return parsed;
}
