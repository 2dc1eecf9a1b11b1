#pragma once
// The list in the formats of other tools, for `import` and `export`:
//
// - /etc/ethers: per line a MAC address and a host name, separated by
//   blanks; "#" starts a comment. A comment after the host name is the
//   entry's description.
// - CSV (RFC 4180) with the header host,description,mac (any order, any
//   case), separated by commas, or by semicolons as spreadsheets write it
//   where the comma is the decimal separator.
//
// Texts here are UTF-8; the list's code page is the caller's business.

#include "list_snapshot.h"
#include "mac_address.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The largest file `import` reads: far beyond any list of computers
// (10,000 lines are about half a megabyte), and small enough to hold whole.
inline constexpr std::size_t kMaxImportBytes = 16 * 1024 * 1024;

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
  enum class Format { Ethers, Csv };
  Format format = Format::Ethers;
  char separator = ',';  // CSV only
  std::vector<TableRow> rows;
  std::vector<TableProblem> problems;  // when not empty, the rows are not to be used
};

// Reads either format; the first line tells which: it is CSV's header when
// it holds a comma or a semicolon and is no "#" comment. A UTF-8 byte order
// mark at the start is skipped; lines may end in LF or CR LF. Every row
// that reaches `rows` has a host name, a MAC address that names one
// computer (not broadcast, not multicast) and no MAC of an earlier row;
// texts are valid UTF-8 without control characters (C0, DEL and C1).
TableReading ReadTable(std::string_view text);

// "line 4, field mac: ..."
std::string ProblemText(const TableProblem& problem);

// CSV with the header host,description,mac and CR LF line ends; a field is
// quoted when it holds a separator, a quote, a line break or blanks at an
// end. Every entry, its MAC text as the list holds it; a control character
// in a text is written as a blank (CellText), as import would refuse it.
std::string CsvText(const std::vector<ListedComputer>& list);

// ethers lines, "00:11:22:33:44:55 host # description", for every entry
// whose MAC text names a MAC address and whose host name is one word; the
// others are named in `skipped` with the reason.
struct EthersExport {
  std::string text;
  std::vector<std::string> skipped;
};
EthersExport EthersText(const std::vector<ListedComputer>& list);
