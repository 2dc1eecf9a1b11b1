#pragma once
// Just enough JSON for kelvano-cli's reports: arrays of flat objects whose
// values are strings, numbers, booleans or null.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Valid UTF-8: every byte that does not belong to a well-formed sequence
// becomes U+FFFD, so a NAME typed in another encoding still prints.
std::string ValidUtf8(const std::string& text);

// The offset of the first byte that belongs to no well-formed UTF-8
// sequence; the text's size when there is none.
std::size_t FirstInvalidUtf8(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts at `offset` (1
// to 4), 0 when none does: no overlong forms, surrogates or values past
// U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t offset);

// A JSON value, already written out. Strings escape every control
// character, C0 (U+0000-U+001F), DEL, C1 (U+0080-U+009F) and the bidi
// controls (IsTerminalControl), so that printing the JSON never steers a
// terminal.
struct JsonValue {
  std::string text;
  static JsonValue String(const std::string& utf8);
  static JsonValue Number(double value, int decimals);
  static JsonValue Integer(long long value);
  static JsonValue Boolean(bool value);
  static JsonValue Null();
};

using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

// "[", one object per element with its fields in the given order, "]",
// indented by two blanks, ending with a line break.
std::string JsonArray(const std::vector<JsonObject>& objects);
