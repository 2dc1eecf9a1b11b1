// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/json_text.h"

#include "cli/output/terminal_output.h"
#include "cli/output/utf8_text.h"

#include <cstdio>

namespace {

// "\u001b", "\u202e".
std::string UnicodeEscape(char32_t code) {
  // The escape is six characters, so with the terminating zero it takes 7 of the 8 bytes. Four hex
  // digits are enough because the caller passes only codes that IsTerminalControl accepts, and
  // none of those lies above U+2069; a code past U+FFFF would need a surrogate pair in JSON.
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
  return escaped;
}

}  // namespace

JsonValue JsonValue::String(const std::string& utf8) {
  // Replacing bad bytes first is what lets the loop end: a sequence length of 0 would leave i
  // where it is.
  const std::string text = ValidUtf8(utf8);
  std::string quoted = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, i);  // never 0: the text is valid
    const char c = text[i];
    switch (length == 1 ? c : '\0') {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      default:
        if (const char32_t code = CodePointAt(text, i, length); IsTerminalControl(code))
          quoted += UnicodeEscape(code);
        else
          quoted.append(text, i, length);
    }
    i += length;
  }
  return {quoted + "\""};
}

// Fixed notation with a set number of decimals, never an exponent: 0.4217 with 3 decimals gives
// 0.422, and 12.5 gives 12.500.
JsonValue JsonValue::Number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return {text};
}

JsonValue JsonValue::Integer(long long value) { return {std::to_string(value)}; }
JsonValue JsonValue::Boolean(bool value) { return {value ? "true" : "false"}; }
JsonValue JsonValue::Null() { return {"null"}; }

JsonValue JsonValue::List(const std::vector<JsonValue>& items) {
  std::string json = "[";
  for (std::size_t i = 0; i < items.size(); ++i) json += (i == 0 ? "" : ", ") + items[i].text;
  return {json + "]"};
}

// Keys are quoted and escaped here, while values are pasted in as they are, since a JsonValue
// already holds finished JSON. Fields keep the order of the vector, and a repeated key would be
// written twice.
JsonValue JsonInlineObject(const JsonObject& object) {
  std::string json = "{";
  for (std::size_t k = 0; k < object.size(); ++k)
    json += (k == 0 ? "" : ", ") + JsonValue::String(object[k].first).text + ": " + object[k].second.text;
  return {json + "}"};
}

std::string JsonArray(const std::vector<JsonObject>& objects) {
  if (objects.empty()) return "[]\n";
  std::string json = "[\n";
  for (std::size_t i = 0; i < objects.size(); ++i) {
    json += "  {\n";
    const JsonObject& object = objects[i];
    for (std::size_t k = 0; k < object.size(); ++k) {
      json += "    " + JsonValue::String(object[k].first).text + ": " + object[k].second.text;
      // JSON allows no comma after the last field, so only a field with a successor gets one.
      // Writing k + 1 < size avoids the unsigned wrap of size - 1 on an empty object.
      json += k + 1 < object.size() ? ",\n" : "\n";
    }
    json += i + 1 < objects.size() ? "  },\n" : "  }\n";
  }
  return json + "]\n";
}
