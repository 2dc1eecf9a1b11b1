// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line prints: read back the way a script would read it.
#include "cli/output/json_text.h"
#include "cli/output/report_format.h"
#include "cli/output/utf8_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Feeds hand-built list entries and probe results to the output functions and checks both forms
// they take. Text is compared whole, since its tabs and line ends are the format; JSON goes
// through ParseArray and is compared value by value, so its layout is free to change. The two
// status tests share SampleStatus and find its hosts by position, so its order must stay as it is.
// ValidUtf8 is tested alone and again through JsonArray.
QJsonArray ParseArray(const std::string& json) {
  QJsonParseError error;
  auto document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failure the
  // caller gets an empty array, so check the size before indexing.
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  EXPECT_TRUE(document.isArray());
  return document.array();
}

ListedComputer Listed(std::string host, std::string description, std::string mac, std::string status) {
  ListedComputer entry;
  entry.host = std::move(host);
  entry.description = std::move(description);
  entry.mac = std::move(mac);
  entry.status = std::move(status);
  return entry;
}

TEST(ListOutput, LinesAndJsonCarryEveryEntry) {
  const std::vector<ListedComputer> list{
      Listed("PC-1", "Büro 2", "00-11-22-33-44-55", "12 ms (An)"),
      Listed("nas", "only a description", "", ""),                    // short entry
      Listed("evil\x1b[2J", "tab\there", "line\nbreak", "quote \" and \\"),  // control characters
  };
  // In text each control character becomes one blank: a tab inside a field cannot shift the
  // columns, a line break cannot split an entry, and the escape sequence no longer reaches the
  // terminal whole. Empty fields keep their tabs, so nas still has three.
  EXPECT_EQ(ListText(list),
            "PC-1\tBüro 2\t00-11-22-33-44-55\t12 ms (An)\n"
            "nas\tonly a description\t\t\n"
            "evil [2J\ttab here\tline break\tquote \" and \\\n");

  auto entries = ParseArray(ListJson(list));
  ASSERT_EQ(entries.size(), 3);
  auto first = entries[0].toObject();
  EXPECT_EQ(first["host"].toString(), "PC-1");
  EXPECT_EQ(first["description"].toString(), QString::fromUtf8("Büro 2"));
  EXPECT_EQ(first["mac"].toString(), "00-11-22-33-44-55");
  EXPECT_EQ(first["status"].toString(), "12 ms (An)");
  EXPECT_EQ(entries[1].toObject()["mac"].toString(), "");
  // JSON keeps every text exactly; the escaping is JSON's.
  auto evil = entries[2].toObject();
  EXPECT_EQ(evil["host"].toString(), QString("evil\x1b[2J"));
  EXPECT_EQ(evil["description"].toString(), QString("tab\there"));
  EXPECT_EQ(evil["mac"].toString(), QString("line\nbreak"));
  EXPECT_EQ(evil["status"].toString(), QString("quote \" and \\"));
}

TEST(ListOutput, AnEmptyListIsAnEmptyArray) {
  EXPECT_EQ(ListText({}), "");
  // No entries still print a JSON array, so a script can parse the output without a special case.
  EXPECT_TRUE(ParseArray(ListJson({})).isEmpty());
}

TEST(ValidUtf8, KeepsWellFormedTextAndReplacesTheRest) {
  // F0 9F 92 A1 is one well-formed four-byte character and passes unchanged.
  EXPECT_EQ(ValidUtf8("Büro \xF0\x9F\x92\xA1"), "Büro \xF0\x9F\x92\xA1");
  EXPECT_EQ(ValidUtf8("B\xFCro"), "B\xEF\xBF\xBDro");            // windows-1252 ü
  EXPECT_EQ(ValidUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong "/"
  // Decoded blindly, ED A0 80 would be U+D800. After ED only 80 to 9F may follow, so no byte here
  // belongs to a valid sequence, and each gets its own U+FFFD (EF BF BD).
  EXPECT_EQ(ValidUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
  // E2 announces three bytes and only two are there: two replacements, one per byte rather than
  // one per broken character.
  EXPECT_EQ(ValidUtf8("cut \xE2\x82"), "cut \xEF\xBF\xBD\xEF\xBF\xBD");
  // A NAME in another encoding still gives JSON that parses.
  auto hosts = ParseArray(JsonArray({{{"host", JsonValue::String("B\xFCro")}}}));
  EXPECT_EQ(hosts[0].toObject()["host"].toString(), QString::fromUtf8("B\uFFFDro"));
}

std::vector<StatusLine> SampleStatus() {
  StatusLine on{"PC-1", "Büro 2", "00-11-22-33-44-55", true, "192.0.2.10", {roEcho, 0.25, {192, 0, 2, 10}, 64, {}}};
  // A reply left at its defaults stands for silence and is reported as off.
  StatusLine off{"192.0.2.60", {}, {}, false, "192.0.2.60", {}};
  StatusLine unreachable{"far", {}, {}, false, "198.51.100.9", {roUnreachable, 3.5, {192, 0, 2, 1}, 63, {}}};
  StatusLine missing{"nowhere", {}, {}, false, {}, {roError, 0, {}, 0, {Fault::Socket, kWsaHostNotFound}}};
  // Up by a TCP connect: no TTL to tell.
  StatusLine byPort{"win", {}, {}, false, "192.0.2.70", {roEcho, 1.5, {192, 0, 2, 70}, 0, {}}, Check::Tcp(3389)};
  return {on, off, unreachable, missing, byPort};
}

TEST(StatusOutput, OneTabSeparatedLinePerHost) {
  // Times get two decimals, so 3.5 prints as 3.50. A missing address or time prints as "-", which
  // keeps four columns on each line. An unreachable host still shows a time, that of the router's
  // reply.
  EXPECT_EQ(StatusText(SampleStatus()),
            "PC-1\t192.0.2.10\ton\t0.25 ms\n"
            "192.0.2.60\t192.0.2.60\toff\t-\n"
            "far\t198.51.100.9\tunreachable\t3.50 ms\n"
            "nowhere\t-\terror\t-\n"
            "win\t192.0.2.70\ton\t1.50 ms\n");
}

TEST(StatusOutput, JsonReadsBackWithEveryFact) {
  auto hosts = ParseArray(StatusJson(SampleStatus()));
  ASSERT_EQ(hosts.size(), 5);

  auto on = hosts[0].toObject();
  EXPECT_EQ(on["host"].toString(), "PC-1");
  EXPECT_EQ(on["description"].toString(), QString::fromUtf8("Büro 2"));
  EXPECT_EQ(on["mac"].toString(), "00-11-22-33-44-55");
  EXPECT_EQ(on["address"].toString(), "192.0.2.10");
  EXPECT_EQ(on["outcome"].toString(), "on");
  EXPECT_TRUE(on["answered"].toBool());
  EXPECT_DOUBLE_EQ(on["roundTripMs"].toDouble(), 0.25);
  EXPECT_EQ(on["from"].toString(), "192.0.2.10");
  EXPECT_EQ(on["ttl"].toInt(), 64);
  EXPECT_EQ(on["by"].toString(), "icmp");
  EXPECT_TRUE(on["error"].isNull());

  auto off = hosts[1].toObject();
  EXPECT_EQ(off["outcome"].toString(), "off");
  EXPECT_FALSE(off["answered"].toBool());
  EXPECT_TRUE(off["roundTripMs"].isNull());
  EXPECT_TRUE(off["from"].isNull());
  EXPECT_TRUE(off["by"].isNull());
  EXPECT_TRUE(off.contains("by"));
  EXPECT_FALSE(off.contains("description"));  // not an entry of the list

  auto unreachable = hosts[2].toObject();
  EXPECT_EQ(unreachable["outcome"].toString(), "unreachable");
  // A reply did arrive, but from a router and not from the host asked, so it does not count as an
  // answer.
  EXPECT_FALSE(unreachable["answered"].toBool());
  EXPECT_EQ(unreachable["from"].toString(), "192.0.2.1");  // the router that said so

  auto missing = hosts[3].toObject();
  EXPECT_EQ(missing["outcome"].toString(), "error");
  EXPECT_TRUE(missing["address"].isNull());
  // A stable code and the words, not the window's two lines.
  const auto error = missing["error"].toObject();
  EXPECT_EQ(error["code"].toString(), "no-such-host");
  EXPECT_EQ(error["message"].toString(), "no such host");
  // Exactly code and message. The object is const, so the lookups above cannot have added a key to
  // it.
  EXPECT_EQ(error.size(), 2);

  auto byPort = hosts[4].toObject();
  EXPECT_EQ(byPort["outcome"].toString(), "on");
  EXPECT_DOUBLE_EQ(byPort["roundTripMs"].toDouble(), 1.5);
  EXPECT_EQ(byPort["from"].toString(), "192.0.2.70");
  EXPECT_EQ(byPort["by"].toString(), "tcp:3389");
  // The sample holds TTL 0 for the TCP check; it must come out as null, not as the number 0.
  EXPECT_TRUE(byPort["ttl"].isNull());
}

}  // namespace
