// SPDX-License-Identifier: GPL-3.0-or-later
// `relay`: the forced command of a relay's authorized_keys line. ssh runs it
// whatever the client asked for, and hands over what that was in
// SSH_ORIGINAL_COMMAND; only the few commands another Kelvano sends a relay
// get through, with options that cannot reach beyond them (no list file,
// no relay onward).
#include "cli/cli_commands.h"

#include "cli/command_line.h"
#include "cli/option_table.h"
#include "cli/texts/message_texts.h"
#include "net/names/ipv4_network.h"
#include "net/remote/remote_tokens.h"
#include "net/wake/mac_address.h"

#include <algorithm>
#include <ostream>
#include <set>

namespace {

constexpr char kProgramWord[] = "kelvano-cli";

// The options each command may carry here, by their long names.
const std::set<std::string> kWakeOptions = {"--quiet", "--json",   "--port",     "--broadcast",
                                            "--interface", "--repeat", "--password", "--ipv6"};
const std::set<std::string> kStatusOptions = {"--json", "--timeout", "--verify-mac", "--tcp"};

// Whether every option word names an option allowed for the command.
bool OptionsAllowed(const std::vector<std::string>& words, const std::set<std::string>& allowed) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.size() < 2 || word[0] != '-') continue;
    const OptionSpec* spec = FindOption(word.substr(0, word.find('=')));
    if (!spec || !allowed.contains(spec->name)) return false;
  }
  return true;
}

bool Allowed(const std::vector<std::string>& request, const ParsedCommandLine& parsed) {
  const CliOptions& options = parsed.options;
  if (options.command == CliCommand::Wake) {
    return OptionsAllowed(request, kWakeOptions) &&
           std::all_of(options.names.begin(), options.names.end(),
                       [](const std::string& name) { return ParseMacAddress(name).has_value(); });
  }
  if (options.command == CliCommand::Status) {
    return options.json && !options.names.empty() && OptionsAllowed(request, kStatusOptions) &&
           std::all_of(options.names.begin(), options.names.end(),
                       [](const std::string& name) { return ParseDottedQuad(name).has_value(); });
  }
  return false;
}

}  // namespace

std::optional<std::vector<std::string>> RelayRequest(const char* originalCommand, std::ostream& err) {
  if (!originalCommand) {
    cli::Complain(err, Text(Msg::RelayNoCommand));
    return std::nullopt;
  }
  const std::string line = originalCommand;
  const auto words = PlainCommandWords(line);
  if (!words || words->size() < 2 || words->front() != kProgramWord) {
    cli::Complain(err, Text(Msg::RelayRefused, {line}));
    return std::nullopt;
  }
  std::vector<std::string> request(words->begin() + 1, words->end());
  if (request == std::vector<std::string>{"--version"}) return request;
  if (request.front() != "wake" && request.front() != "status") {
    cli::Complain(err, Text(Msg::RelayRefused, {line}));
    return std::nullopt;
  }
  const ParsedCommandLine parsed = ParseCommandLine(request);
  if (!parsed.error.empty()) {
    cli::Complain(err, Text(Msg::RelayRefusedOption, {line, parsed.error}));
    return std::nullopt;
  }
  if (!Allowed(request, parsed)) {
    cli::Complain(err, Text(Msg::RelayRefused, {line}));
    return std::nullopt;
  }
  return request;
}
