// SPDX-License-Identifier: GPL-3.0-or-later
#include "pinghelper/outstanding_requests.h"

#include <algorithm>

// Remembers sent requests twice: a queue in the order of Add for expiry and eviction, and a map by
// packed key for lookup. Add and ForgetOldest change both together, so a key's count in the map
// equals its entries in the queue.
OutstandingRequests::OutstandingRequests(std::size_t capacity, Clock::duration lifetime)
    : capacity_(std::max<std::size_t>(capacity, 1)), lifetime_(lifetime) {}

std::uint64_t OutstandingRequests::Packed(const EchoKey& key) {
  std::uint64_t packed = 0;
  for (std::uint8_t byte : key.destination) packed = packed << 8 | byte;
  // Address in the top 32 bits, then identifier, then sequence, so different keys never share a
  // number.
  return packed << 32 | std::uint64_t{key.identifier} << 16 | key.sequence;
}

void OutstandingRequests::ForgetOldest() {
  const auto found = byKey_.find(sent_.front().key);
  if (--found->second.count == 0) byKey_.erase(found);
  sent_.pop_front();
}

void OutstandingRequests::Add(const EchoKey& key, Clock::time_point now) {
  while (!sent_.empty() && now - sent_.front().at >= lifetime_) ForgetOldest();
  // The capacity is at least 1, so a full queue has a front to forget.
  if (sent_.size() >= capacity_) ForgetOldest();
  const std::uint64_t packed = Packed(key);
  sent_.push_back({packed, now});
  Latest& latest = byKey_[packed];
  ++latest.count;
  latest.at = std::max(latest.at, now);
}

bool OutstandingRequests::Awaits(const EchoKey& key, Clock::time_point now) const {
  const auto found = byKey_.find(Packed(key));
  return found != byKey_.end() && now - found->second.at < lifetime_;
}
