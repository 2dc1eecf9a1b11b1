// SPDX-License-Identifier: GPL-3.0-or-later
// The 52-byte echo request and its checksum, built with a fixed clock and
// process id.

#include "net/icmp/icmp_checksum.h"
#include "net/icmp/icmp_echo_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Fill(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Adding up a message's 16-bit words with its checksum in place gives all
// ones: the check a receiver makes, independent of how the sum was made.
std::uint16_t OnesComplementSum(const Bytes& bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) sum += bytes[i] | (bytes[i + 1] << 8);
  while (sum >> 16) sum = (sum >> 16) + (sum & 0xFFFF);
  return static_cast<std::uint16_t>(sum);
}

TEST(EchoRequest, HasTheFixedLayoutWithFieldsLowByteFirst) {
  // Process 0x51234 keeps its low 16 bits; sequence 3489 is 0x0DA1.
  const EchoRequest request =
      BuildEchoRequest({EchoIdentifierForProcess(0x51234), 3489, 0x11223344}, "");
  const Bytes expected = Concat({
      {0x08, 0x00},              // echo request, code 0
      {0x68, 0x47},              // checksum 0x4768, worked out by hand
      {0x34, 0x12},              // identifier
      {0xA1, 0x0D},              // sequence number
      {0x44, 0x33, 0x22, 0x11},  // clock
      Fill(8, 0),
      Fill(32, 'E'),
  });
  EXPECT_EQ(Bytes(request.begin(), request.end()), expected);
  EXPECT_EQ(OnesComplementSum(expected), 0xFFFF);
}

TEST(EchoRequest, PayloadIsCutOrPaddedToThirtyTwoBytes) {
  struct Case {
    std::string payload;
    Bytes area;
  } const cases[] = {
      {"", Fill(32, 'E')},
      {"abcde", Concat({Text("abcde"), Fill(27, 'E')})},
      {std::string(40, 'x').replace(31, 9, "yzzzzzzzz"), Concat({Fill(31, 'x'), Text("y")})},
      {std::string("a\0b", 3), Concat({{'a', 0, 'b'}, Fill(29, 'E')})},
  };
  for (const auto& c : cases) {
    const EchoRequest request = BuildEchoRequest({0xBEEF, 7, 99}, c.payload);
    EXPECT_EQ(Bytes(request.begin() + 20, request.end()), c.area) << c.payload;
    EXPECT_EQ(OnesComplementSum(Bytes(request.begin(), request.end())), 0xFFFF) << c.payload;
  }
}

TEST(InternetChecksum, FollowsRfc1071) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint16_t checksum;  // as read low byte first
  } const cases[] = {
      // RFC 1071's own example: sum ddf2, checksum 220d on the wire.
      {"rfc example", {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}, 0x0D22},
      // 0xFFFF + 0xFFFF + 1 = 0x1FFFF: the first fold carries again.
      {"second fold", {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}, 0xFFFE},
      {"all zero", Fill(52, 0), 0xFFFF},
      {"odd length", {0x01, 0x02, 0x03}, static_cast<std::uint16_t>(~(0x0201 + 0x0003))},
  };
  for (const auto& c : cases) EXPECT_EQ(InternetChecksum(c.bytes), c.checksum) << c.name;
}

}  // namespace
