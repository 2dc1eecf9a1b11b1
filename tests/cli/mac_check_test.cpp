// SPDX-License-Identifier: GPL-3.0-or-later
// status --verify-mac decided from a hand-made neighbour table, and what
// status and discover then print.
#include "cli/commands/mac_check.h"
#include "cli/output/discover_report.h"
#include "cli/output/report_format.h"

#include <linux/neighbour.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Feeds hand-built status lines and neighbour entries to CheckAnsweringMacs and checks the verdict
// it leaves in each line, then checks the reports printed from such lines. The table is passed in
// as an argument, so the kernel's own neighbour table plays no part. CheckAnsweringMacs has to run
// before StatusText or StatusJson is asked for the MAC column, because both print what it stored.
// The discover report has no such first step: its lines are written out in full and only
// formatted.
const IPv4Bytes kHost{198, 18, 5, 2};
// The bytes of "02-00-00-00-05-02", the text the cases list. kOther differs from it in the last
// byte alone, so a comparison that stops early would take the two for the same device.
const MacBytes kListed{0x02, 0x00, 0x00, 0x00, 0x05, 0x02};
const MacBytes kOther{0x02, 0x00, 0x00, 0x00, 0x05, 0x99};

StatusLine Answering(bool fromList, const std::string& mac, TReplyOutcome outcome = roEcho) {
  StatusLine line;
  line.host = "pc";
  line.fromList = fromList;
  line.mac = mac;
  line.address = FormatIPv4(kHost);
  line.result = {outcome, 0.5, kHost, 64, {}};
  return line;
}

// One probe result and one table, with the three fields CheckAnsweringMacs must leave behind.
// otherDevice is expected true only where a MAC was seen and the list holds a readable one to
// compare it with.
struct MacCase {
  const char* what;
  StatusLine line;
  std::vector<Neighbour> table;
  bool lookedUp;
  std::optional<MacBytes> seen;
  bool otherDevice;
  // GoogleTest finds this by argument-dependent lookup and prints the case's words instead of the
  // raw bytes of the struct.
  friend void PrintTo(const MacCase& row, std::ostream* os) { *os << row.what; }
};

class AnsweringMacs : public testing::TestWithParam<MacCase> {};

TEST_P(AnsweringMacs, TellTheListedComputerFromAnother) {
  const auto& row = GetParam();
  std::vector<StatusLine> lines{row.line};
  // Works in place, so the line is copied out of the const parameter first.
  CheckAnsweringMacs(lines, row.table);
  EXPECT_EQ(lines[0].macLookedUp, row.lookedUp);
  EXPECT_EQ(lines[0].macSeen, row.seen);
  EXPECT_EQ(lines[0].otherDevice, row.otherDevice);
  // An echo from the wrong device does not count as the computer answering: with kOther in the
  // table the outcome is still roEcho, yet Answered is false.
  EXPECT_EQ(Answered(lines[0]), row.line.result.outcome == roEcho && !row.otherDevice);
}

Neighbour Entry(const MacBytes& mac, std::uint16_t state = NUD_REACHABLE, unsigned ifindex = 2,
                IPv4Bytes address = kHost) {
  return {address, mac, ifindex, state};
}

// A missing or unresolved entry leaves macSeen empty and accuses nobody. In the case with two
// interfaces kOther comes first in the table and kListed second, and kListed must still win, so
// taking the first entry for the address is not enough.
INSTANTIATE_TEST_SUITE_P(
    Table, AnsweringMacs,
    testing::Values(
        MacCase{"the listed MAC", Answering(true, "02-00-00-00-05-02"), {Entry(kListed)}, true, kListed, false},
        MacCase{"the listed MAC in another notation", Answering(true, "02:00:00:00:05:02"), {Entry(kListed, NUD_STALE)},
                true, kListed, false},
        MacCase{"another device", Answering(true, "02-00-00-00-05-02"), {Entry(kOther)}, true, kOther, true},
        MacCase{"a routed host: no entry", Answering(true, "02-00-00-00-05-02"),
                {Entry(kOther, NUD_REACHABLE, 2, {198, 18, 5, 1})}, true, std::nullopt, false},
        MacCase{"an entry being resolved is no MAC seen", Answering(true, "02-00-00-00-05-02"),
                {Neighbour{kHost, std::nullopt, 2, NUD_INCOMPLETE}}, true, std::nullopt, false},
        MacCase{"listed on one interface, another on the next", Answering(true, "02-00-00-00-05-02"),
                {Entry(kOther, NUD_REACHABLE, 3), Entry(kListed, NUD_REACHABLE, 2)}, true, kListed, false},
        MacCase{"a NAME that is no entry: nothing to compare", Answering(false, ""), {Entry(kOther)}, true, kOther,
                false},
        MacCase{"an entry's MAC text that is no MAC", Answering(true, "unknown"), {Entry(kOther)}, true, kOther,
                false},
        MacCase{"no answer: not looked up", Answering(true, "02-00-00-00-05-02", roTimedOut), {Entry(kOther)}, false,
                std::nullopt, false},
        MacCase{"a router's unreachable: not looked up", Answering(true, "02-00-00-00-05-02", roUnreachable),
                {Entry(kOther)}, false, std::nullopt, false}));

// Uses EXPECT because ASSERT needs a function that returns void. Text that does not parse gives an
// empty array, which a caller's check of the size then catches.
QJsonArray ParseArray(const std::string& json) {
  QJsonParseError error;
  auto document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
  return document.array();
}

TEST(VerifiedStatusOutput, OtherDeviceAndTheMacSeenInTextAndJson) {
  std::vector<StatusLine> lines{Answering(true, "02-00-00-00-05-02"), Answering(true, "02-00-00-00-05-02"),
                                Answering(true, "02-00-00-00-05-02", roTimedOut)};
  lines[0].host = "other";
  lines[1].host = "routed";
  lines[2].host = "off";
  // All three lines share kHost, so this one entry serves them all: the first two become
  // other-device, and the third, which timed out, is not looked up.
  CheckAnsweringMacs(lines, {Entry(kOther)});
  // macLookedUp stays true here, and that is what makes the report say "unknown" and not "-".
  lines[1].macSeen.reset();  // as if no neighbour entry
  lines[1].otherDevice = false;

  EXPECT_EQ(StatusText(lines, true), "other\t198.18.5.2\tother-device\t0.50 ms\t02-00-00-00-05-99\n"
                                     "routed\t198.18.5.2\ton\t0.50 ms\tunknown\n"
                                     "off\t198.18.5.2\toff\t-\t-\n");
  // Without --verify-mac nothing changes.
  EXPECT_EQ(StatusText({Answering(true, "x")}), "pc\t198.18.5.2\ton\t0.50 ms\n");

  auto hosts = ParseArray(StatusJson(lines, true));
  ASSERT_EQ(hosts.size(), 3);
  EXPECT_EQ(hosts[0].toObject()["outcome"].toString(), "other-device");
  EXPECT_FALSE(hosts[0].toObject()["answered"].toBool());
  EXPECT_EQ(hosts[0].toObject()["mac"].toString(), "02-00-00-00-05-02");
  EXPECT_EQ(hosts[0].toObject()["macSeen"].toString(), "02-00-00-00-05-99");
  EXPECT_EQ(hosts[1].toObject()["outcome"].toString(), "on");
  EXPECT_TRUE(hosts[1].toObject()["answered"].toBool());
  EXPECT_EQ(hosts[1].toObject()["macSeen"].toString(), "unknown");
  // Null means not looked up, while "unknown" means looked up without finding a MAC.
  EXPECT_TRUE(hosts[2].toObject()["macSeen"].isNull());
  // Without the flag the key is left out altogether, since null already has a meaning of its own.
  EXPECT_FALSE(ParseArray(StatusJson(lines))[0].toObject().contains("macSeen"));
}

TEST(DiscoverOutput, OneLinePerComputerInTextAndJson) {
  const std::vector<DiscoveredLine> lines{
      {"198.18.6.11", "02-00-00-00-06-11", "alpha", "veth0", "reachable", DiscoveredLine::InList::Listed},
      {"198.18.6.12", "02-00-00-00-06-12", "", "veth0", "stale", DiscoveredLine::InList::New},
      {"198.18.6.13", "02-00-00-00-06-13", "tab\there", "veth0", "reachable", DiscoveredLine::InList::Added},
  };
  // An empty host becomes "-" and a tab inside a name becomes a space, so a script that splits at
  // tabs finds four columns in each line.
  EXPECT_EQ(DiscoverText(lines), "198.18.6.11\t02-00-00-00-06-11\talpha\tlisted\n"
                                 "198.18.6.12\t02-00-00-00-06-12\t-\tnew\n"
                                 "198.18.6.13\t02-00-00-00-06-13\ttab here\tadded\n");
  auto computers = ParseArray(DiscoverJson(lines));
  ASSERT_EQ(computers.size(), 3);
  const auto first = computers[0].toObject();
  EXPECT_EQ(first["address"].toString(), "198.18.6.11");
  EXPECT_EQ(first["mac"].toString(), "02-00-00-00-06-11");
  EXPECT_EQ(first["host"].toString(), "alpha");  // "host", as in every other report
  EXPECT_FALSE(first.contains("name"));
  EXPECT_EQ(first["interface"].toString(), "veth0");
  EXPECT_EQ(first["state"].toString(), "reachable");
  EXPECT_EQ(first["list"].toString(), "listed");
  EXPECT_TRUE(computers[1].toObject()["host"].isNull());
  // JSON escapes the tab, so the name comes through unchanged here, unlike in the text report.
  EXPECT_EQ(computers[2].toObject()["host"].toString(), "tab\there");
  EXPECT_EQ(computers[2].toObject()["list"].toString(), "added");
  // No computers still gives a document that parses, not empty output.
  EXPECT_EQ(DiscoverJson({}), "[]\n");
}

}  // namespace
