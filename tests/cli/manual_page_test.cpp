// SPDX-License-Identifier: GPL-3.0-or-later
// The manual page, dist/kelvano-cli.1, against the option table the program
// parses with: each command's synopsis names exactly its options, and
// OPTIONS describes every option with its short name and value, and no
// option the program does not have; EXIT STATUS names every exit status.
#include "cli/cli_commands.h"
#include "cli/option_table.h"
#include "cli/texts/error_reasons.h"
#include "net/base/errors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

std::vector<std::string> ManualLines() {
  std::ifstream in(KELVANO_CLI_MANUAL);
  EXPECT_TRUE(in.good()) << KELVANO_CLI_MANUAL;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of one section, between its .SH and the next.
std::vector<std::string> Section(const std::vector<std::string>& lines, const std::string& title) {
  std::vector<std::string> section;
  bool inside = false;
  for (const auto& line : lines) {
    if (line.rfind(".SH ", 0) == 0) {
      inside = line == ".SH " + title;
      continue;
    }
    if (inside) section.push_back(line);
  }
  EXPECT_FALSE(section.empty()) << title;
  return section;
}

// The text a reader sees: font changes and the macro's quotes gone, "\-" a
// dash.
std::string Shown(std::string line) {
  line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
  line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
  line = std::regex_replace(line, std::regex(R"(^\.[A-Z]+ ?)"), "");
  line = std::regex_replace(line, std::regex("\""), "");
  return line;
}

std::set<std::string> OptionsIn(const std::string& text) {
  std::set<std::string> options;
  const std::regex option(R"(--[a-z0-9][a-z0-9-]*)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
    options.insert(it->str());
  return options;
}

std::set<std::string> TableOptionsOf(CliCommand command) {
  std::set<std::string> options;
  for (const auto& option : OptionTable())
    if (option.apply && (option.Commands() & CommandBit(command))) options.insert(option.name);
  return options;
}

TEST(ManualPage, EachSynopsisNamesTheCommandsOptionsExactly) {
  std::map<std::string, std::string> synopses;  // command -> its synopsis text
  std::string current;
  for (const auto& line : Section(ManualLines(), "SYNOPSIS")) {
    std::smatch command;
    if (std::regex_match(line, command, std::regex(R"(\.B kelvano-cli( ([a-z]+))?)"))) {
      current = command[2];
      continue;
    }
    synopses[current] += " " + Shown(line);
  }
  std::set<std::string> documented;
  for (const auto& [name, text] : synopses)
    if (!name.empty() && name != "help") documented.insert(name);
  std::set<std::string> commands;
  for (const auto& command : CommandTable()) commands.insert(command.name);
  EXPECT_EQ(documented, commands);
  EXPECT_TRUE(synopses.contains("help"));
  EXPECT_EQ(OptionsIn(synopses[""]), (std::set<std::string>{"--help", "--version"}));

  for (const auto& command : CommandTable()) {
    SCOPED_TRACE(command.name);
    EXPECT_EQ(OptionsIn(synopses[command.name]), TableOptionsOf(command.command));
  }
}

TEST(ManualPage, OptionsDescribesEveryOptionWithItsShortNameAndValue) {
  struct Documented {
    std::string shortName, value;
    bool optionalValue = false;
  };
  std::map<std::string, Documented> documented;
  const auto lines = Section(ManualLines(), "OPTIONS");
  // "-p, --port N", "--wait [SECONDS]", "--json": the line after each .TP.
  const std::regex entry(R"((?:(-[A-Za-z]), )?(--[a-z0-9-]*)(?: (\[)?([A-Z]+)\]?)?)");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP") continue;
    const std::string shown = Shown(lines[i + 1]);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(shown, match, entry)) << shown;
    if (match[2] == "--") continue;  // the end of the options
    EXPECT_FALSE(documented.contains(match[2])) << match[2] << " twice";
    documented[match[2]] = {match[1], match[4], match[3].matched};
  }
  for (const auto& option : OptionTable()) {
    SCOPED_TRACE(option.name);
    ASSERT_TRUE(documented.contains(option.name));
    const Documented& page = documented[option.name];
    const std::string shortName = option.shortName ? std::string{'-', option.shortName} : std::string();
    EXPECT_EQ(page.shortName, shortName);
    EXPECT_EQ(page.value, option.valueName ? option.valueName : "");
    EXPECT_EQ(page.optionalValue, option.takes == Takes::OptionalNumber);
    documented.erase(option.name);
  }
  for (const auto& [name, page] : documented) ADD_FAILURE() << name << " is described but the program has no such option";
}

// The JSON error codes are kelvano-cli's interface: every code a socket,
// a name lookup or a MAC text can give is listed in the JSON section.
TEST(ManualPage, JsonNamesEveryErrorCodeAReportCanHold) {
  std::string json;
  for (const auto& line : Section(ManualLines(), "JSON")) json += Shown(line) + "\n";
  std::set<std::string> codes = {NoMacReason().code, MacTextReason("x", MacTextFault::Kind::TooShort, "x").code,
                                 "unknown-name", ReasonOf(KelvanoError("anything else")).code};
  for (int code = 10000; code < 10100; ++code)
    if (!SocketError::TextFor(code).empty() || code == 10001) codes.insert(ReasonOfSocketCode(code).code);
  for (int code : {kWsaHostNotFound, kWsaTryAgain, kWsaNoRecovery, kWsaNoData})
    codes.insert(ReasonOfSocketCode(code).code);
  for (Fault fault : {Fault::NoSocket, Fault::PackageTooBig, Fault::NotAllBytesSent, Fault::NonEchoAnswer,
                      Fault::NotEnoughBytes, Fault::Other})
    for (ReasonUse use : {ReasonUse::Any, ReasonUse::Probe}) codes.insert(ReasonOfCode({fault, 0}, use).code);
  EXPECT_GE(codes.size(), 20u);
  for (const auto& code : codes)
    EXPECT_TRUE(std::regex_search(json, std::regex("(^|[ \n])" + code + "([ ,.\n]|$)"))) << code;
}

// A script tells outcomes apart by the exit status: EXIT STATUS names every
// one the program ends with, each once, and no other.
TEST(ManualPage, ExitStatusNamesEveryStatusTheProgramEndsWith) {
  std::vector<int> documented;
  const std::vector<std::string> lines = Section(ManualLines(), "EXIT STATUS");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i] == ".TP" && lines[i + 1].rfind(".B ", 0) == 0) documented.push_back(std::stoi(lines[i + 1].substr(3)));
  EXPECT_EQ(documented, (std::vector<int>{kExitSuccess, kExitSomeFailed, kExitUsage, kExitSearchIncomplete}));
}

}  // namespace
