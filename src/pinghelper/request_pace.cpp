// SPDX-License-Identifier: GPL-3.0-or-later
#include "pinghelper/request_pace.h"

#include <algorithm>

// Turns a rate and a burst into one stored instant that Wait reads and Take pushes forward; zero
// for either counts as one.
RequestPace::RequestPace(std::uint32_t perSecond, std::uint32_t burst, Clock::time_point start)
    : interval_(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / std::max(perSecond, 1U)),
      tolerance_(interval_ * (std::max(burst, 1U) - 1)), fullAgain_(start) {}

RequestPace::Clock::duration RequestPace::Wait(Clock::time_point now) const {
  // At 10 a second with a burst of 3 the tolerance is 200 ms: three requests leave at once, the
  // fourth waits 100 ms.
  const Clock::time_point allowedFrom = fullAgain_ - tolerance_;
  return allowedFrom > now ? allowedFrom - now : Clock::duration::zero();
}

bool RequestPace::Take(Clock::time_point now) {
  if (Wait(now) > Clock::duration::zero()) return false;
  // An idle bucket is full, and no fuller.
  fullAgain_ = std::max(fullAgain_, now) + interval_;
  return true;
}
