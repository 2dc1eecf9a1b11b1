// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The echo requests kelvano-ping-helper sent and still waits for answers to.
// The identifier alone says little: it is the low 16 bits of the program's
// process id, and a user can fork until a process has any identifier he
// likes, another user's included. So an answer reaches the program only
// when it answers a request this helper sent: the same address, identifier
// and sequence number, within a lifetime of the send
// (kPingHelperAnswerLifetime for the helper).
//
// The table is bounded: at the helper's pace (request_pace.h) no more than
// a burst and a lifetime's worth of requests can be waiting, and should
// more ever be, the oldest is forgotten first.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>

struct EchoKey {
  std::array<std::uint8_t, 4> destination{};  // network order
  std::uint16_t identifier = 0;               // as on the wire, read low byte first
  std::uint16_t sequence = 0;

  bool operator==(const EchoKey&) const = default;
};

class OutstandingRequests {
public:
  using Clock = std::chrono::steady_clock;

  OutstandingRequests(std::size_t capacity, Clock::duration lifetime);

  // A request sent at `now`. Requests that have expired by then are
  // forgotten; in a full table, so is the oldest.
  void Add(const EchoKey& key, Clock::time_point now);

  // Whether a request with this key was sent less than the lifetime before
  // `now`. A request stays awaited for its whole lifetime, however many
  // answers came: on loopback a raw socket sees the request itself before
  // the reply, and a host may answer twice.
  bool Awaits(const EchoKey& key, Clock::time_point now) const;

  // The requests remembered (expired ones included until the next Add).
  std::size_t Size() const { return sent_.size(); }

private:
  struct Sent {
    std::uint64_t key;
    Clock::time_point at;
  };
  struct Latest {
    std::uint32_t count = 0;  // entries of sent_ with this key
    Clock::time_point at;     // the newest of them
  };

  static std::uint64_t Packed(const EchoKey& key);
  void ForgetOldest();

  std::size_t capacity_;
  Clock::duration lifetime_;
  std::deque<Sent> sent_;  // oldest first
  std::unordered_map<std::uint64_t, Latest> byKey_;
};
