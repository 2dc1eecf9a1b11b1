// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which received message answers a probe. A raw socket sees every ICMP
// message of the machine, so a message counts only when it is about our own
// request: our identifier, our sequence number and the probed host (the
// sender of an echo reply, the destination of a quoted request). Everything
// else is someone else's and is passed over.
//
//   echo reply (0) or our own request seen on loopback (8)  -> an answer, roEcho
//   destination unreachable (3) quoting our request         -> an answer, roUnreachable
//   time exceeded (11) quoting our request                  -> an answer, roTtlExpired
//   another error message (4, 5, 12) quoting our request    -> an error about our request
//   anything else                                           -> not ours
//
// What an error about our request means is the caller's to say: a single
// probe fails with kMsgNonEchoType, a sweep passes it over.

#include "net/icmp/icmp_format.h"
#include "net/icmp/icmp_message.h"
#include "net/icmp/icmp_reply_status.h"

#include <optional>


// What a received message is to the request `ours`.
struct AnswerMatch {
  enum class Kind {
    NotOurs,         // someone else's message: pass it over
    Answer,          // the answer; `outcome` says which
    ErrorAboutOurs,  // a source quench, redirect or parameter problem quoting our request
  };
  Kind kind = Kind::NotOurs;
  TReplyOutcome outcome = roTimedOut;  // for an Answer only

  bool IsAnswer() const { return kind == Kind::Answer; }
};

AnswerMatch AnswerOutcome(const IcmpMessage& message, const IcmpEchoKey& ours);

// How a probe reads a received message: its outcome when the message is the
// answer to the request `ours`, nothing when it is someone else's. An error
// message about the request (a redirect and the like) fails the probe:
// throws KelvanoError kMsgNonEchoType.
std::optional<TReplyOutcome> ProbeOutcome(const IcmpMessage& message, const IcmpEchoKey& ours);

// The probe result for an answering message (RoundTripMs left 0).
TReplyStatus AnswerStatus(const IcmpMessage& message, TReplyOutcome outcome);

// The result of a wait that found no answer.
TReplyStatus TimedOutStatus(std::uint16_t sequence);

// The ICMP types whose messages can end a probe; a raw socket may filter out
// the rest before they reach it.
inline constexpr std::uint8_t kAnswerRelevantTypes[] = {
    kIcmpEchoReply,    kIcmpDestinationUnreachable, kIcmpSourceQuench,     kIcmpRedirect,
    kIcmpEchoRequest,  kIcmpTimeExceeded,           kIcmpParameterProblem,
};
