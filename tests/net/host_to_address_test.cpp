// SPDX-License-Identifier: GPL-3.0-or-later
// Address literals and the fixed names are decided without any lookup, so
// these tests run in-process. Everything that reaches the resolver runs in
// a namespace (see host_lookup_test.cpp).
#include "net/base/errors.h"
#include "net/names/host_to_address.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <cerrno>
#include <string>

using namespace std::string_literals;

namespace {

struct LiteralCase {
  std::string text;
  IPv4Bytes address;
};

const LiteralCase kLiterals[] = {
    {"255.255.255.255", {255, 255, 255, 255}},
    {"127.0.0.1", {127, 0, 0, 1}},
    // One integer, then byte + 24 bits, then byte + byte + 16 bits.
    {"3232235777", {192, 168, 1, 1}},
    {"0", {0, 0, 0, 0}},
    {"4294967295", {255, 255, 255, 255}},
    {"10.1", {10, 0, 0, 1}},
    {"1.16777215", {1, 255, 255, 255}},
    {"10.1.2", {10, 1, 0, 2}},
    {"1.2.65535", {1, 2, 255, 255}},
    // The first empty part picks the form; parts after it are not read.
    {"10.", {0, 0, 0, 10}},
    {"10..", {0, 0, 0, 10}},
    {"10..junk.more", {0, 0, 0, 10}},
    {"1.2.", {1, 0, 0, 2}},
    {"1.2..9", {1, 0, 0, 2}},
    {"1.2.3.", {1, 2, 0, 3}},
    // Hex after each of its prefixes, either case of digits.
    {"0xFFFFFFFF", {255, 255, 255, 255}},
    {"$C0A80101", {192, 168, 1, 1}},
    {"0x0a.0XB.$c.xD", {10, 11, 12, 13}},
    {"x7f..junk", {0, 0, 0, 0x7f}},  // no host name: an empty label
    {"0xaBcD", {0, 0, 0xAB, 0xCD}},
    {"0x000000000000000001", {0, 0, 0, 1}},
    // Leading zeros are decimal, never octal.
    {"010.0.0.1", {10, 0, 0, 1}},
    {"0010.010", {10, 0, 0, 10}},
    {"00000000000000000000255.1", {255, 0, 0, 1}},
    // Signs on decimals, blanks before a part.
    {"+10.+0.+0.+1", {10, 0, 0, 1}},
    {"  10.  1", {10, 0, 0, 1}},
    {"1. 2. 3. 0x4", {1, 2, 3, 4}},
};

// Literals only through the "x" prefix that are host names as well: the
// resolver is asked first (host_lookup_test.cpp asks it in a namespace).
const LiteralCase kHostNamesFirst[] = {
    {"x7f.1", {127, 0, 0, 1}},
    {"x200", {0, 0, 2, 0}},
    {"X13", {0, 0, 0, 0x13}},
    {"X1.2.3.4", {1, 2, 3, 4}},
    {"xff.", {0, 0, 0, 0xff}},
};

const std::string kNotLiterals[] = {
    "256.1.1.1", "1.2.3.4.5", "1.2.3.256",  "4294967296", "1.16777216", "1.2.65536",
    "99999999999999999999999", "0x100000000", "-1",  "1.-1.1.1", "-0x1", "+$1",
    "$-1",      "0x",        "$",           "x",          "1e3",       "0x1G",
    "1.2.3.0x", "",          ".",           ".1",         "1.2.3.4 ",  "1 .2.3.4",
    "- 1",      "\t1",       "localhost",   "host.example", "1.2.3.4\0"s, "1\0.2.3.4"s,
};

}  // namespace

TEST(ParseIPv4Literal, ReadsEveryFormIntoNetworkOrder) {
  for (const auto& c : kLiterals) {
    auto parsed = ParseIPv4Literal(c.text);
    ASSERT_TRUE(parsed.has_value()) << '"' << c.text << '"';
    EXPECT_EQ(FormatIPv4(*parsed), FormatIPv4(c.address)) << '"' << c.text << '"';
  }
}

TEST(ParseIPv4Literal, ReadsHexNamesAsLiteralsToo) {
  for (const auto& c : kHostNamesFirst) EXPECT_EQ(ParseIPv4Literal(c.text), c.address) << '"' << c.text << '"';
}

TEST(ParseIPv4Literal, RejectsTextsOutsideTheForms) {
  for (const auto& text : kNotLiterals)
    EXPECT_FALSE(ParseIPv4Literal(text).has_value()) << '"' << text << "\" (" << text.size() << " bytes)";
}

TEST(HostToAddress, ReturnsALiteralCharacterForCharacter) {
  for (const auto& c : kLiterals) EXPECT_EQ(HostToAddress(c.text), c.text);
}

TEST(HostToAddress, LocalhostInAnyCaseIsLoopback) {
  for (const char* name : {"LOCALHOST", "localhost", "LocalHost", "lOCALHOSt"})
    EXPECT_EQ(HostToAddress(name), "127.0.0.1") << name;
}

// The byte lookup the senders and probes use reads the same texts without
// a resolver: every literal gives its bytes, "LOCALHOST" gives loopback.
TEST(LookupIPv4, LiteralsAndLocalhostNeedNoResolver) {
  for (const auto& c : kLiterals) {
    EXPECT_TRUE(AnsweredWithoutResolver(c.text)) << '"' << c.text << '"';
    EXPECT_EQ(LookupIPv4(c.text), c.address) << '"' << c.text << '"';
  }
  for (const char* name : {"LOCALHOST", "localhost", "LocalHost"}) {
    EXPECT_TRUE(AnsweredWithoutResolver(name)) << name;
    EXPECT_EQ(LookupIPv4(name), (IPv4Bytes{127, 0, 0, 1})) << name;
  }
}

// A host named x200 is a host first; names, and texts that are neither,
// go to the resolver as well.
TEST(LookupIPv4, HexNamesAndOtherNamesAskTheResolver) {
  for (const auto& c : kHostNamesFirst) EXPECT_FALSE(AnsweredWithoutResolver(c.text)) << '"' << c.text << '"';
  for (const auto& text : kNotLiterals) {
    if (text == "localhost") continue;
    EXPECT_FALSE(AnsweredWithoutResolver(text)) << '"' << text << '"';
  }
}

TEST(WinsockCodeFromResolverError, NamesTheResolverFailures) {
  struct Case {
    int gaiError;
    int errnoValue;
    int code;
  } const cases[] = {
      {EAI_NONAME, 0, 11001},        {EAI_AGAIN, 0, 11002},       {EAI_FAIL, 0, 11003},
      {EAI_NODATA, 0, 11004},        {EAI_ADDRFAMILY, 0, 11004},  {EAI_SYSTEM, ENOBUFS, 10055},
      {EAI_SYSTEM, ECONNREFUSED, 10061}, {EAI_SYSTEM, 0, 11003},  {EAI_MEMORY, 0, 10055},
      {EAI_BADFLAGS, 0, 11003},      {EAI_SERVICE, 0, 11003},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WinsockCodeFromResolverError(c.gaiError, c.errnoValue), c.code) << c.gaiError << "/" << c.errnoValue;
}
