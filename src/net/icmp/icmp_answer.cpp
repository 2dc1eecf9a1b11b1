// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/icmp/icmp_answer.h"

#include "net/base/errors.h"
#include "net/icmp/icmp_format.h"

// Sorts a received message against one request's key and turns the verdict into a probe status;
// both the single probe and the sweep go through AnswerOutcome, and differ only in how they treat
// ErrorAboutOurs.
AnswerMatch AnswerOutcome(const IcmpMessage& message, const IcmpEchoKey& ours) {
  using Kind = AnswerMatch::Kind;
  // An empty Echo equals no key, so a message without echo fields ends here too.
  if (message.Echo != ours) return {};
  switch (message.Type) {
    case kIcmpEchoReply:
    case kIcmpEchoRequest:
      return {Kind::Answer, roEcho};
    case kIcmpDestinationUnreachable:
      return {Kind::Answer, roUnreachable};
    case kIcmpTimeExceeded:
      return {Kind::Answer, roTtlExpired};
    case kIcmpSourceQuench:
    case kIcmpRedirect:
    case kIcmpParameterProblem:
      // The outcome stays at its default roTimedOut, so callers must look at kind first.
      return {Kind::ErrorAboutOurs};
    default:
      return {};
  }
}

TReplyStatus AnswerStatus(const IcmpMessage& message, TReplyOutcome outcome) {
  TReplyStatus status;
  status.ByteCount = message.ByteCount;
  status.SourceAddress = FormatIPv4(message.Source);
  status.IcmpType = message.Type;
  status.SequenceNumber = message.Echo ? message.Echo->Sequence : 0;
  status.RoundTripMs = 0;
  status.Ttl = message.Ttl;
  status.Outcome = outcome;
  return status;
}

TReplyStatus TimedOutStatus(std::uint16_t sequence) {
  TReplyStatus status;
  status.SequenceNumber = sequence;
  status.Outcome = roTimedOut;
  return status;
}

std::optional<TReplyOutcome> ProbeOutcome(const IcmpMessage& message, const IcmpEchoKey& ours) {
  const AnswerMatch match = AnswerOutcome(message, ours);
  // Tested before IsAnswer, which is false for this kind too: otherwise the error would pass as
  // someone else's message.
  if (match.kind == AnswerMatch::Kind::ErrorAboutOurs) throw KelvanoError(Fault::NonEchoAnswer);
  if (!match.IsAnswer()) return std::nullopt;
  return match.outcome;
}
