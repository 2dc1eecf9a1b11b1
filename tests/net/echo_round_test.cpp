// SPDX-License-Identifier: GPL-3.0-or-later
// Which request of a round of echo requests a received message answers.
#include "net/probe/echo_round.h"
#include "net/icmp/icmp_format.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The identifier every call in these tests passes as our own. Rows that use 0x1111 instead stand
// for the echo traffic of another program.
constexpr std::uint16_t kOurs = 0x4242;
// Position matters: the request to the target at index i carries sequence number firstSequence +
// i, and the rows expect these indexes. The first and third targets are equal on purpose, so an
// address alone cannot tell which request was answered.
const std::vector<IPv4Bytes> kTargets{{192, 0, 2, 10}, {192, 0, 2, 11}, {192, 0, 2, 10}};
// Not one of the targets, so an error sent from here can be tied to a request only through the
// echo key it quotes.
const IPv4Bytes kRouter{192, 0, 2, 1};

// The source is the sender of the message itself, while peer is the host named in the echo key.
// They differ for an error, which a router sends about a request to somebody else.
IcmpMessage Message(std::uint8_t type, IPv4Bytes source, std::uint16_t identifier, std::uint16_t sequence,
                    IPv4Bytes peer) {
  IcmpMessage message;
  message.Type = type;
  message.Source = source;
  message.Echo = IcmpEchoKey{identifier, sequence, peer};
  return message;
}

// In a reply the answering host is both source and peer, so one address fills both.
IcmpMessage Reply(IPv4Bytes from, std::uint16_t sequence, std::uint16_t identifier = kOurs) {
  return Message(kIcmpEchoReply, from, identifier, sequence, from);
}

// Rows are filled by position, so a new field belongs at the end with a default, or the existing
// rows shift. Rows that expect no answer but set errors write roEcho only to reach that last
// field.
struct Row {
  const char* what;
  IcmpMessage message;
  std::uint16_t firstSequence;
  // Empty when the message must not count as an answer; outcome is then not compared.
  std::optional<std::size_t> index;
  TReplyOutcome outcome = roEcho;
  RoundErrors errors = RoundErrors::PassOver;  // FailTarget: as the window sweeps
  // GoogleTest finds this by argument-dependent lookup and prints the row's description as the
  // parameter.
  friend void PrintTo(const Row& row, std::ostream* os) { *os << row.what; }
};

class MatchRoundAnswerTable : public testing::TestWithParam<Row> {};

TEST_P(MatchRoundAnswerTable, TakesOnlyAnswersToOurOwnRequests) {
  const Row& row = GetParam();
  auto answer = MatchRoundAnswer(row.message, kOurs, row.firstSequence, kTargets, row.errors);
  // Has to be fatal: the checks below dereference both optionals. Rows where both are empty end at
  // the return.
  ASSERT_EQ(answer.has_value(), row.index.has_value()) << row.what;
  if (!answer) return;
  EXPECT_EQ(answer->index, *row.index) << row.what;
  EXPECT_EQ(answer->outcome, row.outcome) << row.what;
}

// With targets at indexes 0 to 2 and a first sequence of 100, only 100 to 102 belong to the round,
// so 99 and 103 just miss it. From 65534 the requests carry 65534, 65535 and 0, which makes
// sequence 0 index 2.
INSTANTIATE_TEST_SUITE_P(
    Table, MatchRoundAnswerTable,
    testing::Values(
        Row{"a reply from the host asked", Reply({192, 0, 2, 11}, 101), 100, 1},
        Row{"the same host twice: each request its own answer", Reply({192, 0, 2, 10}, 102), 100, 2},
        Row{"a reply from another host with that sequence number", Reply({192, 0, 2, 10}, 101), 100, std::nullopt},
        Row{"a reply of another program", Reply({192, 0, 2, 11}, 101, 0x1111), 100, std::nullopt},
        Row{"a sequence number before the round", Reply({192, 0, 2, 10}, 99), 100, std::nullopt},
        Row{"a sequence number after the round", Reply({192, 0, 2, 10}, 103), 100, std::nullopt},
        Row{"sequence numbers wrap after 65535", Reply({192, 0, 2, 10}, 0), 65534, 2},
        Row{"our own request seen on loopback", Message(kIcmpEchoRequest, {192, 0, 2, 10}, kOurs, 100, {192, 0, 2, 10}),
            100, 0},
        Row{"a router: unreachable, quoting the request to the host",
            Message(kIcmpDestinationUnreachable, kRouter, kOurs, 101, {192, 0, 2, 11}), 100, 1, roUnreachable},
        Row{"a router: time exceeded", Message(kIcmpTimeExceeded, kRouter, kOurs, 100, {192, 0, 2, 10}), 100, 0,
            roTtlExpired},
        Row{"an error quoting a request to someone else",
            Message(kIcmpDestinationUnreachable, kRouter, kOurs, 101, {192, 0, 2, 10}), 100, std::nullopt},
        Row{"a redirect about our request ends nothing",
            Message(kIcmpRedirect, kRouter, kOurs, 100, {192, 0, 2, 10}), 100, std::nullopt},
        Row{"where other errors fail: a redirect about our request fails it",
            Message(kIcmpRedirect, kRouter, kOurs, 101, {192, 0, 2, 11}), 100, 1, roError, RoundErrors::FailTarget},
        Row{"where other errors fail: a source quench about our request fails it",
            Message(kIcmpSourceQuench, kRouter, kOurs, 102, {192, 0, 2, 10}), 100, 2, roError, RoundErrors::FailTarget},
        Row{"where other errors fail: a parameter problem about our request fails it",
            Message(kIcmpParameterProblem, kRouter, kOurs, 100, {192, 0, 2, 10}), 100, 0, roError,
            RoundErrors::FailTarget},
        Row{"where other errors fail: a redirect about a request to someone else is still no answer",
            Message(kIcmpRedirect, kRouter, kOurs, 101, {192, 0, 2, 10}), 100, std::nullopt, roEcho,
            RoundErrors::FailTarget},
        Row{"where other errors fail: a redirect about another program's request is still no answer",
            Message(kIcmpRedirect, kRouter, 0x1111, 100, {192, 0, 2, 10}), 100, std::nullopt, roEcho,
            RoundErrors::FailTarget},
        Row{"where other errors fail: an unreachable stays unreachable",
            Message(kIcmpDestinationUnreachable, kRouter, kOurs, 100, {192, 0, 2, 10}), 100, 0, roUnreachable,
            RoundErrors::FailTarget}));

// Kept out of the table because Message always fills in the echo key, and here it must stay unset.
TEST(MatchRoundAnswer, AMessageQuotingNoEchoRequestIsNoAnswer) {
  IcmpMessage message;
  message.Type = kIcmpDestinationUnreachable;
  message.Source = kRouter;
  EXPECT_FALSE(MatchRoundAnswer(message, kOurs, 0, kTargets, RoundErrors::PassOver).has_value());
}

}  // namespace
