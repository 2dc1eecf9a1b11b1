/*
 * Turns the computer list and the probe results into tab-separated text or indented JSON built
 * with Qt. List entries hold bytes in a stored encoding, so they pass through the given TextCodec
 * first, whereas status lines already carry std::string texts. The two status reports share the
 * same outcome words and the same test for a round trip, so they agree on each host. A separate
 * helper reshapes message texts for output. Nothing is kept between calls, so they can come in any
 * order.
 */
#include "report_format.h"

#include "computer_list.h"
#include "text_codec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// An entry may have fewer sub-items than the report has columns. The empty array stands in for a
// missing one, which keeps the number of cells constant. k must not be negative.
QByteArray SubItemOrEmpty(const ComputerEntry& entry, int k) {
  return k < entry.subItems.size() ? entry.subItems[k] : QByteArray();
}

std::string Decoded(const TextCodec& codec, const QByteArray& bytes) { return codec.Decode(bytes).toStdString(); }

std::string Milliseconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", ms);
  return text;
}

bool HasRoundTrip(const SweepResult& result) {
  return result.outcome != roTimedOut && result.outcome != roError;
}

// A default-constructed QJsonValue is null, so an empty text shows as null and not as "".
QJsonValue OrNull(const std::string& text) {
  return text.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(text));
}

}  // namespace

std::string WindowMessage(const std::string& message) {
  std::string text;
  for (std::size_t i = 0; i < message.size(); ++i) {
    // Only a CR directly before LF is dropped, so "a\r\nb" becomes "a\nb" while a CR on its own
    // stays.
    if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
    text += message[i];
  }
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') text += '.';
  return text;
}

// Each control byte is replaced by one blank, so the length stays the same. The cast to unsigned
// char matters: where char is signed, the bytes of multi-byte UTF-8 characters are negative and
// would all be blanked.
std::string CellText(const std::string& utf8) {
  std::string cell = utf8;
  for (char& c : cell)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return cell;
}

std::string ListText(const ComputerList& list, const TextCodec& codec) {
  std::string text;
  for (const auto& entry : list.Entries()) {
    text += CellText(Decoded(codec, entry.caption));
    for (int k : {kSubItemDescription, kSubItemMac, kSubItemStatus})
      text += '\t' + CellText(Decoded(codec, SubItemOrEmpty(entry, k)));
    text += '\n';
  }
  return text;
}

// QJsonObject keeps its keys sorted, so the output order is description, host, mac, status,
// whatever the order written here.
QByteArray ListJson(const ComputerList& list, const TextCodec& codec) {
  QJsonArray entries;
  for (const auto& entry : list.Entries()) {
    entries.append(QJsonObject{
        {"host", codec.Decode(entry.caption)},
        {"description", codec.Decode(SubItemOrEmpty(entry, kSubItemDescription))},
        {"mac", codec.Decode(SubItemOrEmpty(entry, kSubItemMac))},
        {"status", codec.Decode(SubItemOrEmpty(entry, kSubItemStatus))},
    });
  }
  return QJsonDocument(entries).toJson(QJsonDocument::Indented);
}

const char* OutcomeWord(TReplyOutcome outcome) {
  switch (outcome) {
    case roEcho: return "on";
    case roTimedOut: return "off";
    case roUnreachable: return "unreachable";
    case roTtlExpired: return "ttl-expired";
    case roError: break;
  }
  return "error";
}

// A host without an address or without a round trip gets "-" in that cell, so each line has four
// cells.
std::string StatusText(const std::vector<StatusLine>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += CellText(line.host) + '\t' + (line.address.empty() ? "-" : line.address) + '\t' +
            OutcomeWord(line.result.outcome) + '\t' +
            (HasRoundTrip(line.result) ? Milliseconds(line.result.roundTripMs) : "-") + '\n';
  }
  return text;
}

// For a host that timed out, "roundTripMs", "from" and "ttl" are all null, since there was no
// reply to take them from. "answered" is true for an echo reply only, so an unreachable host can
// have a time and still count as not answered.
QByteArray StatusJson(const std::vector<StatusLine>& lines) {
  QJsonArray hosts;
  for (const auto& line : lines) {
    QJsonObject host{
        {"host", QString::fromStdString(line.host)},
        {"address", OrNull(line.address)},
        {"outcome", OutcomeWord(line.result.outcome)},
        {"answered", line.result.outcome == roEcho},
        {"roundTripMs", HasRoundTrip(line.result) ? QJsonValue(line.result.roundTripMs) : QJsonValue()},
        {"from", HasRoundTrip(line.result) ? QJsonValue(QString::fromStdString(FormatIPv4(line.result.from)))
                                           : QJsonValue()},
        {"ttl", HasRoundTrip(line.result) ? QJsonValue(line.result.ttl) : QJsonValue()},
        {"error", OrNull(line.result.error)},
    };
    // Hosts from elsewhere lack these two keys entirely, so a reader must test for their presence
    // and not for null.
    if (line.fromList) {
      host.insert("description", QString::fromStdString(line.description));
      host.insert("mac", QString::fromStdString(line.mac));
    }
    hosts.append(host);
  }
  return QJsonDocument(hosts).toJson(QJsonDocument::Indented);
}
