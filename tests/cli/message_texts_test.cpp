// SPDX-License-Identifier: GPL-3.0-or-later
// The language of kelvano-cli's messages, chosen from the locale, and the
// table of its texts: every text in all three languages, with the same
// placeholders in each.
#include "cli/output/discover_report.h"
#include "cli/texts/error_reasons.h"
#include "cli/texts/message_language.h"
#include "cli/texts/message_texts.h"
#include "net/rtnetlink/local_subnets.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <net/if_arp.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>

namespace {

// Checks how a locale name or the environment leads to a message language, and how the texts,
// lists and error reasons then follow that language. The current language is state shared by the
// whole program: MessageLanguageScope changes it, and Text, JoinedList and the reason functions
// read it when they are called. Tests that expect English without opening a scope rely on it being
// current when they start, so each scope has to end within its test. The table itself is checked
// through TextPattern, which takes the language as an argument and needs no scope.
struct LocaleRow {
  const char* name;
  MessageLanguage language;
};

// The language part has to match as a whole and in either case: "DE_de" is German, but "deu" and
// "plx_PL" merely begin with the right letters and fall back to English, as "d" does for being too
// short.
TEST(LanguageOfLocale, GermanForDePolishForPlEnglishOtherwise) {
  const LocaleRow rows[] = {
      {"de", MessageLanguage::German},           {"de_DE.UTF-8", MessageLanguage::German},
      {"de_AT", MessageLanguage::German},        {"de_CH.ISO-8859-1", MessageLanguage::German},
      {"de@euro", MessageLanguage::German},      {"DE_de", MessageLanguage::German},
      {"pl", MessageLanguage::Polish},           {"pl_PL.UTF-8", MessageLanguage::Polish},
      {"C", MessageLanguage::English},           {"C.UTF-8", MessageLanguage::English},
      {"POSIX", MessageLanguage::English},       {"en_US.UTF-8", MessageLanguage::English},
      {"fr_FR.UTF-8", MessageLanguage::English}, {"", MessageLanguage::English},
      {"deu", MessageLanguage::English},         {"plx_PL", MessageLanguage::English},
      {"d", MessageLanguage::English},
  };
  for (const auto& row : rows) EXPECT_EQ(LanguageOfLocale(row.name), row.language) << '"' << row.name << '"';
}

// Sets LC_ALL, LC_MESSAGES and LANG (none: unset) while it lives.
class LocaleEnvironment {
public:
  // Each variable is saved before it is changed. The environment belongs to the whole process, so
  // a value left behind would reach the tests that run later.
  LocaleEnvironment(std::optional<std::string> all, std::optional<std::string> messages,
                    std::optional<std::string> lang) {
    // The first element spells out std::pair to fix the type of the list; the two bare braces
    // after it are converted to that type.
    for (const auto& [name, value] : {std::pair{"LC_ALL", all}, {"LC_MESSAGES", messages}, {"LANG", lang}}) {
      const char* before = std::getenv(name);
      // Copies the text at once, because the pointer from getenv may no longer be valid after
      // setenv or unsetenv. A variable that was not set is remembered as nullopt, so that it is
      // unset again later and not left empty.
      saved_.push_back({name, before ? std::optional<std::string>(before) : std::nullopt});
      Set(name, value);
    }
  }
  ~LocaleEnvironment() {
    for (const auto& [name, value] : saved_) Set(name, value);
  }

private:
  // Keeps unset and empty apart: nullopt removes the variable, while "" sets it to an empty text.
  // The rows below need both.
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  // Holds the bare name pointers, which is fine because they point to string literals.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The first variable with a non-empty value decides, even if its language has no texts here:
// LC_ALL=C.UTF-8 gives English although LANG asks for German.
TEST(LanguageFromEnvironment, TheFirstOfLcAllLcMessagesAndLangThatIsSet) {
  const struct {
    std::optional<std::string> all, messages, lang;
    MessageLanguage language;
  } rows[] = {
      {"de_DE.UTF-8", "pl_PL.UTF-8", "en_US.UTF-8", MessageLanguage::German},
      {std::nullopt, "pl_PL.UTF-8", "de_DE.UTF-8", MessageLanguage::Polish},
      {"", "", "de_DE.UTF-8", MessageLanguage::German},  // set but empty counts as not set
      {"C.UTF-8", std::nullopt, "de_DE.UTF-8", MessageLanguage::English},
      {std::nullopt, std::nullopt, std::nullopt, MessageLanguage::English},
  };
  for (const auto& row : rows) {
    // Lives for one pass of the loop, so each row starts from the environment the test program was
    // given.
    LocaleEnvironment environment(row.all, row.messages, row.lang);
    EXPECT_EQ(LanguageFromEnvironment(), row.language)
        << row.all.value_or("-") << " " << row.messages.value_or("-") << " " << row.lang.value_or("-");
  }
}

TEST(MessageLanguageScope, WordsMessagesInItsLanguageAndRestoresTheOneBefore) {
  EXPECT_EQ(Text(Msg::NothingToListenOn), "nothing to listen on");
  {
    MessageLanguageScope german(MessageLanguage::German);
    EXPECT_EQ(Text(Msg::NothingToListenOn), "nichts, worauf gelauscht werden kann");
    {
      MessageLanguageScope polish(MessageLanguage::Polish);
      EXPECT_EQ(Text(Msg::NothingToListenOn), "nie ma na czym nasłuchiwać");
    }
    // The inner scope has ended, so German must be back. A scope that reset to English instead of
    // to the language before it would fail here.
    EXPECT_EQ(CurrentMessageLanguage(), MessageLanguage::German);
  }
  EXPECT_EQ(CurrentMessageLanguage(), MessageLanguage::English);
}

// A multiset ignores the order, which a translation may change, but counts repeats: "%1 %1"
// differs from "%1". Only %1 to %9 count, so the percent sign in "100% of" is passed over.
std::multiset<std::string> Placeholders(std::string_view text) {
  std::multiset<std::string> found;
  // Written as i + 1 < size() because size() - 1 would wrap around for an empty text.
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') found.insert(std::string(text.substr(i, 2)));
  return found;
}

// A translation that drops or adds a %N would lose a file name or show a
// raw "%2"; a control character would break the one-line rule.
TEST(MessageTexts, EveryTextInThreeLanguagesWithTheSamePlaceholders) {
  const MessageLanguage languages[] = {MessageLanguage::German, MessageLanguage::English, MessageLanguage::Polish};
  // Relies on the Msg values running from 0 to kMsgCount - 1 without a gap, since each number is
  // cast straight to a Msg.
  for (int i = 0; i < kMsgCount; ++i) {
    const auto msg = static_cast<Msg>(i);
    const auto english = Placeholders(TextPattern(msg, MessageLanguage::English));
    for (MessageLanguage language : languages) {
      const std::string_view text = TextPattern(msg, language);
      SCOPED_TRACE(std::to_string(i) + ": " + std::string(text));
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(Placeholders(text), english);
      // The cast matters for letters beyond ASCII: the byte 0xC5, which begins a Polish "ł" in
      // UTF-8, is -59 as a signed char and would pass for a control character.
      for (char c : text) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
    }
  }
}

TEST(FillIn, ReplacesOnceAndLeavesWhatIsNoPlaceholder) {
  EXPECT_EQ(FillIn("%1 and %2", {"a", "b"}), "a and b");
  EXPECT_EQ(FillIn("%2 before %1", {"a", "b"}), "b before a");
  // An argument that holds "%2" stays as it is.
  EXPECT_EQ(FillIn("file %1: %2", {"100%2.ini", "gone"}), "file 100%2.ini: gone");
  // Neither "% " nor "%3" is replaced: the first has no digit, and the second has no argument, as
  // only one is given.
  EXPECT_EQ(FillIn("100% of %1, %3", {"a"}), "100% of a, %3");
  // A percent sign at the very end has no character after it to look at and must come through as
  // it is.
  EXPECT_EQ(FillIn("%", {}), "%");
}

// Commas stand between all items but the last two, which the conjunction joins, so a single item
// comes back bare.
TEST(JoinedList, ListsWithTheLanguagesConjunction) {
  const std::vector<std::string> three = {"7", "9", "80"};
  EXPECT_EQ(JoinedList(three, Msg::And), "7, 9 and 80");
  EXPECT_EQ(JoinedList(std::vector<std::string>{"7"}, Msg::And), "7");
  EXPECT_EQ(JoinedList(std::vector<std::string>{"a", "b"}, Msg::Or), "a or b");
  // The conjunction is looked up when the list is joined, so the same call now gives "i" in place
  // of "and".
  MessageLanguageScope polish(MessageLanguage::Polish);
  EXPECT_EQ(JoinedList(three, Msg::And), "7, 9 i 80");
}

// The codes scripts read, by the condition: the same in every language.
TEST(ErrorReasons, EachConditionHasItsCodeInEveryLanguage) {
  // Holds a function and not a finished Reason, because the words are chosen when the reason is
  // made and each row is made once per language. The lambdas capture nothing, which lets them
  // convert to a plain function pointer. ReasonUse::Probe changes the words for 10013 but not the
  // code. A socket code without a reason of its own, such as 10054, becomes "socket-error" with
  // its number in the text. In "two\r\nlines" each control character turns into one space, hence
  // the two spaces.
  const struct {
    Reason (*reason)();
    const char* code;
    const char* english;
  } rows[] = {
      {[] { return ReasonOfSocketCode(kWsaHostNotFound); }, "no-such-host", "no such host"},
      {[] { return ReasonOfSocketCode(kWsaNoData); }, "no-ipv4-address", "the name has no IPv4 address"},
      {[] { return ReasonOfSocketCode(kWsaTryAgain); }, "name-server-unavailable", "the name server did not answer"},
      {[] { return ReasonOfSocketCode(10013); }, "permission-denied", "permission denied"},
      {[] { return ReasonOfSocketCode(10001); }, "permission-denied", "permission denied"},
      {[] { return ReasonOfSocketCode(10013, ReasonUse::Probe); }, "permission-denied",
       "permission denied (a broadcast address cannot be probed; wake --broadcast sends to one)"},
      {[] { return ReasonOfSocketCode(10051); }, "network-unreachable", "network unreachable"},
      {[] { return ReasonOfSocketCode(10065); }, "host-unreachable", "no route to host"},
      {[] { return ReasonOfSocketCode(10054); }, "socket-error", "socket error 10054 (Connection reset by peer)"},
      {[] { return ReasonOfCode({Fault::Socket, 10050}); }, "network-down", "network is down"},
      {[] { return ReasonOfCode({Fault::NoSocket}, ReasonUse::Probe); }, "no-icmp-socket",
       "no ICMP socket (net.ipv4.ping_group_range or kelvano-ping-helper allow one; see kelvano-cli(1))"},
      {[] { return ReasonOf(KelvanoError(Fault::NoSocket)); }, "no-socket", "no socket could be opened"},
      {[] { return ReasonOfCode({Fault::PackageTooBig}); }, "message-too-long", "message too long"},
      {[] { return ReasonOf(KelvanoError(Fault::NotAllBytesSent)); }, "not-all-sent", "not all bytes sent"},
      {[] { return ReasonOf(KelvanoError("two\r\nlines")); }, "error", "two  lines"},
      {[] { return ReasonOfCode({Fault::NonEchoAnswer}, ReasonUse::Probe); }, "error", "Non-echo type response received"},
      {[] { return ReasonOfErrno(ENOSPC); }, "no-space", "no space left on device"},
      {[] { return ReasonOfErrno(EISDIR); }, "is-folder", "a folder, not a file"},
      {[] { return ReasonOf(SocketError(10049)); }, "address-not-available", "address not available"},
      {[] { return ReasonOf(CliError("no-list-file", "as worded")); }, "no-list-file", "as worded"},
      {[] { return MacTextReason("00-11-22-33-44-5G", MacTextFault::Kind::NotAnInteger, "$5G"); }, "bad-mac",
       "'00-11-22-33-44-5G' is no MAC address: '5G' is not two hexadecimal digits"},
      {[] { return MacTextReason("00-11", MacTextFault::Kind::TooShort, "00-11"); }, "bad-mac",
       "'00-11' is no MAC address: too short"},
  };
  for (const auto& row : rows) {
    // Made outside any scope, so it is the English wording the translations are compared with.
    const Reason english = row.reason();
    EXPECT_EQ(english, (Reason{row.code, row.english}));
    for (MessageLanguage language : {MessageLanguage::German, MessageLanguage::Polish}) {
      MessageLanguageScope other(language);
      const Reason translated = row.reason();
      EXPECT_EQ(translated.code, row.code);
      // Worded by the table, so in the language; the rest are texts as they came.
      if (english.code != "error" && english.code != "no-list-file") {
        EXPECT_NE(translated.message, english.message) << row.code;
      }
    }
  }
}

// Every reason PlanSubnets gives for an interface with nothing to search
// has words of its own in each language: none falls through in English.
TEST(UnusableInterfaceText, EveryReasonPlanSubnetsGivesIsTranslated) {
  // Each interface is unusable in its own way: eth0 lacks IFF_UP, for example, while eth1 is up
  // and ordinary but gets no subnet. The name gone0, asked for below, is deliberately not among
  // them.
  const std::vector<NetInterface> interfaces = {
      {1, "lo", IFF_UP | IFF_LOOPBACK, ARPHRD_LOOPBACK}, {2, "ppp0", IFF_UP | IFF_POINTOPOINT, ARPHRD_PPP},
      {3, "eth0", 0, ARPHRD_ETHER},                      {4, "tun0", IFF_UP | IFF_NOARP, ARPHRD_NONE},
      {5, "eth1", IFF_UP, ARPHRD_ETHER},
  };
  std::set<std::string> english;
  for (const char* only : {"lo", "ppp0", "eth0", "tun0", "eth1", "gone0"}) {
    const std::string why = PlanSubnets(interfaces, {}, only, false).unusable;
    ASSERT_FALSE(why.empty()) << only;
    // insert reports false for a text already present, so two interfaces that share a reason fail
    // here. The six names therefore cover six different reasons.
    EXPECT_TRUE(english.insert(why).second) << why;
    EXPECT_EQ(UnusableInterfaceText(why), why);
    for (MessageLanguage language : {MessageLanguage::German, MessageLanguage::Polish}) {
      MessageLanguageScope other(language);
      // The English reason is itself the key that is translated. A reason added or reworded in
      // PlanSubnets needs its counterpart in UnusableInterfaceText, or it comes back unchanged and
      // fails here.
      EXPECT_NE(UnusableInterfaceText(why), why);
    }
  }
}

}  // namespace
