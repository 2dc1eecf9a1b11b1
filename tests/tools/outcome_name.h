// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The outcome of an echo probe as the test tools print it, and the tests
// that run them read it.

#include "net/icmp/icmp_reply_status.h"

inline const char* OutcomeName(TReplyOutcome outcome) {
  switch (outcome) {
    case roEcho: return "roEcho";
    case roError: return "roError";
    case roTimedOut: return "roTimedOut";
    case roUnreachable: return "roUnreachable";
    case roTtlExpired: return "roTtlExpired";
  }
  return "?";
}
