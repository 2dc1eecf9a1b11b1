// SPDX-License-Identifier: GPL-3.0-or-later
// Which computers a NAME means, as a table over one small list.
#include "cli/commands/name_matching.h"

#include <gtest/gtest.h>

namespace {

using Kind = NamedTarget::Kind;

ListedComputer Entry(std::string host, std::string description, std::string mac) {
  ListedComputer entry;
  // Copied before host is moved from on the next line; the other way round, hostBytes could end up
  // empty.
  entry.hostBytes = host;
  entry.host = std::move(host);
  entry.description = std::move(description);
  entry.mac = std::move(mac);
  return entry;
}

// Texts as the list reader hands them over: decoded to UTF-8.
const std::vector<ListedComputer> kList{
    Entry("PC-1", "Büro 2", "00-11-22-33-44-55"),
    Entry("server", "Keller", "AA-BB-CC-DD-EE-FF"),
    Entry("pc-1", "Büro 2", "00-11-22-33-44-66"),
    Entry("nas", "", ""),  // read from a damaged file: no sub-items
};

// The expected targets are compared as a vector, so their order and number count as well as their
// contents.
struct Row {
  const char* what;
  NameUse use;
  std::vector<std::string> names;
  std::vector<NamedTarget> expected;
  friend void PrintTo(const Row& row, std::ostream* os) { *os << row.what; }
};

// The position is the index in kList, counted from 0. The name is the NAME as typed and not the
// entry's own host: "pc-1" finds entry 0, "PC-1", and is reported as "pc-1".
NamedTarget At(int position, std::string name) { return {Kind::Entry, position, std::move(name)}; }
// For a NAME that matches no entry; the position is then -1.
NamedTarget Other(Kind kind, std::string name) { return {kind, -1, std::move(name)}; }

class NameMatching : public testing::TestWithParam<Row> {};

TEST_P(NameMatching, FindsTheMeantEntries) {
  const Row& row = GetParam();
  EXPECT_EQ(MatchNames(kList, row.names, row.use), row.expected) << row.what;
}

// An unlisted NAME depends on the use: status takes it for a host to ask, while wake accepts it
// only if it reads as a MAC address and otherwise calls it Unknown. In the case with four NAMEs
// the MAC address takes entry 2 first, so "PC-1", which fits entries 0 and 2, adds only 0, and
// "server" adds nothing after "Keller" has taken entry 1. The empty NAME must not match "nas",
// whose description is empty too.
INSTANTIATE_TEST_SUITE_P(
    Table, NameMatching,
    testing::Values(
        Row{"host names ignore ASCII case; every entry of that name", NameUse::Status, {"pc-1"},
            {At(0, "pc-1"), At(2, "pc-1")}},
        Row{"a description with a letter beyond ASCII", NameUse::Status, {"Büro 2"},
            {At(0, "Büro 2"), At(2, "Büro 2")}},
        Row{"descriptions are compared exactly", NameUse::Status, {"büro 2"}, {Other(Kind::Host, "büro 2")}},
        Row{"a MAC address with colons", NameUse::Status, {"aa:bb:cc:dd:ee:ff"}, {At(1, "aa:bb:cc:dd:ee:ff")}},
        Row{"a MAC address without separators", NameUse::Wake, {"aabbccddeeff"}, {At(1, "aabbccddeeff")}},
        Row{"each entry once, in the order the NAMEs first meet them", NameUse::Status,
            {"00-11-22-33-44-66", "PC-1", "Keller", "server"},
            {At(2, "00-11-22-33-44-66"), At(0, "PC-1"), At(1, "Keller")}},
        Row{"an entry without sub-items is found by its host", NameUse::Status, {"nas"}, {At(3, "nas")}},
        Row{"status: an address not in the list", NameUse::Status, {"192.0.2.7"}, {Other(Kind::Host, "192.0.2.7")}},
        Row{"status: a repeated stranger once", NameUse::Status, {"x", "x"}, {Other(Kind::Host, "x")}},
        Row{"wake: a MAC address not in the list", NameUse::Wake, {"00-11-22-33-44-99"},
            {Other(Kind::Mac, "00-11-22-33-44-99")}},
        Row{"wake: colons still look like a MAC address", NameUse::Wake, {"00:11:22:33:44:99"},
            {Other(Kind::Mac, "00:11:22:33:44:99")}},
        Row{"wake: dotted groups", NameUse::Wake, {"0011.2233.4499"}, {Other(Kind::Mac, "0011.2233.4499")}},
        Row{"wake: groups of one digit, as /etc/ethers writes them", NameUse::Wake, {"8:0:20:1:2:3"},
            {Other(Kind::Mac, "8:0:20:1:2:3")}},
        Row{"wake: ten digits are no MAC address", NameUse::Wake, {"00-11-22-33-44"},
            {Other(Kind::Unknown, "00-11-22-33-44")}},
        Row{"wake: a name nobody has", NameUse::Wake, {"server", "nothing"},
            {At(1, "server"), Other(Kind::Unknown, "nothing")}},
        Row{"a bad MAC text is no MAC address", NameUse::Wake, {"00-11-22-33-44-5G"},
            {Other(Kind::Unknown, "00-11-22-33-44-5G")}},
        Row{"an empty description matches no entry's missing one", NameUse::Status, {""},
            {Other(Kind::Host, "")}}));

TEST(LooksLikeMacText, CountsTwelveDigitsBetweenSeparators) {
  EXPECT_TRUE(LooksLikeMacText("00-11-22-33-44-55"));
  EXPECT_TRUE(LooksLikeMacText("001122334455"));
  // Eleven digits, a dash and one more digit make twelve; where the dashes stand does not matter.
  EXPECT_TRUE(LooksLikeMacText("00112233445-5-----"));  // the window ignores extra dashes too
  // Thirteen digits: one too many fails just as too few do.
  EXPECT_FALSE(LooksLikeMacText("0011223344556"));
  // The digits number twelve here as well, but a space is not accepted as a separator.
  EXPECT_FALSE(LooksLikeMacText("00 11 22 33 44 55"));
  EXPECT_FALSE(LooksLikeMacText(""));
}

}  // namespace
