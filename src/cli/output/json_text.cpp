#include "json_text.h"

#include "utf8_text.h"

#include <cstdio>

namespace {

constexpr char kC1Lead = '\xC2';
constexpr unsigned char kC1LastTrail = 0x9F;

// "\u001b" for a code point below U+0100.
std::string UnicodeEscape(unsigned char code) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
  return escaped;
}

}  // namespace

JsonValue JsonValue::String(const std::string& utf8) {
  const std::string text = ValidUtf8(utf8);
  std::string quoted = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // C1 controls, U+0080-U+009F: C2 80 to C2 9F in UTF-8.
    if (c == kC1Lead && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= kC1LastTrail) {
      quoted += UnicodeEscape(static_cast<unsigned char>(text[++i]));
      continue;
    }
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          quoted += UnicodeEscape(static_cast<unsigned char>(c));
        } else {
          quoted += c;
        }
    }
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
      json += k + 1 < object.size() ? ",\n" : "\n";
    }
    json += i + 1 < objects.size() ? "  },\n" : "  }\n";
  }
  return json + "]\n";
}
