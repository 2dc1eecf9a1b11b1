// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What kelvano-cli writes, on its way to a terminal. Texts from outside the
// program (the list, the arguments, imported files, the network) may hold
// control characters, and a terminal obeys them: ESC starts sequences that
// set the window title (ESC ] 0 ; ... BEL), reset the terminal (ESC c) or
// move the cursor (ESC [ ...), and the C1 controls U+0080-U+009F (which the
// undefined bytes of windows-1252 decode to) are the same sequences in one
// character. The Unicode bidi controls (the embeddings and overrides
// U+202A-U+202E, the isolates U+2066-U+2069) reorder what follows them on
// the screen, so that "pc-1<U+202E>txt.exe" shows as "pc-1exe.txt"; they count
// as control characters too. None of them ever reaches standard output or
// standard error as it is:
//
// - every command writes through a TerminalStream (RunCli makes them), which
//   lets only tabs, line breaks (LF, or CR LF) and printable UTF-8 pass;
// - inside a report's cell, CellText makes every control character a blank,
//   so a tab or line break cannot add cells or lines;
// - inside a message, MessageText shows every control character as "\x1b"
//   (its code point in two hex digits; a bidi control as "\u202e"), so one
//   sees what was there and the message stays one line.
//
// Bytes outside well-formed UTF-8 become U+FFFD everywhere.

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

// C0, DEL, C1 and the bidi controls: what a terminal must not be given.
bool IsTerminalControl(char32_t code);

// The code point of the well-formed UTF-8 sequence of `length` bytes
// (Utf8SequenceLength) at `offset`.
char32_t CodePointAt(std::string_view utf8, std::size_t offset, std::size_t length);

// How a message shows a control character: "\x1b" below U+0100, "\u202e"
// above.
std::string EscapedControl(char32_t code);

// A cell of a tab-separated report: each control character a blank.
std::string CellText(std::string_view utf8);

// A text inside a message: each control character as EscapedControl shows
// it, e.g. ESC as "\x1b", a line break as "\x0a", NEL (U+0085) as "\x85",
// RIGHT-TO-LEFT OVERRIDE (U+202E) as "\u202e".
std::string MessageText(std::string_view utf8);

// A message of the window's: its line break CR LF (the two lines of a
// socket error) becomes a line break; every other control character, a CR
// or LF alone included, is shown as in MessageText.
std::string MessageLines(std::string_view utf8);

// The filter in front of a command's output: writes everything to `target`
// with each control character other than tab, LF and a CR before LF shown
// as in MessageText. A character cut between two writes is held until the
// rest comes. Flushing it flushes `target`; a failed write to `target`
// fails this stream too (badbit).
class TerminalStream : public std::ostream {
public:
  explicit TerminalStream(std::ostream& target);
  ~TerminalStream() override;
  TerminalStream(const TerminalStream&) = delete;
  TerminalStream& operator=(const TerminalStream&) = delete;

  // Writes what is held back, as it is now, and flushes; false when the
  // output was not written whole.
  bool Finish();

private:
  class Filter : public std::streambuf {
  public:
    explicit Filter(std::ostream& target) : target_(target) {}
    bool Drain(bool final);

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

  private:
    std::ostream& target_;
    std::string pending_;
  };

  Filter filter_;
};

// Buffered output to a file descriptor that remembers why a write failed
// (errno), so that the failure can be named. After a failure it writes
// nothing more.
class DescriptorBuffer : public std::streambuf {
public:
  explicit DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  ~DescriptorBuffer() override { sync(); }
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  // The errno of the first failed write; 0 while all went well.
  int Error() const { return error_; }

protected:
  int_type overflow(int_type c) override;
  int sync() override;

private:
  bool WriteAll(const char* data, std::size_t size);

  int fd_;
  int error_ = 0;
  char buffer_[64 * 1024];
};

// Why output to `stream` failed: the system's text for a DescriptorBuffer's
// error, otherwise "write error".
std::string WriteFailure(const std::ostream& stream);
