// SPDX-License-Identifier: GPL-3.0-or-later
// The network layer's packet builder: a MAC text it cannot read comes back
// as a value, the kind and the bytes concerned, never decoded into a
// message (the list layer words it: tests/list/magic_packet_test.cpp).
#include "net/wake/magic_packet.h"

#include <gtest/gtest.h>

#include <string>

using Kind = MacTextFault::Kind;

TEST(MakeMagicPacket, AReadableTextGivesThePacketAndNoFault) {
  const MagicPacketResult result = MakeMagicPacket("00-11-22-33-44-55");
  EXPECT_FALSE(result.fault.has_value());
  ASSERT_EQ(result.packet.size(), kMagicPacketSize);
  EXPECT_EQ(result.packet.substr(0, 12), std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x00\x11\x22\x33\x44\x55", 12));
  EXPECT_EQ(result.packet.substr(90), result.packet.substr(6, 12));
}

TEST(MakeMagicPacket, ReportsTheFaultAsItsKindAndTheBytesGiven) {
  struct Case {
    std::string mac;
    MacTextFault fault;
  } const cases[] = {
      {"00-11-22-33-44-5G", {Kind::NotAnInteger, "$5G"}},
      {"00-11-22-33-44-5\xE9", {Kind::NotAnInteger, "$5\xE9"}},  // the byte itself, not decoded
      {"0G-1", {Kind::NotAnInteger, "$0G"}},                      // the bad pair before the short text
      {"00-11-22-33-44---", {Kind::TooShort, "00-11-22-33-44---"}},
      {"--\x80", {Kind::TooShort, "--\x80"}},
      {"", {Kind::TooShort, ""}},
  };
  for (const auto& c : cases) {
    const MagicPacketResult result = MakeMagicPacket(c.mac);
    EXPECT_TRUE(result.packet.empty()) << c.mac;
    ASSERT_TRUE(result.fault.has_value()) << c.mac;
    EXPECT_EQ(result.fault->kind, c.fault.kind) << c.mac;
    EXPECT_EQ(result.fault->quote, c.fault.quote) << c.mac;
  }
}
