// SPDX-License-Identifier: GPL-3.0-or-later
// Which received datagrams answer a probe, as one table of hand-made
// datagrams. A raw socket sees every ICMP message of the machine, so only
// messages about our own request may end the probe.

#include "net/base/errors.h"
#include "net/probe/echo_probe.h"
#include "net/icmp/icmp_answer.h"
#include "net/icmp/icmp_echo_request.h"
#include "net/icmp/icmp_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The addresses play fixed roles in the tables: kLocal is the probing side, kHost the one asked,
// kRouter a third party that reports errors, and kStranger a sender or target that must not match.
// Swapping two of them would change which rows count as answers.
const IPv4Bytes kLocal{198, 51, 100, 1};
const IPv4Bytes kHost{198, 51, 100, 2};
const IPv4Bytes kRouter{203, 0, 113, 254};
const IPv4Bytes kStranger{198, 51, 100, 77};
const IPv4Bytes kLoopback{127, 0, 0, 1};
constexpr std::uint16_t kOurId = 0x4242;
constexpr std::uint16_t kOurSequence = 3489;
// The key a message must match in full. The reply rows each change one part, the sequence, the
// identifier or the sender, and all of those must be passed over.
const IcmpEchoKey kOurs{kOurId, kOurSequence, kHost};

// An echo message of `type` as the probe builds it.
Bytes Echo(std::uint8_t type, std::uint16_t id = kOurId, std::uint16_t sequence = kOurSequence) {
  // The message is built as a request and then only its first byte, the ICMP type, is overwritten.
  // Everything else, the checksum field included, stays as the builder left it, so Echo(0) differs
  // from our request in the type alone.
  EchoRequest request = BuildEchoRequest({id, sequence, 123456}, "");
  request[0] = type;
  return Bytes(request.begin(), request.end());
}

// An IPv4 datagram carrying ICMP (or `protocol`); a header longer than 20
// bytes is padded with no-operation options.
Bytes Ip(const IPv4Bytes& from, const IPv4Bytes& to, const Bytes& payload, std::uint8_t ttl = 57,
         std::size_t headerLength = 20, std::uint8_t protocol = 1) {
  // The whole header starts out as no-operation options (0x01). The fixed 20 bytes are overwritten
  // below, so only bytes from 20 on keep the filler. headerLength must be a multiple of 4 from 20
  // to 60: a smaller one would make the fixed writes run past the header, a larger one would spill
  // into the version bits.
  Bytes datagram(headerLength, 0x01);
  // Version 4 sits in the upper half of the byte and the header length in 4-byte words in the
  // lower half: 20 bytes give 0x45, 24 give 0x46 and 60 give 0x4F.
  datagram[0] = static_cast<std::uint8_t>(0x40 | (headerLength / 4));
  datagram[1] = 0;
  const std::size_t total = headerLength + payload.size();
  // The total length goes in network byte order. A 20-byte header with a 52-byte echo message
  // makes 72, stored as 0x00 0x48.
  datagram[2] = static_cast<std::uint8_t>(total >> 8);
  datagram[3] = static_cast<std::uint8_t>(total);
  // This clearing has to come before the time-to-live, protocol and addresses are written, since
  // they all lie within these bytes. The header checksum at bytes 10 and 11 stays zero.
  for (std::size_t i = 4; i < 20; ++i) datagram[i] = 0;
  datagram[8] = ttl;
  datagram[9] = protocol;
  std::copy(from.begin(), from.end(), datagram.begin() + 12);
  std::copy(to.begin(), to.end(), datagram.begin() + 16);
  datagram.insert(datagram.end(), payload.begin(), payload.end());
  return datagram;
}

// An ICMP error message quoting `quoted`.
Bytes Error(std::uint8_t type, std::uint8_t code, const Bytes& quoted) {
  // Eight header bytes with a zero checksum, then the quoted datagram directly behind them, so a
  // quote starts 8 bytes after the outer IPv4 header.
  Bytes icmp{type, code, 0, 0, 0, 0, 0, 0};
  icmp.insert(icmp.end(), quoted.begin(), quoted.end());
  return icmp;
}

// Our request as it left, ready to be quoted.
Bytes OurRequest(std::size_t headerLength = 20) { return Ip(kLocal, kHost, Echo(8), 128, headerLength); }

Bytes Cut(Bytes bytes, std::size_t length) {
  // Length fields inside the bytes are not adjusted, so a cut datagram still announces its old
  // total length. A length above the current size would append zeros instead of cutting.
  bytes.resize(length);
  return bytes;
}

// `datagram` with the IPv4 header length field (in 4-byte words) set to `words`.
Bytes WithHeaderWords(Bytes datagram, std::uint8_t words) {
  // Only the announced length changes and no byte moves. With 4 words the first byte becomes 0x44,
  // which claims a 16-byte header while the message still starts at byte 20. Values above 15 would
  // alter the version.
  datagram[0] = static_cast<std::uint8_t>(0x40 | words);
  return datagram;
}

// The status expected when the message ends the probe. byteCount covers the whole datagram with
// its outer IPv4 header, and source is the sender of that datagram, which for an error is the
// router and not the host asked.
struct Answer {
  TReplyOutcome outcome;
  std::int32_t byteCount;
  IPv4Bytes source;
  std::uint8_t type;
  std::uint8_t ttl;
};
// The message is not about our request: ProbeOutcome returns no outcome and throws nothing, so a
// probe would go on waiting.
struct PassedOver {};
// A KelvanoError with exactly this text, whether it is thrown while decoding or while deciding the
// outcome.
struct Fails {
  std::string message;
};
using Expected = std::variant<Answer, PassedOver, Fails>;

// A row is judged against kOurs unless it brings its own key, as the loopback row does because its
// replying host is 127.0.0.1.
struct Case {
  const char* name;
  Bytes datagram;
  Expected expected;
  IcmpEchoKey ours = kOurs;
};

// Runs the second step, from decoded message to outcome and status, and compares it with the row.
// A failing ASSERT here leaves only this function, so the caller's loop goes on with the next row.
void Check(const Case& c, const IcmpMessage& message) {
  std::optional<TReplyOutcome> outcome;
  std::string failure;
  // The error text is kept rather than judged here, so that an unexpected error shows up in the
  // comparisons below with its message. An empty text means nothing was thrown.
  try {
    outcome = ProbeOutcome(message, c.ours);
  } catch (const KelvanoError& error) {
    failure = error.what();
  }
  if (const auto* fails = std::get_if<Fails>(&c.expected)) {
    EXPECT_EQ(failure, fails->message) << c.name;
  } else if (std::holds_alternative<PassedOver>(c.expected)) {
    EXPECT_EQ(failure, "") << c.name;
    EXPECT_FALSE(outcome.has_value()) << c.name;
  } else {
    const auto& answer = std::get<Answer>(c.expected);
    ASSERT_EQ(failure, "") << c.name;
    // The outcome is dereferenced next, so this has to stop the function when there is none.
    ASSERT_TRUE(outcome.has_value()) << c.name;
    const TReplyStatus status = AnswerStatus(message, *outcome);
    EXPECT_EQ(status.Outcome, answer.outcome) << c.name;
    EXPECT_EQ(status.ByteCount, answer.byteCount) << c.name;
    EXPECT_EQ(status.SourceAddress, FormatIPv4(answer.source)) << c.name;
    EXPECT_EQ(status.IcmpType, answer.type) << c.name;
    // For an error message this number can only come from the quoted request, as the error's own
    // header holds zeros there.
    EXPECT_EQ(status.SequenceNumber, c.ours.Sequence) << c.name;
    EXPECT_EQ(status.Ttl, answer.ttl) << c.name;
    // AnswerStatus gets no send time, so the round trip stays zero at this stage.
    EXPECT_EQ(status.RoundTripMs, 0u) << c.name;
  }
}

TEST(EchoAnswer, RawDatagramsAreMatchedByIdentifierSequenceAndHost) {
  // Byte counts add up from the parts: an echo message is 52 bytes, so a plain reply is 20 + 52 =
  // 72, and an error quoting our request is 20 + 8 + 72 = 100. With a 28-byte quoted header it is
  // 108, and a quote cut to 28 bytes gives 56. The redirect rows show that ownership outranks
  // type: one about another identifier is passed over, one about ours fails. A bad outer header is
  // an error, while a bad quoted header only means no match.
  const Case cases[] = {
      {"echo reply", Ip(kHost, kLocal, Echo(0)), Answer{roEcho, 72, kHost, 0, 57}},
      {"echo reply with ip options", Ip(kHost, kLocal, Echo(0), 60, 24), Answer{roEcho, 76, kHost, 0, 60}},
      {"own request on loopback", Ip(kLoopback, kLoopback, Echo(8), 128), Answer{roEcho, 72, kLoopback, 8, 128},
       IcmpEchoKey{kOurId, kOurSequence, kLoopback}},
      {"unreachable quoting our request", Ip(kRouter, kLocal, Error(3, 0, OurRequest()), 64),
       Answer{roUnreachable, 100, kRouter, 3, 64}},
      {"time exceeded quoting our request", Ip(kRouter, kLocal, Error(11, 0, OurRequest()), 250),
       Answer{roTtlExpired, 100, kRouter, 11, 250}},
      // The quoted request is found through the quoted header's own length.
      {"quoted header longer than outer", Ip(kRouter, kLocal, Error(3, 1, OurRequest(28))),
       Answer{roUnreachable, 108, kRouter, 3, 57}},
      {"outer header longer than quoted", Ip(kRouter, kLocal, Error(11, 0, OurRequest()), 57, 32),
       Answer{roTtlExpired, 112, kRouter, 11, 57}},
      {"quote cut after 8 bytes of the request", Ip(kRouter, kLocal, Error(3, 3, Cut(OurRequest(), 28))),
       Answer{roUnreachable, 56, kRouter, 3, 57}},

      {"reply with another sequence", Ip(kHost, kLocal, Echo(0, kOurId, kOurSequence + 1)), PassedOver{}},
      {"reply with another identifier", Ip(kHost, kLocal, Echo(0, 0x4243)), PassedOver{}},
      {"reply from another sender", Ip(kStranger, kLocal, Echo(0)), PassedOver{}},
      {"someone's request to us", Ip(kStranger, kLocal, Echo(8, 0x1111)), PassedOver{}},
      {"unreachable about a request to another host",
       Ip(kRouter, kLocal, Error(3, 1, Ip(kLocal, kStranger, Echo(8)))), PassedOver{}},
      {"unreachable about another identifier",
       Ip(kRouter, kLocal, Error(3, 1, Ip(kLocal, kHost, Echo(8, 0x9999)))), PassedOver{}},
      {"time exceeded about another sequence",
       Ip(kRouter, kLocal, Error(11, 0, Ip(kLocal, kHost, Echo(8, kOurId, 1)))), PassedOver{}},
      {"unreachable quoting a reply, not a request",
       Ip(kRouter, kLocal, Error(3, 1, Ip(kLocal, kHost, Echo(0)))), PassedOver{}},
      {"unreachable quoting udp that looks like ours",
       Ip(kRouter, kLocal, Error(3, 3, Ip(kLocal, kHost, Echo(8), 64, 20, 17))), PassedOver{}},
      {"quoted request cut short", Ip(kRouter, kLocal, Error(3, 1, Cut(OurRequest(), 27))), PassedOver{}},
      {"quoted header cut short", Ip(kRouter, kLocal, Error(11, 0, Cut(OurRequest(), 12))), PassedOver{}},
      {"redirect quoting someone else's request",
       Ip(kRouter, kLocal, Error(5, 1, Ip(kLocal, kHost, Echo(8, 0x7777)))), PassedOver{}},
      {"timestamp reply", Ip(kHost, kLocal, Cut(Echo(14), 20)), PassedOver{}},

      {"redirect quoting our request", Ip(kRouter, kLocal, Error(5, 1, OurRequest())),
       Fails{"Non-echo type response received"}},
      {"parameter problem quoting our request", Ip(kRouter, kLocal, Error(12, 0, OurRequest())),
       Fails{"Non-echo type response received"}},
      {"source quench quoting our request", Ip(kRouter, kLocal, Error(4, 0, OurRequest())),
       Fails{"Non-echo type response received"}},
      {"header and 7 bytes", Ip(kHost, kLocal, Cut(Echo(0), 7)), Fails{"Not enough bytes received"}},
      {"long header, short message", Cut(Ip(kHost, kLocal, Echo(0), 57, 60), 67), Fails{"Not enough bytes received"}},
      // A header length below 20 bytes is a lie: the datagram counts as too
      // short rather than be read where its header says the message starts.
      // With length 0 an 8-byte datagram was read up to byte 15.
      {"8 bytes, header length 0", Bytes{0x40, 0, 0, 8, 0, 0, 0, 0}, Fails{"Not enough bytes received"}},
      {"8 bytes, header length 2", Bytes{0x42, 0, 0, 8, 0, 0, 0, 0}, Fails{"Not enough bytes received"}},
      {"header length 16 with an echo reply behind 20 bytes",
       WithHeaderWords(Ip(kHost, kLocal, Echo(0)), 4), Fails{"Not enough bytes received"}},
      {"header length 0 in front of a whole reply", WithHeaderWords(Ip(kHost, kLocal, Echo(0)), 0),
       Fails{"Not enough bytes received"}},
      {"unreachable quoting a header of length 16", Ip(kRouter, kLocal, Error(3, 1, WithHeaderWords(OurRequest(), 4))),
       PassedOver{}},
      {"time exceeded quoting a header of length 0", Ip(kRouter, kLocal, Error(11, 0, WithHeaderWords(OurRequest(), 0))),
       PassedOver{}},
  };
  for (const auto& c : cases) {
    std::optional<IcmpMessage> message;
    try {
      message = DecodeIpDatagram(c.datagram);
    } catch (const KelvanoError& error) {
      const auto* fails = std::get_if<Fails>(&c.expected);
      // A row that expected an answer or a pass-over ends the whole test here, since there is no
      // expectation left to compare the error with.
      ASSERT_NE(fails, nullptr) << c.name << ": " << error.what();
      EXPECT_EQ(error.what(), fails->message) << c.name;
      // Nothing was decoded, so message is still empty and must not reach Check.
      continue;
    }
    Check(c, *message);
  }
}

// The datagram socket hands over replies without their IPv4 header and
// errors through its error queue; the same rules decide.
TEST(EchoAnswer, DatagramSocketMessagesFollowTheSameRules) {
  // The quote has no IPv4 header in front here. The host the request went to is handed to
  // DecodeErrorQueueMessage as a separate address instead, which is how the row with kStranger
  // differs from ours.
  const Bytes quotedOurs = Echo(8);
  struct DatagramCase {
    const char* name;
    // Decoding is put off until the loop calls it, because an error thrown while the table was
    // being built would escape the try block below. The counts still include headers the socket
    // never delivered: 52 + 20 = 72 for a reply, and 20 + 8 + 20 + 52 = 100 for an error.
    std::function<IcmpMessage()> decode;
    Expected expected;
  } const cases[] = {
      {"echo reply counts a 20-byte header", [] { return DecodeDatagramSocketMessage(Echo(0), kHost, 64); },
       Answer{roEcho, 72, kHost, 0, 64}},
      {"reply with another sequence",
       [] { return DecodeDatagramSocketMessage(Echo(0, kOurId, 1), kHost, 64); }, PassedOver{}},
      {"reply from another sender", [] { return DecodeDatagramSocketMessage(Echo(0), kStranger, 64); },
       PassedOver{}},
      {"7 bytes", [] { return DecodeDatagramSocketMessage(Cut(Echo(0), 7), kHost, 64); },
       Fails{"Not enough bytes received"}},
      {"unreachable from the router",
       [&] { return DecodeErrorQueueMessage(3, 0, kRouter, kHost, quotedOurs, 63); },
       Answer{roUnreachable, 100, kRouter, 3, 63}},
      {"time exceeded", [&] { return DecodeErrorQueueMessage(11, 0, kRouter, kHost, quotedOurs, 1); },
       Answer{roTtlExpired, 100, kRouter, 11, 1}},
      {"redirect quoting our request",
       [&] { return DecodeErrorQueueMessage(5, 1, kRouter, kHost, quotedOurs, 64); },
       Fails{"Non-echo type response received"}},
      {"error about a request to another host",
       [&] { return DecodeErrorQueueMessage(3, 1, kRouter, kStranger, quotedOurs, 64); }, PassedOver{}},
      {"quoted request cut short",
       [&] { return DecodeErrorQueueMessage(3, 1, kRouter, kHost, Cut(quotedOurs, 7), 64); }, PassedOver{}},
  };
  for (const auto& c : cases) {
    std::optional<IcmpMessage> message;
    try {
      message = c.decode();
    } catch (const KelvanoError& error) {
      const auto* fails = std::get_if<Fails>(&c.expected);
      ASSERT_NE(fails, nullptr) << c.name << ": " << error.what();
      EXPECT_EQ(error.what(), fails->message) << c.name;
      continue;
    }
    // Check never reads the datagram, so it is left empty, and the key falls back to kOurs.
    Check({c.name, {}, c.expected}, *message);
  }
}

}  // namespace
