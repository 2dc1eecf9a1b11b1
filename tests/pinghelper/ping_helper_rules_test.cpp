// SPDX-License-Identifier: GPL-3.0-or-later
// What kelvano-ping-helper sends for a program and what it passes back, as
// tables of hand-made requests and datagrams. The helper holds a raw socket
// for a process that may run anybody's code (a Qt plugin): whatever bytes
// that code sends, only an echo request with the helper's identifier may
// leave, and only what answers a request the helper sent may come back.

#include "net/icmp/icmp_checksum.h"
#include "net/icmp/icmp_format.h"
#include "net/icmp/ping_helper_protocol.h"
#include "pinghelper/ping_helper_rules.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kId = 0x3039;
constexpr std::uint16_t kOtherId = 0x1234;
constexpr std::uint16_t kSequence = 3489;
using Address = std::array<std::uint8_t, 4>;
constexpr Address kClient{198, 51, 100, 1}, kPeer{198, 51, 100, 2}, kOtherHost{198, 51, 100, 77};

// An ICMP message of `type` and `code` with identifier, sequence number and
// `extra` bytes of payload ("E").
Bytes Icmp(std::uint8_t type, std::uint8_t code = 0, std::uint16_t id = kId, std::size_t extra = 44,
           std::uint16_t sequence = kSequence) {
  Bytes icmp(kIcmpHeaderSize + extra, 'E');
  icmp[0] = type;
  icmp[1] = code;
  WriteLe16(icmp, kIcmpChecksumOffset, 0);
  WriteLe16(icmp, kIcmpIdentifierOffset, id);
  WriteLe16(icmp, kIcmpSequenceOffset, sequence);
  return icmp;
}

// An IPv4 datagram around `payload`, by default from the peer to the
// client; a header longer than 20 bytes is padded with no-operation options.
Bytes Ip(const Bytes& payload, std::size_t headerLength = 20, std::uint8_t protocol = kIpProtocolIcmp,
         const Address& from = kPeer, const Address& to = kClient) {
  Bytes datagram(headerLength, 0x01);
  datagram[0] = static_cast<std::uint8_t>(0x40 | (headerLength / 4));
  for (std::size_t i = 1; i < 20; ++i) datagram[i] = 0;
  const std::size_t total = headerLength + payload.size();
  datagram[2] = static_cast<std::uint8_t>(total >> 8);
  datagram[3] = static_cast<std::uint8_t>(total);
  datagram[kIpv4TtlOffset] = 64;
  datagram[kIpv4ProtocolOffset] = protocol;
  std::memcpy(&datagram[kIpv4SourceOffset], from.data(), 4);
  std::memcpy(&datagram[kIpv4DestinationOffset], to.data(), 4);
  datagram.insert(datagram.end(), payload.begin(), payload.end());
  return datagram;
}

// A datagram as the client sent it, to `to`.
Bytes Sent(const Bytes& payload, std::size_t headerLength = 20, std::uint8_t protocol = kIpProtocolIcmp,
           const Address& to = kPeer) {
  return Ip(payload, headerLength, protocol, kClient, to);
}

// An ICMP error message of `type` quoting `quoted`, sent by `from`.
Bytes ErrorQuoting(std::uint8_t type, const Bytes& quoted, const Address& from = kPeer) {
  Bytes icmp{type, 0, 0, 0, 0, 0, 0, 0};
  icmp.insert(icmp.end(), quoted.begin(), quoted.end());
  return Ip(icmp, 20, kIpProtocolIcmp, from);
}

Bytes Cut(Bytes bytes, std::size_t length) {
  bytes.resize(length);
  return bytes;
}

Bytes SetByte(Bytes bytes, std::size_t offset, std::uint8_t value) {
  bytes[offset] = value;
  return bytes;
}

// --- requests ------------------------------------------------------------------

// A request record for `message` to 198.51.100.2, changed by `edit`.
Bytes Record(const Bytes& message, const std::function<void(PingHelperRequest&)>& edit = {}) {
  PingHelperRequest request;
  const std::uint8_t to[] = {198, 51, 100, 2};
  std::memcpy(request.destination, to, 4);
  request.length = static_cast<std::uint16_t>(std::min(message.size(), sizeof request.message));
  std::memcpy(request.message, message.data(), request.length);
  if (edit) edit(request);
  Bytes record(sizeof request);
  std::memcpy(record.data(), &request, sizeof request);
  return record;
}

struct RequestCase {
  const char* name;
  Bytes record;
  bool accepted;
  std::size_t recordLength = sizeof(PingHelperRequest);  // as the helper's receive call saw it
};

TEST(PingHelperRequests, OnlyEchoRequestsOfBoundedLengthLeave) {
  // The program's own request: 52 bytes, identifier as the program wrote it.
  const Bytes ours = Icmp(kIcmpEchoRequest, 0, kOtherId);
  // What a plugin might try instead: an IPv4 header with a forged source
  // and a UDP datagram behind it, handed over as "the message".
  Bytes forgedUdp = Ip(Bytes{0x30, 0x39, 0x00, 0x09, 0x00, 0x10, 0x00, 0x00, 'f', 'o', 'r', 'g', 'e', 'd', '!', '!'},
                       20, 17);
  forgedUdp[kIpv4SourceOffset] = 203;

  const RequestCase cases[] = {
      {"the program's 52-byte request", Record(ours), true},
      {"a bare header", Record(Cut(ours, kIcmpHeaderSize)), true},
      {"the largest payload", Record(Icmp(kIcmpEchoRequest, 0, kId, kPingHelperMaxEchoPayload)), true},

      {"7 bytes", Record(ours, [](auto& r) { r.length = 7; }), false},
      {"no bytes", Record(ours, [](auto& r) { r.length = 0; }), false},
      {"one byte too many", Record(ours, [](auto& r) { r.length = kPingHelperMaxEchoMessage + 1; }), false},
      {"an echo reply", Record(Icmp(kIcmpEchoReply)), false},
      {"code 1", Record(Icmp(kIcmpEchoRequest, 1)), false},
      {"a timestamp request", Record(Icmp(13)), false},
      {"a redirect", Record(Icmp(kIcmpRedirect)), false},
      {"an IPv4 header with a forged source and UDP", Record(forgedUdp), false},
      {"bytes past the length", Record(Cut(ours, 20), [](auto& r) { r.message[30] = 1; }), false},
      {"another tag", Record(ours, [](auto& r) { r.tag = PingHelperTag::Open; }), false},
      {"reserved not zero", Record(ours, [](auto& r) { r.reserved = 1; }), false},
      {"a record cut short", Cut(Record(ours), sizeof(PingHelperRequest) - 1), false,
       sizeof(PingHelperRequest) - 1},
      {"a longer record", Record(ours), false, sizeof(PingHelperRequest) + 16},
  };
  for (const auto& c : cases) {
    const auto echo = AcceptRequest(c.record, c.recordLength, kId);
    ASSERT_EQ(echo.has_value(), c.accepted) << c.name;
    if (!echo) continue;
    PingHelperRequest request;
    std::memcpy(&request, c.record.data(), sizeof request);
    const std::span<const std::uint8_t> sent(echo->message.data(), echo->length);
    EXPECT_EQ(echo->length, request.length) << c.name;
    EXPECT_EQ(sent[kIcmpTypeOffset], kIcmpEchoRequest) << c.name;
    EXPECT_EQ(sent[kIcmpCodeOffset], 0) << c.name;
    // The helper's identifier, whatever the program wrote, and a checksum
    // that holds over what leaves.
    EXPECT_EQ(ReadLe16(sent, kIcmpIdentifierOffset), kId) << c.name;
    EXPECT_EQ(InternetChecksum(sent), 0) << c.name;
    EXPECT_TRUE(std::equal(sent.begin() + kIcmpSequenceOffset, sent.end(), request.message + kIcmpSequenceOffset))
        << c.name << ": the rest leaves as the program wrote it";
    EXPECT_EQ(echo->destination, (std::array<std::uint8_t, 4>{198, 51, 100, 2})) << c.name;
  }
}

// The program's request, with our identifier already in it, leaves byte for
// byte as the program's own raw socket would have sent it.
TEST(PingHelperRequests, TheProgramsOwnRequestLeavesUnchanged) {
  Bytes ours = Icmp(kIcmpEchoRequest, 0, kId);
  WriteLe16(ours, kIcmpChecksumOffset, InternetChecksum(ours));
  const auto echo = AcceptRequest(Record(ours), sizeof(PingHelperRequest), kId);
  ASSERT_TRUE(echo.has_value());
  EXPECT_EQ(Bytes(echo->message.begin(), echo->message.begin() + static_cast<long>(echo->length)), ours);
}

// --- datagrams -------------------------------------------------------------------

struct DatagramCase {
  const char* name;
  Bytes datagram;
  bool forwarded;
};

using Clock = OutstandingRequests::Clock;
const Clock::time_point kSentAt = Clock::time_point{} + std::chrono::hours(1);

// The helper's table after it sent the one request the datagrams below
// answer or not: to the peer, with our identifier and sequence number.
OutstandingRequests OurRequest() {
  OutstandingRequests sent(16, kPingHelperAnswerLifetime);
  sent.Add({kPeer, kId, kSequence}, kSentAt);
  return sent;
}

TEST(PingHelperDatagrams, OnlyAnswersToTheRequestSentReachTheProgram) {
  const OutstandingRequests sent = OurRequest();
  const Bytes ourRequest = Sent(Icmp(kIcmpEchoRequest));
  const Bytes othersRequest = Sent(Icmp(kIcmpEchoRequest, 0, kOtherId));
  // Requests this helper never sent, although they carry its identifier:
  // another user's, whose process id matches the program's.
  const Bytes anotherSequence = Sent(Icmp(kIcmpEchoRequest, 0, kId, 44, kSequence + 1));
  const Bytes toAnotherHost = Sent(Icmp(kIcmpEchoRequest), 20, kIpProtocolIcmp, kOtherHost);
  const DatagramCase cases[] = {
      {"echo reply", Ip(Icmp(kIcmpEchoReply)), true},
      {"echo reply behind ip options", Ip(Icmp(kIcmpEchoReply), 24), true},
      {"our request seen on loopback", ourRequest, true},
      {"unreachable quoting our request", ErrorQuoting(kIcmpDestinationUnreachable, ourRequest), true},
      {"source quench quoting it", ErrorQuoting(kIcmpSourceQuench, ourRequest), true},
      {"redirect quoting it", ErrorQuoting(kIcmpRedirect, ourRequest), true},
      {"time exceeded quoting it", ErrorQuoting(kIcmpTimeExceeded, ourRequest), true},
      {"parameter problem quoting it", ErrorQuoting(kIcmpParameterProblem, ourRequest), true},
      {"a quote of header and 8 bytes", ErrorQuoting(kIcmpTimeExceeded, Cut(ourRequest, 28)), true},
      {"a quoted header with options", ErrorQuoting(kIcmpDestinationUnreachable, Sent(Icmp(kIcmpEchoRequest), 28)),
       true},
      {"a router's error quoting it", ErrorQuoting(kIcmpTimeExceeded, ourRequest, kOtherHost), true},

      {"another program's echo reply", Ip(Icmp(kIcmpEchoReply, 0, kOtherId)), false},
      {"another program's request", othersRequest, false},
      {"unreachable quoting another program's request", ErrorQuoting(kIcmpDestinationUnreachable, othersRequest),
       false},
      {"an echo reply with a sequence number never sent", Ip(Icmp(kIcmpEchoReply, 0, kId, 44, kSequence + 1)),
       false},
      {"the echo reply from another host", Ip(Icmp(kIcmpEchoReply), 20, kIpProtocolIcmp, kOtherHost), false},
      {"a request to another host", toAnotherHost, false},
      {"unreachable quoting a request with another sequence number",
       ErrorQuoting(kIcmpDestinationUnreachable, anotherSequence), false},
      {"unreachable quoting a request to another host", ErrorQuoting(kIcmpDestinationUnreachable, toAnotherHost),
       false},
      {"unreachable quoting an echo reply", ErrorQuoting(kIcmpDestinationUnreachable, Sent(Icmp(kIcmpEchoReply))),
       false},
      {"unreachable quoting udp with our bytes",
       ErrorQuoting(kIcmpDestinationUnreachable, Sent(Icmp(kIcmpEchoRequest), 20, 17)), false},
      {"a quote cut inside the request", ErrorQuoting(kIcmpTimeExceeded, Cut(ourRequest, 27)), false},
      {"a quote cut inside its header", ErrorQuoting(kIcmpTimeExceeded, Cut(ourRequest, 19)), false},
      {"timestamp request with our identifier", Ip(Icmp(13)), false},
      {"timestamp reply with our identifier", Ip(Icmp(14)), false},
      {"router advertisement", Ip(Icmp(9)), false},
      {"information reply", Ip(Icmp(16)), false},
      {"echo reply in a udp datagram", Ip(Icmp(kIcmpEchoReply), 20, 17), false},
      {"an IPv6 version field", SetByte(Ip(Icmp(kIcmpEchoReply)), 0, 0x65), false},

      // Header lengths below 20 bytes, outside and quoted: such a header
      // cannot say where the message starts.
      {"8 bytes, header length 0", Bytes{0x40, 0, 0, 8, 0, 0, 0, 0}, false},
      {"header length 0 in front of a reply", SetByte(Ip(Icmp(kIcmpEchoReply)), 0, 0x40), false},
      {"header length 16 in front of a reply", SetByte(Ip(Icmp(kIcmpEchoReply)), 0, 0x44), false},
      {"quoted header length 16",
       ErrorQuoting(kIcmpDestinationUnreachable, SetByte(ourRequest, 0, 0x44)), false},
      {"quoted header length 0", ErrorQuoting(kIcmpTimeExceeded, SetByte(ourRequest, 0, 0x40)), false},
      {"header and 7 bytes", Cut(Ip(Icmp(kIcmpEchoReply)), 27), false},
      {"nothing", Bytes{}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ForwardsDatagram(c.datagram, sent, kSentAt + std::chrono::milliseconds(5)), c.forwarded) << c.name;
}

// The reply and an error about the request pass while the request is
// awaited, and neither once its lifetime is over.
TEST(PingHelperDatagrams, AnswersPassOnlyWithinTheRequestsLifetime) {
  const OutstandingRequests sent = OurRequest();
  const Bytes reply = Ip(Icmp(kIcmpEchoReply));
  const Bytes error = ErrorQuoting(kIcmpTimeExceeded, Sent(Icmp(kIcmpEchoRequest)));
  const struct {
    Clock::duration after;
    bool forwarded;
  } cases[] = {
      {Clock::duration::zero(), true},
      {std::chrono::seconds(1), true},
      {kPingHelperAnswerLifetime - Clock::duration(1), true},
      {kPingHelperAnswerLifetime, false},
      {std::chrono::hours(1), false},
  };
  for (const auto& c : cases) {
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(c.after).count();
    EXPECT_EQ(ForwardsDatagram(reply, sent, kSentAt + c.after), c.forwarded) << "reply " << at << " ms after";
    EXPECT_EQ(ForwardsDatagram(error, sent, kSentAt + c.after), c.forwarded) << "error " << at << " ms after";
  }
}

// The key of what leaves is what its answers carry.
TEST(PingHelperRequests, WhatLeavesIsAwaitedUnderItsDestinationIdentifierAndSequence) {
  const Bytes record = Record(Icmp(kIcmpEchoRequest, 0, kOtherId, 44, 4242));
  const auto echo = AcceptRequest(record, sizeof(PingHelperRequest), kId);
  ASSERT_TRUE(echo.has_value());
  EXPECT_EQ(echo->Key(), (EchoKey{kPeer, kId, 4242}));
}

}  // namespace
