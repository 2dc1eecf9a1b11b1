// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/formats/table_formats.h"

#include "cli/output/terminal_output.h"
#include "cli/output/utf8_text.h"
#include "cli/texts/message_texts.h"
#include "list/texts/language_table.h"
#include "list/update/list_merge.h"
#include "net/base/hex_digit.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr char kQuote = '"';
constexpr char kComment = '#';
constexpr char kTab = '\t';
constexpr char kFormulaGuard = '\'';
constexpr std::string_view kCsvSeparators = ",;";
constexpr const char* kCsvLineEnd = "\r\n";
constexpr std::array<const char*, 3> kColumns = {"host", "description", "mac"};
enum Column { kHost, kDescription, kMac };

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view WithoutCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Why ParseMacAddress refused a text, as precisely as can be said.
std::string MacRefusal(std::string_view text) {
  if (text.empty()) return Text(Msg::EmptyText);
  std::size_t digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsHexDigit(c)) {
      ++digits;
    } else if (c != ':' && c != '-' && c != '.') {
      // The whole character, also when it takes several bytes.
      std::size_t end = i + 1;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      return Text(Msg::MacNotHexDigit, {Quoted(text), Quoted(text.substr(i, end - i))});
    }
  }
  if (digits != 12) return Text(Msg::MacDigitCount, {Quoted(text), std::to_string(digits)});
  return Text(Msg::MacUnreadable, {Quoted(text)});
}

// The MAC address of a row, or none; then, where `why` is given, why not.
std::optional<MacBytes> RowMac(std::string_view text, std::string* why) {
  const auto mac = ParseMacAddress(text);
  if (mac && !IsMulticastMac(*mac)) return mac;  // the broadcast address is a multicast one too
  if (!why) return std::nullopt;
  if (!mac)
    *why = MacRefusal(text);
  else if (IsBroadcastMac(*mac))
    *why = Text(Msg::MacIsBroadcast, {FormatMacDashes(*mac)});
  else
    *why = Text(Msg::MacIsMulticast, {FormatMacDashes(*mac)});
  return std::nullopt;
}

// A control character in a text that the list keeps on one line: C0, DEL,
// C1 or a bidi control (a terminal obeys all of them). The text is UTF-8.
std::optional<std::string> ControlCharacterIn(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] >= 0x20 && text[i] < 0x7F) {  // printable ASCII, most of any file
      ++i;
      continue;
    }
    const std::size_t length = std::max<std::size_t>(Utf8SequenceLength(text, i), 1);
    const char32_t code = CodePointAt(text, i, length);
    if (code == '\n' || code == '\r') return Text(Msg::LineBreakInText);
    if (IsTerminalControl(code)) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
      return Text(Msg::ControlCharacterInText, {name});
    }
    i += length;
  }
  return std::nullopt;
}

int LineOf(std::string_view text, std::size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// Where the text is not UTF-8, as a problem; none when it is.
std::optional<TableProblem> EncodingProblem(std::string_view text) {
  const std::size_t at = FirstInvalidUtf8(text);
  if (at == text.size()) return std::nullopt;
  return TableProblem{LineOf(text, at), "", Text(Msg::NotUtf8)};
}

// Checks a row's texts and MAC, and keeps it when all is well. Problems
// come in line order, so the first ones found are the first in the file.
class RowCollector {
public:
  RowCollector(TableReading& reading, const TableLimits& limits) : reading_(reading), limits_(limits) {}

  // False when the file names more computers than a list holds: the
  // reading ends there.
  bool Add(int line, std::string_view host, std::optional<std::string_view> description, std::string_view macText) {
    bool good = CheckText(line, kColumns[kHost], host);
    if (description) good = CheckText(line, kColumns[kDescription], *description) && good;
    if (!CheckText(line, kColumns[kMac], macText)) return true;
    if (host.empty()) good = Problem(line, kColumns[kHost], Text(Msg::EmptyText));
    std::string why;
    const auto mac = RowMac(macText, Keeps() ? &why : nullptr);  // only a problem shown needs its words
    if (!mac) {
      Problem(line, kColumns[kMac], std::move(why));
      return true;
    }
    if (const auto first = seen_.find(Key(*mac)); first != seen_.end()) {
      Problem(line, kColumns[kMac],
              Keeps() ? Text(Msg::MacOnLineAlready, {FormatMacDashes(*mac), std::to_string(first->second)}) : "");
      return true;
    }
    if (seen_.size() == limits_.computers) {
      Problem(line, "", Text(Msg::TooManyComputers, {std::to_string(limits_.computers)}));
      return false;
    }
    seen_.emplace(Key(*mac), line);
    if (!good) return true;
    TableRow row;
    row.line = line;
    row.host = std::string(host);
    if (description) row.description = std::string(*description);
    row.mac = *mac;
    reading_.rows.push_back(std::move(row));
    return true;
  }

  bool Problem(int line, std::string field, std::string what) {
    if (Keeps()) reading_.problems.push_back({line, std::move(field), std::move(what)});
    ++reading_.problemCount;
    return false;
  }

  // Whether the next problem is kept, or only counted.
  bool Keeps() const { return reading_.problems.size() < limits_.problems; }

  void Problem(const TableProblem& problem) { Problem(problem.line, problem.field, problem.what); }

private:
  static std::uint64_t Key(const MacBytes& mac) {
    std::uint64_t key = 0;
    for (auto byte : mac) key = key << 8 | byte;
    return key;
  }

  bool CheckText(int line, const char* field, std::string_view text) {
    if (auto why = ControlCharacterIn(text)) return Problem(line, field, *why);
    return true;
  }

  TableReading& reading_;
  const TableLimits& limits_;
  std::unordered_map<std::uint64_t, int> seen_;  // every MAC named so far, with its line
};

// Calls `each(line number, line without its end)` for every line of `text`
// until it returns false.
template <typename Each>
void ForEachLine(std::string_view text, Each each) {
  int line = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view content = WithoutCr(text.substr(start, end - start));
    start = end + 1;
    if (!each(++line, content)) return;
  }
}

// --- /etc/ethers ---------------------------------------------------------------

// Up to three blank-separated words: more than two make the line wrong
// whatever they are.
struct Words {
  std::array<std::string_view, 3> word;
  std::size_t count = 0;
};

Words FirstWords(std::string_view content) {
  Words words;
  for (std::size_t i = 0; i < content.size() && words.count < words.word.size();) {
    while (i < content.size() && IsBlank(content[i])) ++i;
    std::size_t j = i;
    while (j < content.size() && !IsBlank(content[j])) ++j;
    if (j > i) words.word[words.count++] = content.substr(i, j - i);
    i = j;
  }
  return words;
}

// A line that holds a MAC address and a host name, whatever the host name
// holds.
bool IsEthersEntry(const Words& words) { return words.count == 2 && ParseMacAddress(words.word[0]).has_value(); }

void ReadEthers(std::string_view text, RowCollector& rows) {
  ForEachLine(text, [&](int line, std::string_view content) {
    std::optional<std::string_view> comment;
    if (const auto hash = content.find(kComment); hash != std::string_view::npos) {
      comment = Trimmed(content.substr(hash + 1));
      content = content.substr(0, hash);
    }
    const Words words = FirstWords(content);
    if (words.count == 0) return true;  // a blank line or a comment
    if (content.find_first_of(kCsvSeparators) != std::string_view::npos && !IsEthersEntry(words)) {
      rows.Problem(line, "", Text(Msg::CsvLineInEthers));
    } else if (words.count == 1) {
      rows.Problem(line, kColumns[kHost], Text(Msg::EthersHostMissing));
    } else if (words.count > 2) {
      rows.Problem(line, "", Text(Msg::EthersLineTooLong));
    } else {
      std::optional<std::string_view> description;
      if (comment && !comment->empty()) description = comment;
      return rows.Add(line, words.word[1], description, words.word[0]);
    }
    return true;
  });
}

// --- CSV -------------------------------------------------------------------------

struct CsvField {
  std::string text;
  bool quoted = false;
};

// The column a header's name means, or -1: import's own names (host,
// description, mac), the window's column captions in each of its languages
// (its Ctrl+C copy, and a spreadsheet made from one, carry them), and the
// names other tools give the host column (Name, Hostname). In any case.
int ColumnNamed(std::string_view name) {
  static const std::vector<std::pair<std::string, Column>> names = [] {
    std::vector<std::pair<std::string, Column>> all = {
        {kColumns[kHost], kHost}, {"name", kHost}, {"hostname", kHost},
        {kColumns[kDescription], kDescription}, {kColumns[kMac], kMac}};
    for (int language = 0; language < kLanguageCount; ++language)
      for (Column column : {kHost, kDescription, kMac}) {
        const QString caption = LanguageString(language, kTextColumnComputer + static_cast<int>(column));
        all.emplace_back(LowerAscii(caption.toStdString()), column);
      }
    return all;
  }();
  const std::string lower = LowerAscii(name);
  for (const auto& [known, column] : names)
    if (lower == known) return column;
  return -1;
}

// Where a header's `names` put the host, description and MAC columns; false
// when one of them is missing or named twice.
bool FindColumns(const std::vector<std::string>& names, std::array<int, kColumns.size()>& at) {
  at.fill(-1);
  for (std::size_t k = 0; k < names.size(); ++k)
    if (const int column = ColumnNamed(names[k]); column >= 0)
      at[static_cast<std::size_t>(column)] = at[static_cast<std::size_t>(column)] == -1 ? static_cast<int>(k) : -2;
  return std::none_of(at.begin(), at.end(), [](int k) { return k < 0; });
}

// RFC 4180 records, one at a time. A syntax error ends the reading: what
// follows an unbalanced quote cannot be told apart reliably.
class CsvReader {
public:
  CsvReader(std::string_view text, char separator, std::size_t maxFields)
      : text_(text), separator_(separator), maxFields_(maxFields) {}

  // The header's names of the columns, for the problems found after it.
  std::vector<std::string> names;

  // The next record into `fields`, at most maxFields of them; `count` is
  // how many it has. False at the end or after a syntax error, which is
  // then in `problem`.
  bool Next(std::vector<CsvField>& fields, std::size_t& count, int& recordLine, std::optional<TableProblem>& problem) {
    fields.clear();
    count = 0;
    if (at_ >= text_.size()) return false;
    recordLine = line_;
    CsvField dropped;
    for (;;) {
      const bool kept = count < maxFields_;
      CsvField& field = kept ? fields.emplace_back() : dropped;
      field = {};
      if (!ReadField(field, count, problem)) return false;
      ++count;
      if (at_ >= text_.size()) return true;
      const char c = text_[at_++];
      if (c == separator_) continue;
      ++line_;  // the line end of the record ('\n'; a CR before it was taken with the field)
      return true;
    }
  }

private:
  bool ReadField(CsvField& field, std::size_t column, std::optional<TableProblem>& problem) {
    std::size_t i = at_;
    while (i < text_.size() && text_[i] == ' ') ++i;
    if (i < text_.size() && text_[i] == kQuote) {
      field.quoted = true;
      const int opened = line_;
      for (++i;; ++i) {
        if (i >= text_.size()) {
          problem = TableProblem{opened, ColumnName(column), Text(Msg::QuoteNotClosed)};
          return false;
        }
        if (text_[i] == kQuote) {
          if (i + 1 < text_.size() && text_[i + 1] == kQuote) {
            field.text += kQuote;
            ++i;
            continue;
          }
          ++i;
          break;
        }
        if (text_[i] == '\n') ++line_;
        field.text += text_[i];
      }
      while (i < text_.size() && text_[i] == ' ') ++i;
      if (i < text_.size() && text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') ++i;
      if (i < text_.size() && text_[i] != separator_ && text_[i] != '\n') {
        problem = TableProblem{line_, ColumnName(column), Text(Msg::TextAfterQuote)};
        return false;
      }
      at_ = i;
      return true;
    }
    std::size_t end = i;
    while (end < text_.size() && text_[end] != separator_ && text_[end] != '\n') {
      if (text_[end] == kQuote) {
        problem = TableProblem{line_, ColumnName(column), Text(Msg::QuoteInsideText)};
        return false;
      }
      ++end;
    }
    std::string_view raw = text_.substr(i, end - i);
    if (end < text_.size() && text_[end] == '\n' && !raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    field.text = std::string(Trimmed(raw));
    at_ = end;
    return true;
  }

  std::string ColumnName(std::size_t column) const {
    if (column < names.size()) return names[column];
    return Text(Msg::Column, {std::to_string(column + 1)});
  }

  std::string_view text_;
  char separator_;
  std::size_t maxFields_;
  std::size_t at_ = 0;
  int line_ = 1;
};

// A blank line, or a row of a spreadsheet left empty: nothing but
// separators (and blanks).
bool IsEmptyRecord(const std::vector<CsvField>& fields) {
  return std::all_of(fields.begin(), fields.end(), [](const CsvField& f) { return !f.quoted && f.text.empty(); });
}

std::string TooManyFields(std::size_t count, std::size_t limit) {
  return std::to_string(count) + " fields, more than the " + std::to_string(limit) + " a record may have";
}

void ReadCsv(std::string_view text, TableReading& reading, RowCollector& rows, const TableLimits& limits) {
  const std::string_view firstLine = text.substr(0, text.find('\n'));
  reading.separator = firstLine.find(';') != std::string_view::npos ? ';' : ',';
  CsvReader csv(text, reading.separator, limits.fields);

  std::vector<CsvField> fields;
  std::size_t count = 0;
  int line = 0;
  std::optional<TableProblem> problem;
  if (!csv.Next(fields, count, line, problem)) {
    if (problem) rows.Problem(*problem);
    return;
  }
  if (count > limits.fields) return (void)rows.Problem(line, "", TooManyFields(count, limits.fields));
  std::array<int, kColumns.size()> at{};
  std::string names;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    csv.names.push_back(LowerAscii(fields[k].text));
    names += (k ? std::string(1, reading.separator) : "") + fields[k].text;
  }
  if (!FindColumns(csv.names, at)) {
    rows.Problem(line, "", Text(Msg::HeaderColumns, {Quoted(names)}));
    return;
  }

  const auto cell = [&](Column column) { return FormulaUnguarded(fields[static_cast<std::size_t>(at[column])].text); };
  while (csv.Next(fields, count, line, problem)) {
    if (count > limits.fields) {
      rows.Problem(line, "", TooManyFields(count, limits.fields));
      continue;
    }
    if (IsEmptyRecord(fields)) continue;
    if (fields.size() != csv.names.size()) {
      rows.Problem(line, "",
                   rows.Keeps() ? std::to_string(fields.size()) + " fields, but the header has " +
                                      std::to_string(csv.names.size())
                                : "");
      continue;
    }
    if (!rows.Add(line, cell(kHost), cell(kDescription), cell(kMac))) return;
  }
  if (problem) rows.Problem(*problem);
}

bool IsCsvHeader(std::string_view firstLine) {
  if (firstLine.empty() || firstLine.front() == kComment) return false;
  const std::string_view content = firstLine.substr(0, firstLine.find(kComment));
  return content.find_first_of(kCsvSeparators) != std::string_view::npos && !IsEthersEntry(FirstWords(content));
}

// --- The window's copy ---------------------------------------------------------

std::vector<std::string_view> TabFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find(kTab, start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// The header's names of a tab-separated table, blanks around them and
// the empty names after the last tab (the window ends every caption with
// one) left out.
std::vector<std::string> TabHeaderNames(std::string_view line) {
  std::vector<std::string> names;
  for (std::string_view field : TabFields(line)) names.emplace_back(Trimmed(field));
  while (!names.empty() && names.back().empty()) names.pop_back();
  return names;
}

// A tab-separated table's header: the window's copy (its column captions,
// each followed by a tab, in one of its languages) or any line of tabs that
// names a column as CSV's header does. An ethers line with a tab (a MAC
// address, then a host called "host") is none, nor is a comment.
bool IsTabHeader(std::string_view line) {
  if (line.empty() || line.front() == kComment || line.find(kTab) == std::string_view::npos ||
      IsEthersEntry(FirstWords(line)))
    return false;
  const std::vector<std::string> names = TabHeaderNames(line);
  return std::any_of(names.begin(), names.end(), [](const std::string& name) { return ColumnNamed(name) >= 0; });
}

// Nothing is quoted: the window writes a tab or a line break inside a text
// as a blank, so every text stands as it is. A line of the window's copy
// holds the status after the MAC text, which is not read, and some tools
// write a header again after each page: lines that name every column again
// are skipped.
void ReadTabTable(std::string_view text, RowCollector& rows) {
  std::array<int, kColumns.size()> at{};
  bool header = true;
  ForEachLine(text, [&](int line, std::string_view content) {
    if (header) {
      header = false;
      if (FindColumns(TabHeaderNames(content), at)) return true;
      std::string shown(content);
      std::replace(shown.begin(), shown.end(), kTab, ' ');
      rows.Problem(line, "", Text(Msg::HeaderColumns, {Quoted(Trimmed(shown))}));
      return false;
    }
    std::array<int, kColumns.size()> again{};
    if (content.empty() || FindColumns(TabHeaderNames(content), again)) return true;
    const std::vector<std::string_view> fields = TabFields(content);
    const auto field = [&](Column column) {
      const auto k = static_cast<std::size_t>(at[column]);
      return k < fields.size() ? fields[k] : std::string_view();
    };
    if (static_cast<std::size_t>(at[kMac]) >= fields.size()) {
      rows.Problem(line, "", Text(Msg::WindowCopyWithoutMac));
      return true;
    }
    return rows.Add(line, field(kHost), field(kDescription), Trimmed(field(kMac)));
  });
}

// --- Writing -----------------------------------------------------------------

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number and nothing else: an optional sign, digits with at most one
// decimal point among or before them, an optional exponent ("-5", "+49",
// "-5.25", "1e3", "-.5"). A spreadsheet computes nothing from such a cell.
bool IsPlainNumber(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i - from;
  };
  const auto sign = [&] {
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  };
  sign();
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    sign();
    if (digits() == 0) return false;
  }
  return i == text.size();
}

// Whether a spreadsheet would take the text for a formula once the
// apostrophes before it are gone: it starts with "=", "+", "-", "@", a tab
// or a carriage return (a spreadsheet skips the last two and reads on), and
// is not a plain number. "-2+3+cmd|' /C calc'!A0" and "-1+1" are formulas
// to a spreadsheet although a digit follows the "-".
bool NeedsFormulaGuard(std::string_view text) {
  const std::size_t k = text.find_first_not_of(kFormulaGuard);
  if (k == std::string_view::npos) return false;
  const std::string_view cell = text.substr(k);
  const char c = cell.front();
  const bool formulaStart = c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
  return formulaStart && !IsPlainNumber(cell);
}

// A control character would reach the terminal of whoever looks at the
// export, and import refuses it anyway: it is written as a blank, as `list`
// shows it.
std::string CsvField(const std::string& entryText) {
  const std::string text = FormulaGuarded(CellText(entryText));
  const bool quote = text.find_first_of(",;\"\r\n") != std::string::npos ||
                     (!text.empty() && (IsBlank(text.front()) || IsBlank(text.back())));
  if (!quote) return text;
  std::string field = "\"";
  for (char c : text) {
    if (c == kQuote) field += kQuote;
    field += c;
  }
  return field + "\"";
}

std::string EthersMac(const MacBytes& mac) {
  std::string text = FormatMacDashes(mac);
  for (char& c : text) c = c == '-' ? ':' : static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  return text;
}

}  // namespace

TableReading ReadTable(std::string_view text, const TableLimits& limits) {
  TableReading reading;
  RowCollector rows(reading, limits);
  if (text.substr(0, kUtf16LeBom.size()) == kUtf16LeBom || text.substr(0, kUtf16BeBom.size()) == kUtf16BeBom) {
    rows.Problem(1, "", "UTF-16 text; save the file as UTF-8");
    return reading;
  }
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
  if (auto problem = EncodingProblem(text)) {
    rows.Problem(*problem);
    return reading;
  }
  const std::string_view firstLine = WithoutCr(text.substr(0, text.find('\n')));
  if (IsTabHeader(firstLine)) {
    reading.format = TableReading::Format::WindowCopy;
    ReadTabTable(text, rows);
  } else if (IsCsvHeader(firstLine)) {
    reading.format = TableReading::Format::Csv;
    ReadCsv(text, reading, rows, limits);
  } else {
    ReadEthers(text, rows);
  }
  return reading;
}

std::string ProblemText(const TableProblem& problem) {
  const std::string line = std::to_string(problem.line);
  if (problem.field.empty()) return Text(Msg::ProblemAtLine, {line, problem.what});
  return Text(Msg::ProblemAtField, {line, problem.field, problem.what});
}

std::string FormulaGuarded(std::string_view text) {
  return NeedsFormulaGuard(text) ? kFormulaGuard + std::string(text) : std::string(text);
}

std::string_view FormulaUnguarded(std::string_view cell) {
  if (!cell.empty() && cell.front() == kFormulaGuard && NeedsFormulaGuard(cell)) cell.remove_prefix(1);
  return cell;
}

std::string CsvText(const std::vector<ListedComputer>& list, CsvStyle style) {
  const bool spreadsheet = style == CsvStyle::Spreadsheet;
  const std::string separator = spreadsheet ? ";" : ",";
  std::string text = spreadsheet ? std::string(kUtf8Bom) : std::string();
  text += std::string(kColumns[kHost]) + separator + kColumns[kDescription] + separator + kColumns[kMac] + kCsvLineEnd;
  for (const auto& entry : list)
    text += CsvField(entry.host) + separator + CsvField(entry.description) + separator + CsvField(entry.mac) +
            kCsvLineEnd;
  return text;
}

EthersExport EthersText(const std::vector<ListedComputer>& list) {
  EthersExport ethers;
  for (const auto& entry : list) {
    const auto mac = EntryMacBytes(QByteArray::fromStdString(entry.mac));
    // CellText makes every control character (C1 too) a blank.
    const std::string host = CellText(entry.host);
    const bool oneWord = !host.empty() && host.find_first_of(std::string(" ") + kComment) == std::string::npos;
    if (!mac) {
      ethers.skipped.push_back(Text(Msg::NotMacAddress, {entry.host, Quoted(entry.mac)}));
      continue;
    }
    if (!oneWord) {
      ethers.skipped.push_back(Text(Msg::EthersHostOneWord, {Quoted(entry.host)}));
      continue;
    }
    ethers.text += EthersMac(*mac) + " " + entry.host;
    const std::string description = CellText(entry.description);
    if (!Trimmed(description).empty()) ethers.text += " # " + std::string(Trimmed(description));
    ethers.text += '\n';
  }
  return ethers;
}
