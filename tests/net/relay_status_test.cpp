// SPDX-License-Identifier: GPL-3.0-or-later
// A relay's status answer read back: what kelvano-cli status --json writes,
// and what a relay could send instead, none of which may pass for an answer.
#include "net/names/host_to_address.h"
#include "net/remote/relay_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// As kelvano-cli writes it for a host answering its echo request, one
// answering a TCP connect, a silent and a failing host.
constexpr char kAnswer[] = R"json([
  {
    "host": "198.51.100.7",
    "address": "198.51.100.7",
    "outcome": "on",
    "answered": true,
    "roundTripMs": 0.412,
    "from": "198.51.100.7",
    "ttl": 64,
    "by": "icmp",
    "error": null
  },
  {
    "host": "198.51.100.9",
    "address": "198.51.100.9",
    "outcome": "on",
    "answered": true,
    "roundTripMs": 0.2,
    "from": "198.51.100.9",
    "ttl": null,
    "by": "tcp:22",
    "error": null
  },
  {
    "host": "198.51.100.8",
    "address": "198.51.100.8",
    "outcome": "off",
    "answered": false,
    "roundTripMs": null,
    "from": null,
    "ttl": null,
    "by": null,
    "error": null
  },
  {
    "host": "198.51.100.255",
    "address": "198.51.100.255",
    "outcome": "error",
    "answered": false,
    "roundTripMs": null,
    "from": null,
    "ttl": null,
    "error": {"code": "permission-denied", "message": "permission denied (a \"broadcast\" address?)"}
  }
]
)json";

// The answer is looked up by address bytes, not by position, so each host's outcome must be filed
// under its own address. One of the four entries has no "by" key at all and several carry nulls,
// and the answer is still read.
TEST(RelayStatusAnswer, ReadsEachAddressesOutcomeAsTheRelaySawIt) {
  const auto answer = ParseRelayStatusAnswer(kAnswer);
  // Asserted rather than expected, because the lines below dereference the answer.
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->size(), 4u);
  const SweepResult& on = answer->at({198, 51, 100, 7}).result;
  // The word "on" becomes roEcho whichever check answered: the host that took a TCP connect on
  // port 22 has the same outcome, and only its check tells the two apart.
  EXPECT_EQ(on.outcome, roEcho);
  EXPECT_DOUBLE_EQ(on.roundTripMs, 0.412);
  EXPECT_EQ(FormatIPv4(on.from), "198.51.100.7");
  EXPECT_EQ(on.ttl, 64);
  EXPECT_EQ(answer->at({198, 51, 100, 7}).by, Check::Icmp());
  EXPECT_EQ(answer->at({198, 51, 100, 9}).result.outcome, roEcho);
  EXPECT_EQ(answer->at({198, 51, 100, 9}).by, Check::Tcp(22)) << "the check that answered at the relay";
  // An "off" entry has null for its time, sender and ttl; these nulls are accepted and the outcome
  // is roTimedOut.
  EXPECT_EQ(answer->at({198, 51, 100, 8}).result.outcome, roTimedOut);
  const SweepResult& failed = answer->at({198, 51, 100, 255}).result;
  EXPECT_EQ(failed.outcome, roError);
  // The relay's own error code is not carried over: "permission-denied" arrives here as
  // Fault::Other with the number 0.
  EXPECT_EQ(failed.error, (ErrorCode{Fault::Other, 0}));
  EXPECT_TRUE(ParseRelayStatusAnswer("[]")->empty());
}

// One bad value refuses the whole text, even when the rest of the entry is well formed.
TEST(RelayStatusAnswer, AnythingElseIsNoAnswer) {
  const std::vector<std::string> refused = {
      "",
      "kelvano-cli 0.1",
      "{}",
      "[1]",
      R"([{"address": "198.51.100.7"}])",
      R"([{"address": "198.51.100.7", "outcome": "maybe"}])",
      R"([{"address": "far-pc", "outcome": "on"}])",
      R"([{"address": "198.51.100.7", "outcome": "on", "roundTripMs": -1}])",
      R"([{"address": "198.51.100.7", "outcome": "on", "ttl": 300}])",
      R"([{"address": "198.51.100.7", "outcome": "on", "from": "x"}])",
      R"([{"address": "198.51.100.7", "outcome": "on", "by": "udp:22"}])",
      R"([{"address": "198.51.100.7", "outcome": "on", "by": 22}])",
      R"([{"address": "198.51.100.7", "outcome": "on"}] trailing)",
      R"([{"address": "198.51.100.7", "outcome": "on")",
      R"([{"address": "198.51.100.7", "outcome": "on", "roundTripMs": 1e999}])",
      R"([{"address": "198.51.100.7\u0000", "outcome": "on"}])",
      "[[[[[[[[[[[[]]]]]]]]]]]]",
  };
  for (const auto& text : refused) EXPECT_FALSE(ParseRelayStatusAnswer(text)) << text;
}

TEST(RelayStatusAnswer, TheQuestionIsMadeOfAddressesOnly) {
  // Without ports there is no --tcp word, and the addresses come last, in the order given.
  EXPECT_EQ(RelayStatusWords({{198, 51, 100, 7}, {198, 51, 100, 8}}, 1000),
            (std::vector<std::string>{"kelvano-cli", "status", "--json", "--timeout=1000", "198.51.100.7",
                                      "198.51.100.8"}));
  // Ports share one word, joined by commas: 22 and 3389 become --tcp=22,3389, placed after the
  // timeout and before the addresses.
  EXPECT_EQ(RelayStatusWords({{198, 51, 100, 7}}, 500, {22, 3389}),
            (std::vector<std::string>{"kelvano-cli", "status", "--json", "--timeout=500", "--tcp=22,3389",
                                      "198.51.100.7"}));
}

}  // namespace
