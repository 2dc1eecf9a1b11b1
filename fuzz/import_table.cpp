// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the reader of `import` (/etc/ethers, CSV and the
// window's copy). Any input must read without a crash, undefined behaviour
// or unbounded memory, within the limits it is given; and the computers it
// accepts must survive export and import: CSV, plain and for spreadsheets,
// guards every text a spreadsheet would run and gives back every text as it
// was; the window's copy too; ethers gives back
// every computer it can hold, its description trimmed (a blank one is
// none).
#include "cli/formats/table_formats.h"
#include "cli/output/terminal_output.h"
#include "cli/output/utf8_text.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string_view TrimmedBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool HasControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0 || IsTerminalControl(CodePointAt(text, i, length))) return true;
    i += length;
  }
  return false;
}

// What every reading promises, whatever the input.
void CheckReading(const TableReading& reading, const TableLimits& limits) {
  Require(reading.problems.size() <= limits.problems);
  Require(reading.problemCount >= reading.problems.size());
  Require(reading.problems.size() == std::min(reading.problemCount, limits.problems));
  Require(reading.rows.size() <= limits.computers);
  for (std::size_t k = 1; k < reading.problems.size(); ++k)
    Require(reading.problems[k - 1].line <= reading.problems[k].line);
  std::set<MacBytes> macs;
  for (const TableRow& row : reading.rows) {
    Require(!row.host.empty());
    Require(!HasControl(row.host));
    Require(!row.description || !HasControl(*row.description));
    Require(!IsMulticastMac(row.mac));
    Require(macs.insert(row.mac).second);
  }
}

// Whether a spreadsheet would compute the cell: it starts with one of the
// characters that start a formula and is not a number. Kept apart from the
// exporter's own rule (strtod decides what a number is), so that a fault in
// one shows against the other.
bool SpreadsheetRuns(const std::string& cell) {
  if (cell.empty() || std::string_view("=+-@\t\r").find(cell.front()) == std::string_view::npos) return false;
  if (cell.find_first_not_of("+-.0123456789eE") != std::string::npos) return true;
  char* end = nullptr;
  std::strtod(cell.c_str(), &end);
  return end != cell.c_str() + cell.size();
}

void CheckSameRows(const TableReading& back, const std::vector<TableRow>& rows) {
  Require(back.problemCount == 0);
  Require(back.rows.size() == rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    Require(back.rows[k].host == rows[k].host);
    Require(back.rows[k].description.value_or("") == rows[k].description.value_or(""));
    Require(back.rows[k].mac == rows[k].mac);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // Small limits, so that a small input reaches each of them too.
  const TableLimits small{.problems = 1 + size % 3, .computers = 1 + size % 5, .fields = 1 + size % 7};
  CheckReading(ReadTable(input, small), small);

  const TableLimits limits;
  const TableReading reading = ReadTable(input, limits);
  CheckReading(reading, limits);

  std::vector<ListedComputer> list;
  for (const TableRow& row : reading.rows)
    list.push_back({.host = row.host, .description = row.description.value_or(""), .mac = FormatMacDashes(row.mac), .status = " "});

  // No text is written so that a spreadsheet would run it.
  for (const TableRow& row : reading.rows) {
    Require(!SpreadsheetRuns(FormulaGuarded(row.host)));
    Require(!SpreadsheetRuns(FormulaGuarded(row.description.value_or(""))));
  }
  CheckSameRows(ReadTable(CsvText(list, CsvStyle::Plain)), reading.rows);
  CheckSameRows(ReadTable(CsvText(list, CsvStyle::Spreadsheet)), reading.rows);

  // The window's copy, as Ctrl+C writes it of these computers.
  std::string copy = "Computer\tBeschreibung\tMAC-Adresse\tPing\t\r\n";
  for (const ListedComputer& computer : list)
    copy += computer.host + "\t" + computer.description + "\t" + computer.mac + "\t" + computer.status + "\r\n";
  CheckSameRows(ReadTable(copy), reading.rows);

  // ethers holds a computer whose host name is one word without "#".
  const EthersExport ethers = EthersText(list);
  const TableReading back = ReadTable(ethers.text);
  Require(back.problemCount == 0);
  std::size_t written = 0;
  for (const TableRow& row : reading.rows) {
    if (row.host.find_first_of(" #") != std::string::npos) continue;
    Require(written < back.rows.size());
    const TableRow& again = back.rows[written++];
    Require(again.host == row.host);
    Require(again.mac == row.mac);
    const std::string wholeDescription = row.description.value_or("");
    const std::string_view description = TrimmedBlanks(wholeDescription);
    Require(description.empty() ? !again.description : again.description == description);
  }
  Require(written == back.rows.size());
  Require(ethers.skipped.size() == reading.rows.size() - written);
  return 0;
}
