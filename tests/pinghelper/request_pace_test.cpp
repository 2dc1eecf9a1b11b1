// SPDX-License-Identifier: GPL-3.0-or-later
// The helper's pace: a burst leaves at once, then one request per interval,
// and a bucket left idle fills up to the burst and no further. Time is
// handed in, so the cases run in no time at all.

#include "pinghelper/request_pace.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Clock = RequestPace::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

const Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(1);

// Takes at `at` until the bucket refuses; how many it let leave.
int TakeAll(RequestPace& pace, Clock::time_point at) {
  int taken = 0;
  while (pace.Take(at)) ++taken;
  return taken;
}

TEST(RequestPace, ABurstLeavesAtOnceThenOnePerInterval) {
  RequestPace pace(1000, 1000, kStart);
  EXPECT_EQ(TakeAll(pace, kStart), 1000);
  EXPECT_EQ(pace.Wait(kStart), milliseconds(1));
  EXPECT_EQ(pace.Wait(kStart + microseconds(400)), microseconds(600));
  EXPECT_EQ(TakeAll(pace, kStart + microseconds(999)), 0);
  EXPECT_EQ(TakeAll(pace, kStart + milliseconds(1)), 1);
  EXPECT_EQ(TakeAll(pace, kStart + milliseconds(11)), 10);
  EXPECT_EQ(TakeAll(pace, kStart + milliseconds(11) + microseconds(1500)), 1);
}

TEST(RequestPace, AnIdleBucketHoldsNoMoreThanTheBurst) {
  const struct {
    const char* name;
    Clock::duration idle;
    int leaving;
  } cases[] = {
      {"at once", Clock::duration::zero(), 0},
      {"after half a burst's time", milliseconds(5), 5},
      {"after exactly a burst's time", milliseconds(10), 10},
      {"after an hour", std::chrono::hours(1), 10},
  };
  for (const auto& c : cases) {
    RequestPace pace(1000, 10, kStart);
    ASSERT_EQ(TakeAll(pace, kStart), 10) << c.name;
    EXPECT_EQ(TakeAll(pace, kStart + c.idle), c.leaving) << c.name;
  }
}

// Whatever the moments at which requests ask to leave, no more leave by a
// time than the burst and one per interval since the start, and the wait
// is zero exactly when a request may leave.
TEST(RequestPace, NeverMoreThanTheBurstAndThePace) {
  RequestPace pace(1000, 5, kStart);
  int taken = 0;
  Clock::duration last{};
  for (Clock::duration t{}; t <= milliseconds(50); t += microseconds(130)) {
    last = t;
    const Clock::time_point now = kStart + t;
    const bool mayLeave = pace.Wait(now) == Clock::duration::zero();
    const bool left = pace.Take(now);
    EXPECT_EQ(left, mayLeave) << "at " << t.count();
    taken += left ? 1 : 0;
    EXPECT_LE(taken, 5 + std::chrono::duration_cast<milliseconds>(t).count()) << "at " << t.count();
  }
  // A request every 130 µs keeps the bucket empty: one leaves per interval.
  EXPECT_EQ(taken, 5 + std::chrono::duration_cast<milliseconds>(last).count());
}

}  // namespace
