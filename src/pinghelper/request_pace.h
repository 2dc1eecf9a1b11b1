// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How fast kelvano-ping-helper lets echo requests leave: a token bucket
// (the helper's is kPingHelperRequestsPerSecond, after a burst of
// kPingHelperRequestBurst). The helper gives an ordinary user a raw socket,
// and without a pace code inside the program could send tens of thousands
// of echo requests a second through it.
//
// The bucket is the helper's own, so the pace is per program process: a
// user who runs n programs at once may send n times as much. One budget for
// all helpers of a user would need state that every helper opens (a file, a
// socket to a shared helper), and the helper's filter allows it to open
// nothing; a user whom net.ipv4.ping_group_range lets open the kernel's ICMP
// socket is not paced at all anyway. A budget per user belongs in the
// firewall, which knows the sending user.
//
// The bucket is kept as the time at which it will be full again (the
// generic cell rate algorithm), so it needs no timer and no fractions: each
// request moves that time on by one interval, and a request may leave while
// that time lies less than `burst` intervals ahead.

#include <chrono>
#include <cstdint>

class RequestPace {
public:
  using Clock = std::chrono::steady_clock;

  // A full bucket at `start`.
  RequestPace(std::uint32_t perSecond, std::uint32_t burst, Clock::time_point start);

  // How long from `now` until a request may leave; zero when one may now.
  Clock::duration Wait(Clock::time_point now) const;

  // Lets one request leave at `now`: false, and nothing taken, when the
  // bucket is empty.
  bool Take(Clock::time_point now);

private:
  Clock::duration interval_;
  Clock::duration tolerance_;  // (burst - 1) intervals
  Clock::time_point fullAgain_;
};
