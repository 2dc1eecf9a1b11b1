// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/utf8_text.h"

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

// The offset must lie inside the text, because the first byte is read before any bounds check.
// Callers ensure this by looping while i < text.size().
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char first = byte(i);
  if (first < 0x80) return 1;
  std::size_t length = first >= 0xF0 && first <= 0xF4 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 && first < 0xE0 ? 2 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  // No overlong forms, surrogates or values past U+10FFFF.
  const unsigned char second = byte(i + 1);
  // Examples of what these four lines refuse: E0 80 80 is overlong, ED A0 80 would be the
  // surrogate U+D800, and F4 90 80 80 would be U+110000.
  if (first == 0xE0 && second < 0xA0) return 0;
  if (first == 0xED && second >= 0xA0) return 0;
  if (first == 0xF0 && second < 0x90) return 0;
  if (first == 0xF4 && second >= 0x90) return 0;
  return length;
}

std::string ValidUtf8(const std::string& text) {
  std::string valid;
  valid.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t length = Utf8SequenceLength(text, i)) {
      valid.append(text, i, length);
      i += length;
    } else {
      valid += kReplacement;
      // Moving on by a single byte lets a good character right after a broken sequence survive: E2
      // 82 41 becomes two U+FFFD followed by "A".
      ++i;
    }
  }
  return valid;
}

std::size_t FirstInvalidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0) break;
    i += length;
  }
  return i;
}
