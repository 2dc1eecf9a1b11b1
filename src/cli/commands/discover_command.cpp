// `discover`: the computers on the directly connected subnets, and with
// --add the new ones appended to the list.
#include "cli_commands.h"

#include "discover_report.h"
#include "errors.h"
#include "interface_sender.h"
#include "json_text.h"
#include "list_append.h"
#include "list_file_update.h"
#include "local_subnets.h"
#include "neighbour_discovery.h"
#include "reverse_names.h"
#include "text_codec.h"

#include <QFile>
#include <QString>

#include <algorithm>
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
  std::vector<MacBytes> known;
  for (const auto& entry : list)
    if (auto mac = EntryMacBytes(QByteArray::fromStdString(entry.mac))) known.push_back(*mac);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (std::find(known.begin(), known.end(), computers[i].mac) != known.end())
      lines[i].inList = DiscoveredLine::InList::Listed;
}

// Appends what the list lacks; every other computer's MAC is then in the
// list. The exit status: a list a window holds is a usage error (nothing
// written), a list that could not be written some failure.
int AddToList(const CliOptions& options, std::vector<DiscoveredLine>& lines,
               const std::vector<DiscoveredComputer>& computers, std::ostream& err) {
  const TextCodec& codec = TextCodec::System();
  std::vector<NewComputer> candidates;
  for (std::size_t i = 0; i < computers.size(); ++i) {
    // The reverse name is host and description; without one the address is
    // the host and the description stays empty.
    const std::string& host = lines[i].name.empty() ? lines[i].address : lines[i].name;
    candidates.push_back({codec.Encode(QString::fromStdString(host)), codec.Encode(QString::fromStdString(lines[i].name)),
                          computers[i].mac});
  }
  try {
    const std::string path = options.file.value_or(kListFileName);
    const auto appended = AppendNewComputers(QFile::decodeName(QByteArray::fromStdString(path)), candidates);
    for (auto& line : lines) line.inList = DiscoveredLine::InList::Listed;
    for (std::size_t i : appended) lines[i].inList = DiscoveredLine::InList::Added;
  } catch (const ListFileInUseError& error) {
    cli::ReportError(err, error);
    return kExitUsage;
  } catch (const KelvanoError& error) {
    cli::ReportError(err, error);
    return kExitSomeFailed;
  }
  return kExitSuccess;
}

}  // namespace

int RunDiscover(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
                std::ostream& err) {
  SubnetPlan plan;
  std::vector<IPv4Bytes> own;
  try {
    const auto addresses = ReadIPv4Addresses();
    own = OwnAddresses(addresses);
    const unsigned only = options.interfaceName.empty() ? 0 : InterfaceIndex(options.interfaceName);
    plan = PlanSubnets(ReadInterfaces(), addresses, only, options.force);
  } catch (const KelvanoError& error) {
    cli::ReportError(err, error);
    return kExitSomeFailed;
  }
  if (!plan.unusable.empty()) {
    cli::Complain(err, "--interface " + options.interfaceName + " " + plan.unusable + ": no computers to discover there");
    return kExitUsage;
  }
  for (const auto& subnet : plan.tooLarge) {
    const unsigned long long addresses = (1ull << (32 - subnet.prefixLength)) - 2;
    cli::Complain(err, FormatSubnet(subnet) + " on " + subnet.interfaceName + " not searched: larger than /" +
                           std::to_string(kLargestSearchedPrefix) + " (--force searches its " +
                           std::to_string(addresses) + " addresses)");
  }
  if (plan.searched.empty()) {
    if (plan.tooLarge.empty()) cli::Complain(err, "no directly connected IPv4 subnet to search");
    return kExitSomeFailed;
  }

  std::vector<DiscoveredComputer> computers;
  try {
    computers = DiscoverComputers(plan.searched, own);
  } catch (const KelvanoError& error) {
    cli::ReportError(err, error);
    return kExitSomeFailed;
  }

  std::vector<IPv4Bytes> found;
  for (const auto& computer : computers) found.push_back(computer.address);
  const ReverseNameResults names = ReverseNames(found, kReverseNameTimeLimit);
  if (names.unfinished > 0)
    cli::Complain(err, "no reverse name within " + std::to_string(kReverseNameTimeLimit.count() / 1000) + " s for " +
                           std::to_string(names.unfinished) + " of the addresses (is the name server answering?)");

  std::vector<DiscoveredLine> lines = Lines(computers, names.names);
  MarkListed(lines, computers, list);
  int exitStatus = kExitSuccess;
  if (options.add) exitStatus = AddToList(options, lines, computers, err);
  out << (options.json ? DiscoverJson(lines) : DiscoverText(lines));
  return exitStatus;
}
