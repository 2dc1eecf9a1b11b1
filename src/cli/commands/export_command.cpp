// SPDX-License-Identifier: GPL-3.0-or-later
// `export`: the list in the formats of other tools, on standard output.
#include "cli/cli_commands.h"

#include "cli/formats/table_formats.h"
#include "cli/texts/message_texts.h"

#include <ostream>

int RunExport(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
              std::ostream& err) {
  if (options.exportFormat == ExportFormat::Csv) {
    out << CsvText(list, options.spreadsheet ? CsvStyle::Spreadsheet : CsvStyle::Plain);
    return kExitSuccess;
  }
  const EthersExport ethers = EthersText(list);
  out << ethers.text;
  for (const auto& why : ethers.skipped) cli::Complain(err, Text(Msg::NotExported, {why}));
  return ethers.skipped.empty() ? kExitSuccess : kExitSomeFailed;
}
