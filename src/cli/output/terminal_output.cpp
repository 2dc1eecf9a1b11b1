// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/terminal_output.h"

#include "cli/output/utf8_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// A TerminalStream writes what it holds once it holds this much, so that a
// long report neither waits for its end nor doubles in memory.
constexpr std::size_t kDrainSize = 16 * 1024;

enum class Mode {
  Cell,         // controls become blanks
  Message,      // controls become "\xHH" (EscapedControl)
  WindowLines,  // CR LF becomes a line break, other controls escaped
  Stream,       // tab, LF and CR LF pass, other controls escaped
};

bool IsPrintableAscii(char c) { return c >= 0x20 && c < 0x7F; }

// Whether `tail` (the end of what has been written so far) may be the start
// of a UTF-8 sequence whose other bytes are still to come.
bool MayContinue(std::string_view tail) {
  const auto first = static_cast<unsigned char>(tail[0]);
  const std::size_t length = first >= 0xC2 && first <= 0xDF ? 2 : first >= 0xE0 && first <= 0xEF ? 3
                             : first >= 0xF0 && first <= 0xF4                 ? 4
                                                                               : 0;
  if (tail.size() >= length) return false;
  for (std::size_t k = 1; k < tail.size(); ++k)
    if ((static_cast<unsigned char>(tail[k]) & 0xC0) != 0x80) return false;
  return true;
}

// Appends `text` as `mode` shows it to `shown` and returns how many bytes it
// took. With `holdTail`, a character that the next write may complete (part
// of a UTF-8 sequence; a CR, which may come before LF) stays untaken.
std::size_t Show(std::string_view text, Mode mode, std::string& shown, bool holdTail) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Printable ASCII, most of any report, passes in one piece.
    std::size_t plain = i;
    while (plain < text.size() && IsPrintableAscii(text[plain])) ++plain;
    if (plain > i) {
      shown.append(text, i, plain - i);
      i = plain;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      if (holdTail && MayContinue(text.substr(i))) break;
      shown += kReplacement;
      ++i;
      continue;
    }
    const char32_t code = CodePointAt(text, i, length);
    if (!IsTerminalControl(code)) {
      shown.append(text, i, length);
      i += length;
      continue;
    }
    const bool lineBreakFollows = i + 1 < text.size() && text[i + 1] == '\n';
    if (code == '\r' && holdTail && i + 1 == text.size()) break;
    if (code == '\r' && lineBreakFollows && (mode == Mode::WindowLines || mode == Mode::Stream)) {
      shown += mode == Mode::Stream ? "\r\n" : "\n";
      i += 2;
      continue;
    }
    if (mode == Mode::Cell)
      shown += ' ';
    else if (mode == Mode::Stream && (code == '\t' || code == '\n'))
      shown += static_cast<char>(code);
    else
      shown += EscapedControl(code);
    i += length;
  }
  return i;
}

std::string Shown(std::string_view text, Mode mode) {
  std::string shown;
  shown.reserve(text.size());
  Show(text, mode, shown, false);
  return shown;
}

}  // namespace

bool IsTerminalControl(char32_t code) {
  return code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

char32_t CodePointAt(std::string_view utf8, std::size_t offset, std::size_t length) {
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code = static_cast<unsigned char>(utf8[offset]) & kLeadBits[length];
  for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(utf8[offset + k]) & 0x3Fu);
  return code;
}

std::string EscapedControl(char32_t code) {
  char text[12];
  if (code < 0x100)
    std::snprintf(text, sizeof text, "\\x%02x", static_cast<unsigned>(code));
  else
    std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(code));
  return text;
}

std::string CellText(std::string_view utf8) { return Shown(utf8, Mode::Cell); }
std::string MessageText(std::string_view utf8) { return Shown(utf8, Mode::Message); }
std::string MessageLines(std::string_view utf8) { return Shown(utf8, Mode::WindowLines); }

// --- TerminalStream ----------------------------------------------------------------

TerminalStream::TerminalStream(std::ostream& target) : std::ostream(&filter_), filter_(target) {
  if (target.flags() & std::ios::unitbuf) setf(std::ios::unitbuf);
}

TerminalStream::~TerminalStream() { Finish(); }

bool TerminalStream::Finish() {
  if (!filter_.Drain(true)) setstate(std::ios::badbit);
  flush();
  return good();
}

bool TerminalStream::Filter::Drain(bool final) {
  std::string shown;
  pending_.erase(0, Show(pending_, Mode::Stream, shown, !final));
  if (!shown.empty() && target_) target_.write(shown.data(), static_cast<std::streamsize>(shown.size()));
  return static_cast<bool>(target_);
}

TerminalStream::Filter::int_type TerminalStream::Filter::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_ += traits_type::to_char_type(c);
  if (pending_.size() >= kDrainSize && !Drain(false)) return traits_type::eof();
  return c;
}

std::streamsize TerminalStream::Filter::xsputn(const char* data, std::streamsize size) {
  pending_.append(data, static_cast<std::size_t>(size));
  if (pending_.size() >= kDrainSize && !Drain(false)) return 0;
  return size;
}

int TerminalStream::Filter::sync() {
  if (!Drain(false)) return -1;
  target_.flush();
  return target_ ? 0 : -1;
}

// --- DescriptorBuffer --------------------------------------------------------------

bool DescriptorBuffer::WriteAll(const char* data, std::size_t size) {
  while (size > 0 && error_ == 0) {
    const ssize_t written = write(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      error_ = errno;
    } else {
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
  return error_ == 0;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (sync() != 0) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int DescriptorBuffer::sync() {
  // After a failure the rest is dropped: a part of a report is no report.
  const bool written = error_ == 0 && WriteAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buffer_, buffer_ + sizeof buffer_);
  return written ? 0 : -1;
}

std::string WriteFailure(const std::ostream& stream) {
  const auto* descriptor = dynamic_cast<const DescriptorBuffer*>(stream.rdbuf());
  return descriptor && descriptor->Error() != 0 ? std::strerror(descriptor->Error()) : "write error";
}
