// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list in the formats of other tools, for `import` and `export`:
//
// - /etc/ethers: per line a MAC address and a host name, separated by
//   blanks; "#" starts a comment. A comment after the host name is the
//   entry's description.
// - CSV (RFC 4180) with the header host,description,mac (any order, any
//   case), separated by commas, or by semicolons as spreadsheets write it
//   where the comma is the decimal separator. A cell that a spreadsheet
//   would run as a formula is written with an apostrophe before it, which
//   reading takes away again (FormulaGuarded).
// - Tab-separated text, such as the window's own copy (Ctrl+C): a header
//   line of the column names, each followed by a tab, then per entry host,
//   description, MAC text and status separated by tabs, CR LF line ends.
//   Nothing in it is quoted: the window writes a tab or line break inside a
//   text as a blank, so every text stands as it is. The status, and any
//   column the header does not name, is not read.
//
// A header names each column once, in any order and any case, by import's
// own name (host, description, mac), by the window's column caption in any
// of its languages (Computer, Beschreibung, MAC-Adresse; Komputer, Opis,
// Adres MAC; Computer, Desciption, MAC), or for the host by Name or Hostname.
//
// Texts here are UTF-8; the list's code page is the caller's business.

#include "cli/commands/list_snapshot.h"
#include "list/file/list_file_format.h"
#include "net/wake/mac_address.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The largest file `import` reads: far beyond any list of computers
// (10,000 lines are about half a megabyte), and small enough to hold whole.
inline constexpr std::size_t kMaxImportBytes = 16 * 1024 * 1024;

// What reading keeps of a file, so that no file within kMaxImportBytes costs
// more than its computers are worth: a line of nothing but commas would
// otherwise be millions of fields, and a file of broken lines millions of
// problems that nobody reads.
struct TableLimits {
  // Problems kept, as many as are shown; the others are only counted.
  std::size_t problems = 20;
  // Computers (records that name a MAC address): more than a list holds end
  // the reading with a problem, before they are built.
  std::size_t computers = static_cast<std::size_t>(kMaxListFileEntries);
  // Fields of one CSV record. More than any spreadsheet of computers has;
  // a record with more is a problem, and the fields past it are not kept.
  std::size_t fields = 1000;
};

// A computer read from a file.
struct TableRow {
  int line = 0;  // where its record starts, counted from 1
  std::string host;
  std::optional<std::string> description;  // an ethers line without a comment has none
  MacBytes mac{};
};

// Something in the file that keeps it from being imported.
struct TableProblem {
  int line = 0;
  std::string field;  // "host", "description", "mac" or empty for the line as a whole
  std::string what;

  friend bool operator==(const TableProblem&, const TableProblem&) = default;
};

struct TableReading {
  enum class Format { Ethers, Csv, WindowCopy };  // WindowCopy: any tab-separated table
  Format format = Format::Ethers;
  char separator = ',';  // CSV only
  std::vector<TableRow> rows;
  // The first TableLimits::problems problems, in line order; when not
  // empty, the rows are not to be used.
  std::vector<TableProblem> problems;
  std::size_t problemCount = 0;  // all problems found, also those not kept
};

// Reads any of the formats; the first line tells which: tab-separated text
// when it holds a tab and a column's name (and is no ethers line); CSV's
// header when, before any "#",
// it holds a comma or a semicolon and does not start with a MAC address
// (an ethers line whose host name or comment holds one stays ethers); ethers
// otherwise. A UTF-8 byte order mark at the start is skipped; lines may end
// in LF or CR LF; CSV records made only of separators (as spreadsheets
// write empty rows) are skipped like blank lines. Every row that reaches
// `rows` has a host name, a MAC address that names one computer (not
// broadcast, not multicast) and no MAC of an earlier row; texts are valid
// UTF-8 without control characters (C0, DEL, C1 and the bidi controls,
// IsTerminalControl).
TableReading ReadTable(std::string_view text, const TableLimits& limits = {});

// "line 4, field mac: ..."
std::string ProblemText(const TableProblem& problem);

// A CSV cell as export writes it, against spreadsheets that run a cell
// starting with "=", "+", "-", "@", a tab or a carriage return as a
// formula: such a text, and one that is apostrophes before such a text,
// gets an apostrophe in front ("=1+2" becomes "'=1+2", "-1+1" becomes
// "'-1+1", "'=1+2" becomes "''=1+2"). A plain number such as "-5", "+49",
// "-5.25" or "1e3" stays as it is.
std::string FormulaGuarded(std::string_view text);
// What import makes of a CSV cell: one leading apostrophe taken away where
// FormulaGuarded would have put it, so export and import give back every
// text as it was.
std::string_view FormulaUnguarded(std::string_view cell);

enum class CsvStyle {
  Plain,        // host,description,mac with commas, CR LF line ends
  Spreadsheet,  // a UTF-8 byte order mark, semicolons and CR LF: what spreadsheets open directly
};

// CSV with the header host,description,mac; a field is quoted when it holds
// a separator, a quote, a line break or blanks at an end, and formula
// guarded. Every entry, its MAC text as the list holds it; a control
// character in a text is written as a blank (CellText), as import would
// refuse it.
std::string CsvText(const std::vector<ListedComputer>& list, CsvStyle style = CsvStyle::Plain);

// ethers lines, "00:11:22:33:44:55 host # description", for every entry
// whose MAC text names a MAC address and whose host name is one word; the
// others are named in `skipped` with the reason.
struct EthersExport {
  std::string text;
  std::vector<std::string> skipped;
};
EthersExport EthersText(const std::vector<ListedComputer>& list);
