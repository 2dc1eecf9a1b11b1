// SPDX-License-Identifier: GPL-3.0-or-later
// A unit file's command line written word by word and read back as systemd
// splits it, and systemd-analyze's calendar blocks read. That systemd
// itself reads the words so is shown by kelvano-cli's schedule tests,
// where a timer's service really runs.
#include "list/schedule/unit_file_words.h"
#include "list/schedule/wake_schedules.h"

#include <gtest/gtest.h>

namespace {

// Checks the text that goes into and comes out of systemd's formats. UnitCommandWord quotes one
// word, UnitCommandLine joins words into a line, and SplitUnitCommandLine must give the same words
// back, so writer and reader are held to each other as well as to fixed strings. The later tests
// cover the neighbouring schedule helpers: reading calendar blocks, writing a weekday mask as a
// calendar expression, and limiting what may serve as a schedule id.
struct Quoted {
  const char* what;
  std::string word;
  std::string written;
};

TEST(UnitFileWords, EveryWordIsQuotedSoThatSystemdChangesNothingInIt) {
  // Bytes that do not form valid UTF-8 are written as \x escapes: a lone 0xEB, a three-byte
  // sequence cut after two, and 0xC0 0xAF, an overlong form of the slash. Valid UTF-8 stays
  // readable.
  const Quoted cases[] = {
      {"plain", "wake", "\"wake\""},
      {"blanks", "/home/a b/My Lists/MAC.ini", "\"/home/a b/My Lists/MAC.ini\""},
      {"quotes and backslashes", "say \"hi\" it's C:\\x", "\"say \\\"hi\\\" it's C:\\\\x\""},
      {"a specifier", "100%h", "\"100%%h\""},
      {"a variable", "$HOME ${USER}", "\"$$HOME $${USER}\""},
      {"a separator word", ";", "\";\""},
      {"control characters", std::string("a\tb\nc\x1b\x7f", 7), "\"a\\x09b\\x0ac\\x1b\\x7f\""},
      {"UTF-8 stays", "Zoë – Büro", "\"Zoë – Büro\""},
      {"bytes outside UTF-8", std::string("Zo\xeb\xff", 4), "\"Zo\\xeb\\xff\""},
      {"a cut sequence", std::string("\xe2\x80", 2), "\"\\xe2\\x80\""},
      {"an overlong encoding", std::string("\xc0\xaf", 2), "\"\\xc0\\xaf\""},
      {"empty", "", "\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(UnitCommandWord(c.word), c.written);
    // The word stands between two others, so one that vanished, split or ran into its neighbour
    // would change the list; this matters most for the empty word and for the lone semicolon.
    const auto back = SplitUnitCommandLine(UnitCommandLine({"/usr/bin/kelvano-cli", c.word, "x"}));
    // Must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, (std::vector<std::string>{"/usr/bin/kelvano-cli", c.word, "x"}));
  }
}

TEST(UnitFileWords, ReadsLinesAsSystemdSplitsThem) {
  struct Line {
    const char* line;
    std::optional<std::vector<std::string>> words;
  };
  const Line cases[] = {
      {"/bin/true a  b\tc", std::vector<std::string>{"/bin/true", "a", "b", "c"}},
      {"'single \"quoted\"' \"double 'quoted'\"", std::vector<std::string>{"single \"quoted\"", "double 'quoted'"}},
      {"mid\"dle quo\"ted", std::vector<std::string>{"middle quoted"}},
      {"\\x41\\101\\u00e9\\s\\t", std::vector<std::string>{std::string("AA\xc3\xa9 \t")}},
      {"100%% $$HOME %h $USER", std::vector<std::string>{"100%", "$HOME", "%h", "$USER"}},
      {"", std::vector<std::string>{}},
      {"\"not closed", std::nullopt},
      {"'not closed either", std::nullopt},
      {"unknown \\q escape", std::nullopt},
      {"no NUL \\x00", std::nullopt},
      {"cut \\x4", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SplitUnitCommandLine(c.line), c.words);
  }
}

TEST(CalendarOutput, ReadsEachBlockWithItsNormalFormAndNextElapse) {
  const std::string output =
      "  Original form: Mon..Fri 07:00\n"
      "Normalized form: Mon..Fri *-*-* 07:00:00\n"
      "    Next elapse: Fri 2026-12-18 07:00:00 CET\n"
      "       (in UTC): Fri 2026-12-18 06:00:00 UTC\n"
      "       From now: 3h 59min left\n"
      "\n"
      "Normalized form: *-*-* 00:00:00\n"
      "    Next elapse: Sat 2026-12-19 00:00:00 UTC\n"
      "       From now: 22h left\n"
      "\n"
      "  Original form: 2001-01-01\n"
      "Normalized form: 2001-01-01 00:00:00\n"
      "    Next elapse: never\n";
  // The second block has no "(in UTC)" line, as its next elapse is given in UTC already; nextUtc
  // must then come from the "Next elapse" line itself.
  const auto readings = ParseCalendarOutput(output);
  ASSERT_EQ(readings.size(), 3u);
  EXPECT_EQ(readings[0].normalized, "Mon..Fri *-*-* 07:00:00");
  EXPECT_EQ(readings[0].next, "Fri 2026-12-18 07:00:00 CET");
  EXPECT_EQ(readings[0].nextUtc, "2026-12-18T06:00:00Z");
  // The original form is left out where it is the normal form already.
  EXPECT_EQ(readings[1].normalized, "*-*-* 00:00:00");
  EXPECT_EQ(readings[1].nextUtc, "2026-12-19T00:00:00Z");
  // "never" is a proper reading: the block stays valid and has just no UTC time.
  EXPECT_EQ(readings[2].next, "never");
  EXPECT_EQ(readings[2].nextUtc, "");
  for (const auto& reading : readings) EXPECT_TRUE(reading.valid);
}

TEST(WeekdayCalendar, WritesTheTickedDaysAsSystemdReadsThem) {
  struct Case {
    unsigned days;
    int hour, minute;
    const char* when;
  };
  // Bit 0 is Monday and bit 6 Sunday. Three or more days in a row become a range, two stay a pair:
  // 0b1110001 has bits 0, 4, 5 and 6 and gives Mon,Fri..Sun, while 0b1100000 gives Sat,Sun. No day
  // and all seven days both give the daily form *-*-*.
  const Case cases[] = {
      {0b0011111, 7, 0, "Mon..Fri 07:00"},    {0, 6, 5, "*-*-* 06:05"},
      {0b1111111, 23, 59, "*-*-* 23:59"},     {0b0000100, 12, 0, "Wed 12:00"},
      {0b1100000, 9, 30, "Sat,Sun 09:30"},    {0b1101011, 18, 30, "Mon,Tue,Thu,Sat,Sun 18:30"},
      {0b1110001, 0, 0, "Mon,Fri..Sun 00:00"}, {0b0111110, 8, 15, "Tue..Sat 08:15"},
  };
  for (const auto& c : cases) EXPECT_EQ(WeekdayCalendar(c.days, c.hour, c.minute), c.when) << c.days;
}

TEST(ScheduleIds, AreShortLowerCaseLettersAndDigitsOnly) {
  // The longest good id has 32 characters; the last bad one has 33, which pins the limit from both
  // sides.
  for (const char* good : {"a", "k3x9qa", "0123456789abcdefghijklmnopqrstuv"}) EXPECT_TRUE(IsScheduleId(good)) << good;
  for (const char* bad : {"", "K3X9QA", "../x", "a.b", "a-b", "a b", "0123456789abcdefghijklmnopqrstuvw"})
    EXPECT_FALSE(IsScheduleId(bad)) << bad;
}

}  // namespace
