// SPDX-License-Identifier: GPL-3.0-or-later
// `discover`: the computers on the directly connected subnets, and with
// --add the new ones appended to the list.
#include "cli/cli_commands.h"

#include "cli/output/discover_report.h"
#include "cli/texts/error_reasons.h"
#include "cli/texts/message_texts.h"
#include "list/file/list_file.h"
#include "list/texts/text_codec.h"
#include "list/update/list_append.h"
#include "list/update/list_file_update.h"
#include "list/update/list_merge.h"
#include "net/base/errors.h"
#include "net/rtnetlink/local_network_search.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <algorithm>
#include <optional>
#include <ostream>

namespace {

std::vector<DiscoveredLine> Lines(const std::vector<DiscoveredComputer>& computers,
                                  const std::vector<std::string>& names) {
  std::vector<DiscoveredLine> lines;
  for (std::size_t i = 0; i < computers.size(); ++i) {
    const auto& computer = computers[i];
    lines.push_back({FormatIPv4(computer.address), FormatMacDashes(computer.mac), names[i], computer.interfaceName,
                     NeighbourStateWord(computer.state), DiscoveredLine::InList::New});
  }
  return lines;
}

void MarkListed(std::vector<DiscoveredLine>& lines, const std::vector<DiscoveredComputer>& computers,
                const std::vector<ListedComputer>& list) {
  const std::vector<MacBytes> known =
      NamedMacs(list, [](const ListedComputer& entry) { return QByteArrayView(entry.mac); });
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (std::find(known.begin(), known.end(), computers[i].mac) != known.end())
      lines[i].inList = DiscoveredLine::InList::Listed;
}

// Appends what the list lacks; every other computer's MAC is then in the
// list. The exit status: a list that could not be written is some failure
// (it stays as it was).
int AddToList(const std::string& path, ListFileForUpdate& update, std::vector<DiscoveredLine>& lines,
              const std::vector<DiscoveredComputer>& computers, std::ostream& err) {
  const TextCodec& codec = TextCodec::System();
  std::vector<NewComputer> candidates;
  for (std::size_t i = 0; i < computers.size(); ++i) {
    // The reverse name is host and description; without one the address is
    // the host and the description stays empty.
    const std::string& host = lines[i].host.empty() ? lines[i].address : lines[i].host;
    candidates.push_back({codec.Encode(QString::fromStdString(host)), codec.Encode(QString::fromStdString(lines[i].host)),
                          computers[i].mac});
  }
  try {
    const auto appended = AppendNewComputers(update, QFile::decodeName(QByteArray::fromStdString(path)), candidates);
    for (auto& line : lines) line.inList = DiscoveredLine::InList::Listed;
    for (std::size_t i : appended) lines[i].inList = DiscoveredLine::InList::Added;
  } catch (const KelvanoError& error) {
    cli::Complain(err, ListWriteFailure(path, error));
    return kExitSomeFailed;
  }
  return kExitSuccess;
}

}  // namespace

int RunDiscover(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
                std::ostream& err) {
  // --add takes the list's lock before the search, so that a window that
  // has the list open refuses it at once, not after seconds of searching.
  const std::string path = options.file.value_or(kListFileName);
  std::optional<ListFileForUpdate> update;
  if (options.add) {
    try {
      update = ReadListFileForUpdate(QFile::decodeName(QByteArray::fromStdString(path)));
    } catch (const ListFileInUseError& error) {
      cli::ReportError(err, error);
      return kExitUsage;
    } catch (const KelvanoError& error) {
      // A list that would not come back whole: nothing could be added.
      cli::Complain(err, Text(Msg::ListNotWritten, {path, ListReadFailure(path, error)}));
      return kExitSomeFailed;
    }
  }
  // A search that found nothing to search still answers a script: [].
  const auto nothingFound = [&] {
    if (options.json) out << DiscoverJson({});
    return kExitSomeFailed;
  };

  SubnetPlan plan;
  std::vector<DiscoveredComputer> computers;
  ReverseNameResults names;
  LocalSearchSteps steps;
  // The networks left out are named before the seconds of searching the rest.
  steps.planned = [&](const SubnetPlan& planned) {
    plan = planned;
    if (!plan.unusable.empty()) return;
    for (const auto& subnet : plan.tooLarge) {
      const unsigned long long addresses = (1ull << (32 - subnet.prefixLength)) - 2;
      cli::Complain(err, Text(Msg::SubnetTooLarge, {FormatSubnet(subnet), subnet.interfaceName,
                                                    std::to_string(kLargestSearchedPrefix),
                                                    std::to_string(addresses)}));
    }
  };
  steps.found = [&](const std::vector<DiscoveredComputer>& found) { computers = found; };
  DiscoveryMisses misses;
  steps.missed = [&](const DiscoveryMisses& missed) { misses = missed; };
  steps.named = [&](const ReverseNameResults& named) { names = named; };
  try {
    SearchLocalNetworks({options.interfaceName, options.force}, steps);
  } catch (const KelvanoError& error) {
    cli::Complain(err, Text(Msg::CannotSearch, {ReasonOf(error).message}));
    return nothingFound();
  }
  if (!plan.unusable.empty()) {
    cli::Complain(err, Text(Msg::InterfaceUnusable, {options.interfaceName, UnusableInterfaceText(plan.unusable)}));
    return kExitUsage;
  }
  if (plan.searched.empty()) {
    if (plan.tooLarge.empty()) cli::Complain(err, Text(Msg::NoSubnetToSearch));
    return nothingFound();
  }
  // Computers that may be there and were not looked for.
  if (misses.tableFull > 0) cli::Complain(err, Text(Msg::NeighbourTableFull, {std::to_string(misses.tableFull)}));
  if (misses.notSent > 0) {
    const Reason reason = misses.sendErrorCode != 0 ? ReasonOfSocketCode(misses.sendErrorCode)
                                                     : ReasonOf(KelvanoError(misses.sendError));
    cli::Complain(err, Text(Msg::AddressesNotAsked, {std::to_string(misses.notSent), reason.message}));
  }
  if (names.unfinished > 0)
    cli::Complain(err, Text(Msg::ReverseNamesLate, {std::to_string(kReverseNameTimeLimit.count() / 1000),
                                                    std::to_string(names.unfinished)}));

  std::vector<DiscoveredLine> lines = Lines(computers, names.names);
  MarkListed(lines, computers, list);
  int exitStatus = kExitSuccess;
  if (update) exitStatus = AddToList(path, *update, lines, computers, err);
  if (exitStatus == kExitSuccess && misses.Total() > 0) exitStatus = kExitSearchIncomplete;
  if (!options.quiet) out << (options.json ? DiscoverJson(lines) : DiscoverText(lines));
  return exitStatus;
}
