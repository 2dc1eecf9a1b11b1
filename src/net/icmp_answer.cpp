/*
 * Matches a parsed ICMP message against the key of our echo request and builds the reply status,
 * from the message or, when none came, from the sequence number alone.
 */
#include "icmp_answer.h"

#include "errors.h"
#include "icmp_format.h"

std::optional<TReplyOutcome> AnswerOutcome(const IcmpMessage& message, const IcmpEchoKey& ours) {
  // A message without an echo key compares unequal too, so it is ignored the same way.
  if (message.Echo != ours) return std::nullopt;
  switch (message.Type) {
    case kIcmpEchoReply:
    case kIcmpEchoRequest:
      return roEcho;
    case kIcmpDestinationUnreachable:
      return roUnreachable;
    case kIcmpTimeExceeded:
      return roTtlExpired;
    case kIcmpSourceQuench:
    case kIcmpRedirect:
    case kIcmpParameterProblem:
      // Reached only with our own key, so redirects about other traffic never throw.
      throw KelvanoError(kMsgNonEchoType);
    default:
      return std::nullopt;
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
