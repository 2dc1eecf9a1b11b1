// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/icmp/icmp_clock.h"

#include <time.h>

// Cuts monotonic milliseconds to 32 bits, wrapping about every 49.7 days; ElapsedMs stays right
// across one wrap.
std::uint32_t MillisecondClock() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
  return static_cast<std::uint32_t>(ms);
}
