// SPDX-License-Identifier: GPL-3.0-or-later
// What counts as a wake request when it arrives, and the SecureOn packet
// `wake --password` sends.
#include "net/wake/magic_packet.h"
#include "net/wake/wake_payload.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks the recognizer against a table of payloads, then the builder of password packets against
// the recognizer. Table rows edit kPacket, a valid packet for kTarget, and state either the
// WakePayload expected or nullopt for a payload that must be refused. The SecureOn test goes the
// other way round: it appends a password with WithSecureOnPassword and expects
// RecognizeWakePayload to give the same password back.
const std::string kPacket = MakeMagicPacket("00-11-22-33-44-55").packet;
const MacBytes kTarget{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

struct Payload {
  const char* what;
  std::function<std::string()> make;
  std::optional<WakePayload> expected;
  // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
  // raw bytes of the struct.
  friend void PrintTo(const Payload& row, std::ostream* os) { *os << row.what; }
};

class RecognizeWakePayloadTable : public testing::TestWithParam<Payload> {};

TEST_P(RecognizeWakePayloadTable, ReadsExactlyAMagicPacketAndItsPassword) {
  EXPECT_EQ(RecognizeWakePayload(GetParam().make()), GetParam().expected);
}

// Works on a copy, so kPacket stays intact; `at` must lie inside the packet. Bytes 0 to 5 are the
// FF sync bytes and 16 copies of the address follow, 6 + 16 * 6 = 102. So offset 5 is the last
// sync byte, 12 starts the second copy and 101 ends the last one.
std::string With(std::string packet, std::size_t at, char byte) {
  packet[at] = byte;
  return packet;
}

// Passwords containing zero bytes are built with an explicit length of 6, since a plain literal
// would end at its first zero.
INSTANTIATE_TEST_SUITE_P(
    Table, RecognizeWakePayloadTable,
    testing::Values(
        Payload{"102 bytes: no password", [] { return kPacket; }, WakePayload{kTarget, ""}},
        Payload{"106 bytes: a 4-byte password", [] { return kPacket + "\x01\x02\x03\x04"; },
                WakePayload{kTarget, "\x01\x02\x03\x04"}},
        Payload{"108 bytes: a 6-byte password", [] { return kPacket + std::string("\xAA\x00\xBB\x00\xCC\xFF", 6); },
                WakePayload{kTarget, std::string("\xAA\x00\xBB\x00\xCC\xFF", 6)}},
        Payload{"the broadcast MAC is still a magic packet", [] { return MakeMagicPacket("FF-FF-FF-FF-FF-FF").packet; },
                WakePayload{MacBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ""}},
        Payload{"empty", [] { return std::string(); }, std::nullopt},
        Payload{"one byte short", [] { return kPacket.substr(1); }, std::nullopt},
        Payload{"one byte more", [] { return kPacket + "x"; }, std::nullopt},
        Payload{"five bytes more", [] { return kPacket + "12345"; }, std::nullopt},
        Payload{"seven bytes more", [] { return kPacket + "1234567"; }, std::nullopt},
        Payload{"a magic packet inside a longer payload", [] { return "ab" + kPacket + "cd"; }, std::nullopt},
        Payload{"a sync byte that is not FF", [] { return With(kPacket, 5, '\xFE'); }, std::nullopt},
        Payload{"the last repetition differs", [] { return With(kPacket, 101, '\x56'); }, std::nullopt},
        Payload{"the second repetition differs", [] { return With(kPacket, 12, '\x01'); }, std::nullopt}));

TEST(SecureOn, ThePasswordFollowsThePacket108BytesInAll) {
  const MacBytes password{0x01, 0x02, 0x03, 0xA4, 0xB5, 0xC6};
  const std::string packet = WithSecureOnPassword(kPacket, password);
  ASSERT_EQ(packet.size(), 108u);
  EXPECT_EQ(packet.substr(0, 102), kPacket);
  // This password has no zero byte, so the plain literal compares all six bytes.
  EXPECT_EQ(packet.substr(102), "\x01\x02\x03\xA4\xB5\xC6");
  EXPECT_EQ(RecognizeWakePayload(packet), (WakePayload{kTarget, packet.substr(102)}));
  EXPECT_EQ(HexBytesWithDashes(packet.substr(102)), "01-02-03-A4-B5-C6");
  EXPECT_EQ(HexBytesWithDashes(""), "");
}

}  // namespace
