// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/remote/relay_status.h"

#include "net/names/ipv4_network.h"
#include "net/remote/remote_tokens.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Just enough JSON to read the answer: a value is an object, an array, a
// string, a number, true, false or null. Bounded in depth; strings keep
// their escapes decoded only as far as the answer needs (ASCII).
struct Json {
  enum class Kind { Null, Boolean, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  // An object's fields, name by name: no pair of a Json inside a Json,
  // which is still incomplete here.
  std::vector<std::string> keys;
  std::vector<Json> values;  // parallel to keys

  // The first of two fields with the same name wins. The pointer leads into `values`, so it holds
  // only while this Json lives unchanged.
  const Json* Field(std::string_view name) const {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == name) return &values[i];
    return nullptr;
  }
};

// Recursive descent over one cursor, at_, which never moves back: a nullopt from Value or String
// therefore ends the whole parse.
class Reader {
public:
  // Keeps only a view, so the text must outlive the Reader; the Json it returns owns its strings.
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<Json> Document() {
    auto value = Value(0);
    Blanks();
    // Nothing but blanks may follow the value: "[] x" is refused, not read as an empty array.
    if (!value || at_ != text_.size()) return std::nullopt;
    return value;
  }

private:
  static constexpr int kMaxDepth = 8;

  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // at_ must not lie beyond the text's end, or substr throws; Value checks that before it asks.
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  std::optional<Json> Value(int depth) {
    // The document itself is depth 0, so nine nested levels pass and a tenth is refused: a long
    // run of "[" cannot exhaust the stack.
    if (depth > kMaxDepth) return std::nullopt;
    Blanks();
    if (at_ >= text_.size()) return std::nullopt;
    Json value;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      value.kind = Json::Kind::Object;
      // The empty object is settled first because the loop insists on a key; for the same reason
      // {"a":1,} fails at its closing brace.
      if (Take('}')) return value;
      do {
        Blanks();
        auto key = String();
        if (!key || !Take(':')) return std::nullopt;
        auto field = Value(depth + 1);
        if (!field) return std::nullopt;
        // Both are pushed only once the field has parsed, which keeps the two lists the same
        // length, as Field relies on.
        value.keys.push_back(std::move(*key));
        value.values.push_back(std::move(*field));
      } while (Take(','));
      if (!Take('}')) return std::nullopt;
    } else if (c == '[') {
      ++at_;
      value.kind = Json::Kind::Array;
      if (Take(']')) return value;
      do {
        auto item = Value(depth + 1);
        if (!item) return std::nullopt;
        value.items.push_back(std::move(*item));
      } while (Take(','));
      if (!Take(']')) return std::nullopt;
    } else if (c == '"') {
      auto text = String();
      if (!text) return std::nullopt;
      value.kind = Json::Kind::String;
      value.text = std::move(*text);
    } else if (Word("true")) {
      value.kind = Json::Kind::Boolean;
      value.boolean = true;
    } else if (Word("false")) {
      value.kind = Json::Kind::Boolean;
    } else if (Word("null")) {
      value.kind = Json::Kind::Null;
    } else {
      // What is left must be a number. The loop only collects characters one may hold; strtod then
      // has to use them all, so "1-2" is refused.
      const std::size_t start = at_;
      while (at_ < text_.size() && std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos) ++at_;
      const std::string digits(text_.substr(start, at_ - start));
      char* end = nullptr;
      value.number = std::strtod(digits.c_str(), &end);
      // No digits means some other character stood here. "1e999" overflows to infinity and is
      // refused, so the range checks in AnswerOf meet only finite numbers.
      if (digits.empty() || end != digits.c_str() + digits.size() || !std::isfinite(value.number)) return std::nullopt;
      value.kind = Json::Kind::Number;
    }
    return value;
  }

  // A string; \uXXXX beyond ASCII becomes "?", as nothing read here needs it.
  std::optional<std::string> String() {
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    ++at_;
    std::string text;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return text;
      // Compared as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be negative and
      // be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        text += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char escaped = text_[at_++];
      switch (escaped) {
        case '"': case '\\': case '/': text += escaped; break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'u': {
          if (at_ + 4 > text_.size()) return std::nullopt;
          const std::string hex(text_.substr(at_, 4));
          char* end = nullptr;
          const long code = std::strtol(hex.c_str(), &end, 16);
          if (end != hex.c_str() + 4) return std::nullopt;
          at_ += 4;
          text += code < 0x80 ? static_cast<char>(code) : '?';
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Only "outcome" is required. A round trip, sender or TTL that is missing or of another kind, such
// as null, leaves the default; one of the right kind with a bad value refuses the host.
std::optional<RelayAnswer> AnswerOf(const Json& host) {
  const Json* outcome = host.Field("outcome");
  if (!outcome || outcome->kind != Json::Kind::String) return std::nullopt;
  SweepResult result;
  const std::string& word = outcome->text;
  if (word == "on" || word == "other-device") result.outcome = roEcho;
  else if (word == "off") result.outcome = roTimedOut;
  else if (word == "unreachable") result.outcome = roUnreachable;
  else if (word == "ttl-expired") result.outcome = roTtlExpired;
  else if (word == "error") result.outcome = roError;
  else return std::nullopt;
  if (const Json* roundTrip = host.Field("roundTripMs"); roundTrip && roundTrip->kind == Json::Kind::Number) {
    // At most an hour, which also keeps the rounded value within 32 bits: 12.6 becomes 13.
    if (roundTrip->number < 0 || roundTrip->number > 3600e3) return std::nullopt;
    result.roundTripMs = roundTrip->number;
    result.clockRoundTripMs = static_cast<std::uint32_t>(std::lround(roundTrip->number));
  }
  if (const Json* from = host.Field("from"); from && from->kind == Json::Kind::String) {
    const auto address = ParseDottedQuad(from->text);
    if (!address) return std::nullopt;
    result.from = *address;
  }
  if (const Json* ttl = host.Field("ttl"); ttl && ttl->kind == Json::Kind::Number) {
    // Checked before the cast, since converting a double outside the target's range is undefined.
    if (ttl->number < 0 || ttl->number > 255) return std::nullopt;
    result.ttl = static_cast<std::uint8_t>(ttl->number);
  }
  // The relay's reason is its own words in its own language: only that the
  // probe failed there comes across.
  if (result.outcome == roError) result.error = {Fault::Other, 0};
  Check by;
  // Stricter than the fields above: missing or null keeps the default, but a number or a word
  // ParseCheck does not know refuses the host.
  if (const Json* check = host.Field("by"); check && check->kind != Json::Kind::Null) {
    const auto parsed = check->kind == Json::Kind::String ? ParseCheck(check->text) : std::nullopt;
    if (!parsed) return std::nullopt;
    by = *parsed;
  }
  return RelayAnswer{result, by};
}

}  // namespace

std::optional<std::map<IPv4Bytes, RelayAnswer>> ParseRelayStatusAnswer(std::string_view json) {
  const auto document = Reader(json).Document();
  if (!document || document->kind != Json::Kind::Array) return std::nullopt;
  std::map<IPv4Bytes, RelayAnswer> results;
  // One bad host refuses the whole answer, even when those before it were well formed.
  for (const Json& host : document->items) {
    if (host.kind != Json::Kind::Object) return std::nullopt;
    const Json* address = host.Field("address");
    if (!address || address->kind != Json::Kind::String) return std::nullopt;
    const auto parsed = ParseDottedQuad(address->text);
    const auto answer = AnswerOf(host);
    if (!parsed || !answer) return std::nullopt;
    results.emplace(*parsed, *answer);
  }
  return results;
}

// A timeout of 1500 with ports 22 and 80 gives --timeout=1500 and --tcp=22,80. The words hold only
// characters PlainCommandWords accepts, and no blanks, so the line ssh joins from them splits into
// the same words again.
std::vector<std::string> RelayStatusWords(const std::vector<IPv4Bytes>& addresses, int timeoutMs,
                                          const std::vector<std::uint16_t>& tcpPorts) {
  std::vector<std::string> words = {"kelvano-cli", "status", "--json", "--timeout=" + std::to_string(timeoutMs)};
  if (!tcpPorts.empty()) {
    std::string ports;
    for (std::uint16_t port : tcpPorts) ports += (ports.empty() ? "" : ",") + PortWord(port);
    words.push_back("--tcp=" + ports);
  }
  for (const IPv4Bytes& address : addresses) words.push_back(AddressWord(address));
  return words;
}
