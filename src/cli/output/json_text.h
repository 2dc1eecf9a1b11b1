// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Just enough JSON for kelvano-cli's reports: arrays of flat objects whose
// values are strings, numbers, booleans, null or short lists of those.

#include <string>
#include <utility>
#include <vector>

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
  // [a, b] on one line.
  static JsonValue List(const std::vector<JsonValue>& items);
};

using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

// An object on one line, as a value ({"code": "...", "message": "..."}) or
// as a line of its own (JSON Lines: listen prints one per packet).
JsonValue JsonInlineObject(const JsonObject& object);

// "[", one object per element with its fields in the given order, "]",
// indented by two blanks, ending with a line break.
std::string JsonArray(const std::vector<JsonObject>& objects);
