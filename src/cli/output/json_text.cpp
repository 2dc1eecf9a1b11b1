#include "json_text.h"

#include "terminal_output.h"

#include <cstdio>

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// "\u001b", "\u202e".
std::string UnicodeEscape(char32_t code) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
  return escaped;
}

}  // namespace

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

JsonValue JsonValue::String(const std::string& utf8) {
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

JsonValue JsonValue::Number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return {text};
}

JsonValue JsonValue::Integer(long long value) { return {std::to_string(value)}; }
JsonValue JsonValue::Boolean(bool value) { return {value ? "true" : "false"}; }
JsonValue JsonValue::Null() { return {"null"}; }

std::string JsonArray(const std::vector<JsonObject>& objects) {
  if (objects.empty()) return "[]\n";
  std::string json = "[\n";
  for (std::size_t i = 0; i < objects.size(); ++i) {
    json += "  {\n";
    const JsonObject& object = objects[i];
    for (std::size_t k = 0; k < object.size(); ++k) {
      json += "    " + JsonValue::String(object[k].first).text + ": " + object[k].second.text;
      json += k + 1 < object.size() ? ",\n" : "\n";
    }
    json += i + 1 < objects.size() ? "  },\n" : "  }\n";
  }
  return json + "]\n";
}
