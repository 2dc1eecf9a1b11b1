// SPDX-License-Identifier: GPL-3.0-or-later
// The helper's table of the requests it still waits for answers to: each is
// awaited for its lifetime under exactly its destination, identifier and
// sequence number, and the table never grows past its capacity.

#include "pinghelper/outstanding_requests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using Clock = OutstandingRequests::Clock;
using std::chrono::seconds;

// Drives the table with made-up times: Add and Awaits take the moment as an argument, so a
// lifetime of 60 seconds is tested without waiting. The tests add keys at offsets from kStart and
// ask at other offsets whether they are still awaited. Between them they cover the match on the
// key, the end of the lifetime, the loss of the oldest entry when the table is full, and the
// clearing of expired entries.
constexpr seconds kLifetime{60};
const Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(1);
// Identifier and sequence number differ, and the address does not read the same backwards, so the
// swapped keys below really are other keys.
const EchoKey kRequest{{198, 51, 100, 2}, 0x3039, 3489};

EchoKey With(std::array<std::uint8_t, 4> destination, std::uint16_t identifier, std::uint16_t sequence) {
  return {destination, identifier, sequence};
}

TEST(OutstandingRequests, AnAnswerMatchesOnlyTheRequestsOwnKey) {
  OutstandingRequests sent(16, kLifetime);
  sent.Add(kRequest, kStart);
  const struct {
    const char* name;
    EchoKey key;
    bool awaited;
  } cases[] = {
      {"the request", kRequest, true},
      {"another destination", With({198, 51, 100, 3}, kRequest.identifier, kRequest.sequence), false},
      {"the destination's bytes swapped", With({2, 100, 51, 198}, kRequest.identifier, kRequest.sequence), false},
      {"another identifier", With(kRequest.destination, 0x3038, kRequest.sequence), false},
      {"another sequence number", With(kRequest.destination, kRequest.identifier, 3490), false},
      {"identifier and sequence swapped", With(kRequest.destination, kRequest.sequence, kRequest.identifier), false},
  };
  for (const auto& c : cases) EXPECT_EQ(sent.Awaits(c.key, kStart + seconds(1)), c.awaited) << c.name;
}

// The second Add restarts the lifetime: `twice` is sent at 0 and 30 seconds and awaited until 90,
// while `once` ends at 60. The end itself is excluded, so the rows probe one clock tick before it
// and the exact moment.
TEST(OutstandingRequests, ARequestIsAwaitedForItsLifetimeFromItsLatestSend) {
  OutstandingRequests sent(16, kLifetime);
  const EchoKey once = kRequest, twice = With(kRequest.destination, kRequest.identifier, 7);
  sent.Add(once, kStart);
  sent.Add(twice, kStart);
  // The same request again, as a probe sends after a failed one.
  sent.Add(twice, kStart + seconds(30));
  const struct {
    Clock::duration after;
    bool once, twice;
  } cases[] = {
      {seconds(0), true, true},
      {kLifetime - Clock::duration(1), true, true},
      {kLifetime, false, true},
      {seconds(30) + kLifetime - Clock::duration(1), false, true},
      {seconds(30) + kLifetime, false, false},
  };
  for (const auto& c : cases) {
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(c.after).count();
    EXPECT_EQ(sent.Awaits(once, kStart + c.after), c.once) << at << " ms after";
    EXPECT_EQ(sent.Awaits(twice, kStart + c.after), c.twice) << at << " ms after";
  }
}

// Five sends into three places push out sequences 1 and 2 and leave 3, 4 and 5. At 6 seconds the
// first send is only 5 seconds old, so what is missing went for lack of room and not by expiry.
TEST(OutstandingRequests, AFullTableForgetsTheOldestFirst) {
  OutstandingRequests sent(3, kLifetime);
  for (std::uint16_t sequence = 1; sequence <= 5; ++sequence)
    sent.Add(With(kRequest.destination, kRequest.identifier, sequence), kStart + seconds(sequence));
  EXPECT_EQ(sent.Size(), 3u);
  for (std::uint16_t sequence = 1; sequence <= 5; ++sequence)
    EXPECT_EQ(sent.Awaits(With(kRequest.destination, kRequest.identifier, sequence), kStart + seconds(6)),
              sequence >= 3)
        << "sequence " << sequence;
}

TEST(OutstandingRequests, ExpiredRequestsMakeRoomAtTheNextSend) {
  OutstandingRequests sent(1000, kLifetime);
  for (std::uint16_t sequence = 0; sequence < 1000; ++sequence)
    sent.Add(With(kRequest.destination, kRequest.identifier, sequence), kStart);
  EXPECT_EQ(sent.Size(), 1000u);
  // At this moment all 1000 entries have just expired. The size falls to 1, where dropping only
  // the oldest would have left 1000. Sequence 3489 lies outside 0 to 999, so this is a new key.
  sent.Add(kRequest, kStart + kLifetime);
  EXPECT_EQ(sent.Size(), 1u);
  EXPECT_TRUE(sent.Awaits(kRequest, kStart + kLifetime));
  EXPECT_FALSE(sent.Awaits(With(kRequest.destination, kRequest.identifier, 0), kStart + kLifetime));
}

}  // namespace
