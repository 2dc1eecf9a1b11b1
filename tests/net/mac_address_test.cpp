// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/wake/mac_address.h"

#include <gtest/gtest.h>

#include <string>

// Covers reading a MAC address from text, writing it back and telling its kind. Accepted notations
// must all parse to the same six bytes and format to one upper-case form with dashes, near misses
// must give no value, and the multicast and broadcast checks run on parsed addresses.
TEST(ParseMacAddress, EveryCommonNotationGivesTheSameBytes) {
  const MacBytes expected{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  for (const char* text : {"00-1a-2b-3c-4d-5e", "00:1A:2B:3C:4D:5E", "001A.2B3C.4D5E", "001a2b3c4d5e",
                           "0:1a:2b:3c:4d:5e", "0-1A-2B-3C-4D-5E"}) {
    const auto mac = ParseMacAddress(text);
    ASSERT_TRUE(mac) << text;
    EXPECT_EQ(*mac, expected) << text;
    EXPECT_EQ(FormatMacDashes(*mac), "00-1A-2B-3C-4D-5E") << text;
  }
  EXPECT_EQ(FormatMacDashes(*ParseMacAddress("8:0:20:1:2:3")), "08-00-20-01-02-03");
}

TEST(ParseMacAddress, RefusesWhatIsNoMacAddress) {
  // Signs, blanks and a 0x prefix are things strtoul would accept, so digits need checking one by
  // one. 0x0011223344 even has the twelve characters of the plain form.
  for (const char* text : {"", "00-11-22-33-44", "00-11-22-33-44-55-66", "00-11-22-33-44-5G", "00:11-22:33-44:55",
                           "000-11-22-33-44-55", "00--11-22-33-44-55", "00-11-22-33-44-55-", " 00-11-22-33-44-55",
                           "00112233445", "0011223344556", "001122.334455", "0011.2233.445", "0011.2233.4455.6677",
                           "0x0011223344", "00 11 22 33 44 55", "00-11-22-33-44-+5"}) {
    EXPECT_FALSE(ParseMacAddress(text)) << '"' << text << '"';
  }
}

// The group bit is the lowest bit of the first byte: set in 01, 33 and FF, clear in 00 and 02.
// Broadcast needs all six bytes to be FF, so a last byte of FE is enough to fail.
TEST(MacAddressKinds, GroupBitMarksMulticastAndBroadcast) {
  EXPECT_FALSE(IsMulticastMac(*ParseMacAddress("00-11-22-33-44-55")));
  EXPECT_FALSE(IsMulticastMac(*ParseMacAddress("02-11-22-33-44-55")));  // locally administered, still one station
  EXPECT_TRUE(IsMulticastMac(*ParseMacAddress("01-00-5E-00-00-01")));
  EXPECT_TRUE(IsMulticastMac(*ParseMacAddress("33-33-00-00-00-01")));
  EXPECT_TRUE(IsMulticastMac(*ParseMacAddress("FF-FF-FF-FF-FF-FF")));
  EXPECT_TRUE(IsBroadcastMac(*ParseMacAddress("ff:ff:ff:ff:ff:ff")));
  EXPECT_FALSE(IsBroadcastMac(*ParseMacAddress("FF-FF-FF-FF-FF-FE")));
}
