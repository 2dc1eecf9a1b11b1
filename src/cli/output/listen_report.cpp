// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output/listen_report.h"

#include "cli/output/json_text.h"
#include "cli/output/terminal_output.h"
#include "net/wake/mac_address.h"

#include <cstdio>
#include <ctime>

namespace {

constexpr const char* kNone = "-";

// localtime_r fills a struct owned by the caller, so two conversions cannot overwrite each other
// as they could with the shared buffer of localtime.
std::tm LocalTime(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

// Takes the part below one second from the count since the epoch. The zero padding matters: a
// count of 12056 ms leaves 56 and must read ".056", not ".56".
std::string Milliseconds(std::chrono::system_clock::time_point time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
  char text[8];
  std::snprintf(text, sizeof text, ".%03d", static_cast<int>(ms));
  return text;
}

// Local time to the millisecond: "2025-06-01 12:34:56.789".
std::string TimeText(std::chrono::system_clock::time_point time) {
  const std::tm local = LocalTime(time);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text + Milliseconds(time);
}

// ISO 8601 with the offset from UTC: "2025-06-01T12:34:56.789+02:00".
std::string IsoTime(std::chrono::system_clock::time_point time) {
  const std::tm local = LocalTime(time);
  char text[64], zone[8];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  std::strftime(zone, sizeof zone, "%z", &local);  // "+0200"
  std::string offset = zone;
  // "+0200" has five characters, and a colon inserted at index 3 makes it "+02:00". An empty
  // result, which strftime gives when no zone can be determined, is left alone.
  if (offset.size() == 5) offset.insert(3, ":");
  return text + Milliseconds(time) + offset;
}

}  // namespace

// Each packet gives six cells, absent ones filled with "-", so that a script can count on the
// column positions. The interface name and the source go through CellText, because a tab inside
// them would shift the cells that follow.
std::string HeardWakeText(const HeardWake& wake) {
  const bool udp = wake.via == HeardWake::Via::Udp;
  std::string line = TimeText(wake.time) + '\t';
  line += udp ? "udp/" + std::to_string(wake.localPort) : "ether/" + CellText(wake.interfaceName);
  line += '\t' + (wake.source.empty() ? std::string(kNone) : CellText(wake.source));
  // A packet heard directly on an interface has no ports, so this cell is filled for UDP only.
  line += '\t' + (udp ? std::to_string(wake.sourcePort) : std::string(kNone));
  line += '\t' + FormatMacDashes(wake.payload.target);
  line += '\t' + (wake.payload.password.empty() ? std::string(kNone) : HexBytesWithDashes(wake.payload.password));
  return line + '\n';
}

// Every key is present in every object. "port" and "sourcePort" are set only for UDP and
// "interface" only otherwise, so a reader can tell the two kinds apart by the nulls as well as by
// "via".
std::string HeardWakeJson(const HeardWake& wake) {
  const bool udp = wake.via == HeardWake::Via::Udp;
  const JsonObject object{
      {"time", JsonValue::String(IsoTime(wake.time))},
      {"via", JsonValue::String(udp ? "udp" : "ether")},
      {"port", udp ? JsonValue::Integer(wake.localPort) : JsonValue::Null()},
      {"interface", udp ? JsonValue::Null() : JsonValue::String(wake.interfaceName)},
      {"source", wake.source.empty() ? JsonValue::Null() : JsonValue::String(wake.source)},
      {"sourcePort", udp ? JsonValue::Integer(wake.sourcePort) : JsonValue::Null()},
      {"mac", JsonValue::String(FormatMacDashes(wake.payload.target))},
      {"password", wake.payload.password.empty() ? JsonValue::Null()
                                                 : JsonValue::String(HexBytesWithDashes(wake.payload.password))},
  };
  // The line break added here is the only one in the output: JsonInlineObject writes none, and
  // JsonValue::String escapes those inside texts. That is what keeps one packet to one line.
  return JsonInlineObject(object).text + '\n';
}
