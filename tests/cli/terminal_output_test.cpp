// SPDX-License-Identifier: GPL-3.0-or-later
// The filters between kelvano-cli and a terminal: what each makes of control
// characters and broken UTF-8, the stream every command writes through,
// JSON's escapes, and output to a descriptor that fails.
#include "cli/output/json_text.h"
#include "cli/output/report_format.h"
#include "cli/output/terminal_output.h"
#include "cli/output/utf8_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// U+FFFD, the replacement character, in UTF-8: what the filters are expected to put where bytes do
// not form valid UTF-8.
constexpr const char* kFffd = "\xEF\xBF\xBD";

// One input and what each filter must make of it: `cell` is checked against CellText, `message`
// against MessageText, `lines` against MessageLines. A failing row prints as `what` alone, so the
// raw control characters in `text` do not reach the terminal that runs the tests.
struct Shown {
  const char* what;
  std::string text;
  std::string cell;
  std::string message;
  std::string lines;  // MessageLines
  friend void PrintTo(const Shown& row, std::ostream* os) { *os << row.what; }
};

class ShownTable : public testing::TestWithParam<Shown> {};

// CellText puts one space for each control character, whatever its length in bytes: U+009B is the
// two bytes C2 9B and becomes one space, or `\x9b` in the messages. In these rows MessageLines
// differs from MessageText for CR LF alone, which it turns into a plain LF.
TEST_P(ShownTable, CellsBlankMessagesEscape) {
  EXPECT_EQ(CellText(GetParam().text), GetParam().cell);
  EXPECT_EQ(MessageText(GetParam().text), GetParam().message);
  EXPECT_EQ(MessageLines(GetParam().text), GetParam().lines);
}

// Some literals are split because a hex escape takes every hex digit after it: "\x1b" "c" is ESC
// and a c, while "\x1bc" would be one number. The row with NUL passes its length, 5, since a plain
// literal would end at the NUL. C0 9B is an overlong spelling of 1B; it must come out as two
// U+FFFD and never as an ESC. The neighbours of the bidi ranges are U+2029, U+202F, U+2065 and
// U+206A, one step outside each end.
INSTANTIATE_TEST_SUITE_P(
    Table, ShownTable,
    testing::Values(
        Shown{"a window title", "\x1b]0;owned\x07", " ]0;owned ", "\\x1b]0;owned\\x07", "\\x1b]0;owned\\x07"},
        Shown{"a terminal reset", "\x1b" "c", " c", "\\x1bc", "\\x1bc"},
        Shown{"CSI sequences", "\x1b[2J\x1b[1;31mred", " [2J [1;31mred", "\\x1b[2J\\x1b[1;31mred",
              "\\x1b[2J\\x1b[1;31mred"},
        Shown{"C1: CSI, NEL, OSC, U+0080, U+009F", "\xC2\x9B" "2J\xC2\x85\xC2\x9D\xC2\x80\xC2\x9F",
              " 2J    ", "\\x9b2J\\x85\\x9d\\x80\\x9f", "\\x9b2J\\x85\\x9d\\x80\\x9f"},
        Shown{"DEL and NUL", std::string("a\x7f" "b\0c", 5), "a b c", "a\\x7fb\\x00c", "a\\x7fb\\x00c"},
        Shown{"tab", "a\tb", "a b", "a\\x09b", "a\\x09b"},
        Shown{"CR LF, the window's line break", "Socket Error # 10051\r\nNetwork is unreachable.",
              "Socket Error # 10051  Network is unreachable.", "Socket Error # 10051\\x0d\\x0aNetwork is unreachable.",
              "Socket Error # 10051\nNetwork is unreachable."},
        Shown{"LF and CR alone", "a\nb\rc\n\r", "a b c  ", "a\\x0ab\\x0dc\\x0a\\x0d", "a\\x0ab\\x0dc\\x0a\\x0d"},
        Shown{"broken UTF-8", "\xFF" "ok\xC3", std::string(kFffd) + "ok" + kFffd, std::string(kFffd) + "ok" + kFffd,
              std::string(kFffd) + "ok" + kFffd},
        Shown{"an overlong ESC", "\xC0\x9B", std::string(kFffd) + kFffd, std::string(kFffd) + kFffd,
              std::string(kFffd) + kFffd},
        Shown{"a bidi override that shows a name turned round", "pc-1\xE2\x80\xAEtxt.exe", "pc-1 txt.exe",
              "pc-1\\u202etxt.exe", "pc-1\\u202etxt.exe"},
        Shown{"bidi embeddings and isolates", "\xE2\x80\xAA" "a\xE2\x80\xAC\xE2\x81\xA6" "b\xE2\x81\xA9",
              " a  b ", "\\u202aa\\u202c\\u2066b\\u2069", "\\u202aa\\u202c\\u2066b\\u2069"},
        Shown{"the neighbours of the bidi controls are text", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
              "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
              "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        Shown{"printable texts stay", "B\xC3\xBCro \xE2\x80\xBA\xE2\x82\xAC\xC2\xA0\xF0\x9F\x92\xA1 \\x1b",
              "B\xC3\xBCro \xE2\x80\xBA\xE2\x82\xAC\xC2\xA0\xF0\x9F\x92\xA1 \\x1b",
              "B\xC3\xBCro \xE2\x80\xBA\xE2\x82\xAC\xC2\xA0\xF0\x9F\x92\xA1 \\x1b",
              "B\xC3\xBCro \xE2\x80\xBA\xE2\x82\xAC\xC2\xA0\xF0\x9F\x92\xA1 \\x1b"}));

// A stream buffer that takes nothing: a disk that is full.
class RefusingBuffer : public std::streambuf {
protected:
  // Both ways into a stream buffer refuse: single characters come here, as there is no put area,
  // and blocks go to xsputn.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(TerminalStream, LetsLayoutPassAndShowsEveryOtherControl) {
  std::ostringstream target;
  {
    TerminalStream stream(target);
    // The NUL goes in as a string of length 1, because `<< "\0"` would write nothing. Tab, LF and
    // CR LF pass as layout; the CR before "CR" has no LF after it and is shown as `\x0d`.
    stream << "host\tdesc\r\n" << "line\n" << "lone\rCR \x1b[2J \xC2\x9B" "0m \x07" << std::string("\0", 1)
           << " \xFF\n";
    EXPECT_TRUE(stream.Finish());
  }
  EXPECT_EQ(target.str(), std::string("host\tdesc\r\nline\nlone\\x0dCR \\x1b[2J \\x9b0m \\x07\\x00 ") + kFffd + "\n");
}

TEST(TerminalStream, HoldsACharacterCutBetweenTwoWrites) {
  std::ostringstream target;
  TerminalStream stream(target);
  // C3 is the first half of ü (C3 BC). It has to survive the flush unwritten, or the target would
  // get a broken character.
  stream << "\xC3";
  stream.flush();
  stream << "\xBC" << "|\xC2";
  // 9B completes the C2 of the write before to U+009B, which is shown escaped. The CR at the end
  // stays back even after the flush, since only the next character tells whether it belongs to a
  // CR LF.
  stream << "\x9B" << "|x\r";
  stream.flush();
  EXPECT_EQ(target.str(), "\xC3\xBC|\\x9b|x");
  stream << "\n|\xE2\x82";  // a CR held until its LF came; the end of a cut character never comes
  // Finish has to settle what is still held: E2 82 lacks its third byte, so each of the two bytes
  // becomes a U+FFFD.
  EXPECT_TRUE(stream.Finish());
  EXPECT_EQ(target.str(), std::string("\xC3\xBC|\\x9b|x\r\n|") + kFffd + kFffd);
}

TEST(TerminalStream, ShowsABidiControlCutBetweenTwoWrites) {
  std::ostringstream target;
  TerminalStream stream(target);
  // U+202E is E2 80 AE and arrives here in three writes with a flush after each of the first two.
  // If the held bytes were let out early, the terminal would put the control together itself.
  stream << "pc-1\xE2";
  stream.flush();
  stream << "\x80";
  stream.flush();
  stream << "\xAEtxt.exe\t\xE2\x81\xA6x\n";
  EXPECT_TRUE(stream.Finish());
  EXPECT_EQ(target.str(), "pc-1\\u202etxt.exe\t\\u2066x\n");
}

TEST(TerminalStream, ALongReportArrivesWholeAcrossItsDrains) {
  std::string report;
  // One round is 8 bytes, so the report is 160000 bytes and goes out in 160 writes. Nothing in it
  // needs escaping, so the target must equal it byte for byte.
  for (int i = 0; i < 20000; ++i) report += "\xC3\xBC\t\xE2\x82\xAC\r\n";  // every drain boundary cuts somewhere
  std::ostringstream target;
  TerminalStream stream(target);
  for (std::size_t at = 0; at < report.size(); at += 1000) stream << report.substr(at, 1000);
  EXPECT_TRUE(stream.Finish());
  EXPECT_EQ(target.str(), report);
}

TEST(TerminalStream, FailsWhenItsTargetFails) {
  RefusingBuffer refusing;
  std::ostream target(&refusing);
  TerminalStream stream(target);
  stream << "a report";
  EXPECT_FALSE(stream.Finish());
  EXPECT_FALSE(stream.good());
}

TEST(JsonEscapes, EveryControlCharacterC1AndBidiIncluded) {
  // The length 20 takes in the NUL at the end of the literal. U+00A0, U+202F and the euro sign are
  // no controls and must stay unescaped.
  const std::string text = std::string("a\x1b]0;t\x07 \xC2\x80\xC2\x85\xC2\x9B\xC2\x9F\xC2\xA0\x7f\0", 20) + "\xFF" +
                           "\xE2\x80\xAE\xE2\x81\xA9\xE2\x80\xAF\xE2\x82\xAC";
  const std::string json = JsonValue::String(text).text;
  EXPECT_EQ(json, std::string("\"a\\u001b]0;t\\u0007 \\u0080\\u0085\\u009b\\u009f\xC2\xA0\\u007f\\u0000") + kFffd +
                      "\\u202e\\u2069\xE2\x80\xAF\xE2\x82\xAC\"");
  // Read back, the text is the same (broken UTF-8 as U+FFFD).
  const auto array = QJsonDocument::fromJson(QByteArray::fromStdString(JsonArray({{{"t", JsonValue::String(text)}}})))
                         .array();
  // Text that does not parse gives an empty array, so this also catches invalid JSON.
  ASSERT_EQ(array.size(), 1);
  EXPECT_EQ(array[0].toObject()["t"].toString().toStdString(), ValidUtf8(text));
}

TEST(DescriptorBuffer, NamesTheReasonAWriteFailed) {
  // On Linux /dev/full opens normally and fails each write with ENOSPC.
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  {
    DescriptorBuffer buffer(full);
    std::ostream out(&buffer);
    out << "a report\n";
    EXPECT_TRUE(out.good());  // still in the buffer
    out.flush();
    EXPECT_FALSE(out.good());
    EXPECT_EQ(buffer.Error(), ENOSPC);
    // The reason comes from the stream's DescriptorBuffer; a stream with another kind of buffer
    // gets the general text checked at the end.
    EXPECT_EQ(WriteFailure(out), "No space left on device");
  }
  close(full);

  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  {
    DescriptorBuffer buffer(pipeEnds[1]);
    std::ostream out(&buffer);
    out << "whole\n";
    out.flush();
    EXPECT_TRUE(out.good());
    EXPECT_EQ(buffer.Error(), 0);
  }
  // With the write end closed, a read from an empty pipe returns 0 instead of blocking, so lost
  // output fails the test and does not hang it.
  close(pipeEnds[1]);
  // Zeroed, so that the 6 bytes read are followed by the terminator EXPECT_STREQ needs.
  char got[16] = {};
  EXPECT_EQ(read(pipeEnds[0], got, sizeof got), 6);
  EXPECT_STREQ(got, "whole\n");
  close(pipeEnds[0]);

  std::ostringstream other;
  other.setstate(std::ios::badbit);
  EXPECT_EQ(WriteFailure(other), "write error");
}

}  // namespace
