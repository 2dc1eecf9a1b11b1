// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/wake/wake_action.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Six FF bytes, then the MAC sixteen times, as hex text.
std::string ExpectedHex(const std::string& macHex) {
  std::string out = "FFFFFFFFFFFF";
  for (int i = 0; i < 16; ++i) out += macHex;
  return out;
}

}  // namespace

TEST(BuildMagicPacket, SyncBytesThenTheMacSixteenTimes) {
  struct Case {
    std::string mac;
    const char* bytes;
  } const cases[] = {
      {"00-11-22-33-44-55", "001122334455"},
      {"aa-bb-cc-dd-ee-ff", "AABBCCDDEEFF"},
      {"AA-BB-CC-DD-EE-FF", "AABBCCDDEEFF"},
      {"aA-Bb-cC-dD-Ee-fF", "AABBCCDDEEFF"},
      {"FF-FF-FF-FF-FF-FF", "FFFFFFFFFFFF"},
      {"001122334455-----", "001122334455"},  // 17 characters, the dialog's length
      {"001122334455", "001122334455"},
      {"0-01-12-23-34-45-5", "001122334455"},  // dashes anywhere count for nothing
      {"--00-00-00-00-00-09", "000000000009"},
      // Only the first twelve characters after the dashes are read.
      {"00-11-22-33-44-55-66", "001122334455"},
      {"00-11-22-33-44-55ZZ", "001122334455"},
      {"00-11-22-33-44-55\0"s, "001122334455"},
  };
  for (const auto& c : cases) {
    const std::string packet = BuildMagicPacket(c.mac);
    EXPECT_EQ(packet.size(), kMagicPacketSize) << c.mac;
    EXPECT_EQ(Hex(packet), ExpectedHex(c.bytes)) << c.mac;
  }
}

TEST(BuildMagicPacket, NamesTheFirstPairThatIsNoHexNumber) {
  struct Case {
    std::string mac;
    const char* converted;  // "$" and the pair
  } const cases[] = {
      {"00-11-22-33-44-5G", "$5G"},
      {"00:11:22:33:44-55", "$:1"},  // a colon text the dialog lets through
      {"G0-11-22-33-44-55", "$G0"},
      {"0x-11-22-33-44-55", "$0x"},
      {" 0-11-22-33-44-55", "$ 0"},
      {"+1-11-22-33-44-55", "$+1"},
      {"%n-%s-22-33-44-55", "$%n"},  // never a format
      {"0G-1", "$0G"},              // short, but the bad pair comes first
      {"001122334G5", "$4G"},
  };
  for (const auto& c : cases) {
    try {
      BuildMagicPacket(c.mac);
      ADD_FAILURE() << c.mac << " gave a packet";
    } catch (const MacTextError& error) {
      EXPECT_EQ(error.what(), "'"s + c.converted + "' ist kein gültiger Integerwert") << c.mac;
      EXPECT_EQ(error.Reason(), MacTextError::Kind::NotAnInteger);
      EXPECT_EQ(error.Text(), c.converted);
    }
  }
}

TEST(BuildMagicPacket, FailsOnFewerThanTwelveCharactersAfterTheDashes) {
  for (const std::string mac : {"00-11-22-33-44---", "00-11-22-33-44-5", "", "-----------------", "00112233445"}) {
    try {
      BuildMagicPacket(mac);
      ADD_FAILURE() << mac << " gave a packet";
    } catch (const MacTextError& error) {
      EXPECT_EQ(error.what(), "MAC-Adresse '" + mac + "' ist zu kurz");
      EXPECT_EQ(error.Reason(), MacTextError::Kind::TooShort);
      EXPECT_EQ(error.Text(), mac);
    }
  }
}

TEST(BuildMagicPacket, MessageStaysUtf8WhateverBytesTheTextHolds) {
  // The list's bytes are in its 8-bit code page (windows-1252 in the test's
  // German locale); the message shows them decoded, Text() keeps the bytes.
  try {
    BuildMagicPacket("00-11-22-33-44-5\xE9");
    ADD_FAILURE() << "no error";
  } catch (const MacTextError& error) {
    EXPECT_STREQ(error.what(), "'$5\xC3\xA9' ist kein gültiger Integerwert");
    EXPECT_EQ(error.Text(), "$5\xE9");
  }
}
