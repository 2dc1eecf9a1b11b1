#include "table_formats.h"

#include "hex_digit.h"
#include "utf8_text.h"
#include "list_merge.h"
#include "terminal_output.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr char kQuote = '"';
constexpr char kComment = '#';
constexpr const char* kCsvLineEnd = "\r\n";
constexpr std::array<const char*, 3> kColumns = {"host", "description", "mac"};
enum Column { kHost, kDescription, kMac };

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Why ParseMacAddress refused a text, as precisely as can be said.
std::string MacRefusal(std::string_view text) {
  if (text.empty()) return "empty";
  std::size_t digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsHexDigit(c)) {
      ++digits;
    } else if (c != ':' && c != '-' && c != '.') {
      // The whole character, also when it takes several bytes.
      std::size_t end = i + 1;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      return Quoted(text) + " is not a MAC address: " + Quoted(text.substr(i, end - i)) + " is not a hex digit";
    }
  }
  if (digits != 12)
    return Quoted(text) + " is not a MAC address: it has " + std::to_string(digits) +
           " hex digits, a MAC address has 12";
  return Quoted(text) +
         " is not a MAC address: write it as 00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455 or 001122334455";
}

// The MAC address of a row, or why there is none.
std::optional<MacBytes> RowMac(std::string_view text, std::string& why) {
  const auto mac = ParseMacAddress(text);
  if (!mac) {
    why = MacRefusal(text);
  } else if (IsBroadcastMac(*mac)) {
    why = FormatMacDashes(*mac) + " is the broadcast address, not one computer's";
  } else if (IsMulticastMac(*mac)) {
    why = FormatMacDashes(*mac) + " is a multicast address (its first byte is odd), not one computer's";
  } else {
    return mac;
  }
  return std::nullopt;
}

// A C1 control character, U+0080-U+009F, starts at `i` (C2 80 to C2 9F).
bool C1ControlAt(std::string_view text, std::size_t i) {
  return text[i] == '\xC2' && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

// A control character in a text that the list keeps on one line: C0, DEL
// or C1 (a terminal obeys all of them).
std::optional<std::string> ControlCharacterIn(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') return "a line break inside the text";
    const bool c1 = C1ControlAt(text, i);
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c1) {
      char code[16];
      const unsigned char value = static_cast<unsigned char>(c1 ? text[i + 1] : c);
      std::snprintf(code, sizeof code, "U+%04X", value);
      return std::string("the control character ") + code + " inside the text";
    }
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
  return TableProblem{LineOf(text, at), "",
                      "not UTF-8 text; save the file as UTF-8 (\"CSV UTF-8\" in spreadsheets)"};
}

// Checks a row's texts and MAC, and keeps it when all is well.
class RowCollector {
public:
  explicit RowCollector(TableReading& reading) : reading_(reading) {}

  void Add(int line, std::string_view host, std::optional<std::string_view> description, std::string_view macText) {
    bool good = CheckText(line, kColumns[kHost], host);
    if (description) good = CheckText(line, kColumns[kDescription], *description) && good;
    if (!CheckText(line, kColumns[kMac], macText)) return;
    if (host.empty()) good = Problem(line, kColumns[kHost], "empty");
    std::string why;
    const auto mac = RowMac(macText, why);
    if (!mac) return (void)Problem(line, kColumns[kMac], why);
    const auto [first, added] = seen_.emplace(Key(*mac), line);
    if (!added)
      return (void)Problem(line, kColumns[kMac],
                           FormatMacDashes(*mac) + " is on line " + std::to_string(first->second) + " already");
    if (!good) return;
    TableRow row;
    row.line = line;
    row.host = std::string(host);
    if (description) row.description = std::string(*description);
    row.mac = *mac;
    reading_.rows.push_back(std::move(row));
  }

  bool Problem(int line, std::string field, std::string what) {
    reading_.problems.push_back({line, std::move(field), std::move(what)});
    return false;
  }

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
  std::map<std::uint64_t, int> seen_;
};

// --- /etc/ethers ---------------------------------------------------------------

void ReadEthers(std::string_view text, TableReading& reading) {
  RowCollector rows(reading);
  int line = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view content = text.substr(start, end - start);
    start = end + 1;
    ++line;
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);

    std::optional<std::string_view> comment;
    if (const auto hash = content.find(kComment); hash != std::string_view::npos) {
      comment = Trimmed(content.substr(hash + 1));
      content = content.substr(0, hash);
    }
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < content.size();) {
      while (i < content.size() && IsBlank(content[i])) ++i;
      std::size_t j = i;
      while (j < content.size() && !IsBlank(content[j])) ++j;
      if (j > i) words.push_back(content.substr(i, j - i));
      i = j;
    }
    if (words.empty()) continue;  // a blank line or a comment
    if (content.find_first_of(",;") != std::string_view::npos) {
      rows.Problem(line, "", "a comma or semicolon; a CSV file starts with the header line host,description,mac");
      continue;
    }
    if (words.size() == 1) {
      rows.Problem(line, kColumns[kHost], "missing; an ethers line holds a MAC address and a host name");
      continue;
    }
    if (words.size() > 2) {
      rows.Problem(line, "", "more than a MAC address and a host name (a description goes after a #)");
      continue;
    }
    std::optional<std::string_view> description;
    if (comment && !comment->empty()) description = comment;
    rows.Add(line, words[1], description, words[0]);
  }
}

// --- CSV -------------------------------------------------------------------------

struct CsvField {
  std::string text;
  bool quoted = false;
};

// RFC 4180 records, one at a time. A syntax error ends the reading: what
// follows an unbalanced quote cannot be told apart reliably.
class CsvReader {
public:
  CsvReader(std::string_view text, char separator) : text_(text), separator_(separator) {}

  // The header's names of the columns, for the problems found after it.
  std::vector<std::string> names;

  // The next record into `fields`; false at the end or after a syntax
  // error, which is then in `problem`.
  bool Next(std::vector<CsvField>& fields, int& recordLine, std::optional<TableProblem>& problem) {
    fields.clear();
    if (at_ >= text_.size()) return false;
    recordLine = line_;
    for (;;) {
      CsvField field;
      if (!ReadField(field, static_cast<int>(fields.size()), problem)) return false;
      fields.push_back(std::move(field));
      if (at_ >= text_.size()) return true;
      const char c = text_[at_++];
      if (c == separator_) continue;
      ++line_;  // the line end of the record ('\n'; a CR before it was taken with the field)
      return true;
    }
  }

private:
  bool ReadField(CsvField& field, int column, std::optional<TableProblem>& problem) {
    std::size_t i = at_;
    while (i < text_.size() && text_[i] == ' ') ++i;
    if (i < text_.size() && text_[i] == kQuote) {
      field.quoted = true;
      const int opened = line_;
      for (++i;; ++i) {
        if (i >= text_.size()) {
          problem = TableProblem{opened, ColumnName(column), "the quote opened on this line is not closed"};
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
        problem = TableProblem{line_, ColumnName(column), "text after the closing quote"};
        return false;
      }
      at_ = i;
      return true;
    }
    std::size_t end = i;
    while (end < text_.size() && text_[end] != separator_ && text_[end] != '\n') {
      if (text_[end] == kQuote) {
        problem = TableProblem{line_, ColumnName(column), "a quote inside a text that does not start with one"};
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

  std::string ColumnName(int column) const {
    if (column < static_cast<int>(names.size())) return names[static_cast<std::size_t>(column)];
    return "column " + std::to_string(column + 1);
  }

  std::string_view text_;
  char separator_;
  std::size_t at_ = 0;
  int line_ = 1;
};

bool IsBlankRecord(const std::vector<CsvField>& fields) {
  return fields.size() == 1 && !fields[0].quoted && fields[0].text.empty();
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

void ReadCsv(std::string_view text, TableReading& reading) {
  const std::string_view firstLine = text.substr(0, text.find('\n'));
  reading.separator = firstLine.find(';') != std::string_view::npos ? ';' : ',';
  CsvReader csv(text, reading.separator);
  RowCollector rows(reading);

  std::vector<CsvField> fields;
  int line = 0;
  std::optional<TableProblem> problem;
  if (!csv.Next(fields, line, problem)) {
    if (problem) reading.problems.push_back(*problem);
    return;
  }
  std::array<int, kColumns.size()> at{-1, -1, -1};
  std::string names;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const std::string name = LowerAscii(fields[k].text);
    csv.names.push_back(name);
    names += (k ? std::string(1, reading.separator) : "") + fields[k].text;
    for (std::size_t c = 0; c < kColumns.size(); ++c)
      if (name == kColumns[c]) at[c] = at[c] == -1 ? static_cast<int>(k) : -2;
  }
  if (std::any_of(at.begin(), at.end(), [](int k) { return k < 0; })) {
    rows.Problem(line, "",
                 "the header must name the columns host, description and mac, each once (it reads " + Quoted(names) +
                     ")");
    return;
  }

  while (csv.Next(fields, line, problem)) {
    if (IsBlankRecord(fields)) continue;
    if (fields.size() != csv.names.size()) {
      rows.Problem(line, "",
                   std::to_string(fields.size()) + " fields, but the header has " + std::to_string(csv.names.size()));
      continue;
    }
    rows.Add(line, fields[static_cast<std::size_t>(at[kHost])].text,
             fields[static_cast<std::size_t>(at[kDescription])].text, fields[static_cast<std::size_t>(at[kMac])].text);
  }
  if (problem) reading.problems.push_back(*problem);
}

bool IsCsvHeader(std::string_view firstLine) {
  return !firstLine.empty() && firstLine.front() != kComment && firstLine.find_first_of(",;") != std::string_view::npos;
}

// --- Writing -----------------------------------------------------------------

// A control character would reach the terminal of whoever looks at the
// export, and import refuses it anyway: it is written as a blank, as `list`
// shows it.
std::string CsvField(const std::string& entryText) {
  const std::string text = CellText(entryText);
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

TableReading ReadTable(std::string_view text) {
  TableReading reading;
  if (text.substr(0, kUtf16LeBom.size()) == kUtf16LeBom || text.substr(0, kUtf16BeBom.size()) == kUtf16BeBom) {
    reading.problems.push_back({1, "", "UTF-16 text; save the file as UTF-8"});
    return reading;
  }
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
  if (auto problem = EncodingProblem(text)) {
    reading.problems.push_back(*problem);
    return reading;
  }
  if (IsCsvHeader(text.substr(0, text.find('\n')))) {
    reading.format = TableReading::Format::Csv;
    ReadCsv(text, reading);
  } else {
    ReadEthers(text, reading);
  }
  return reading;
}

std::string ProblemText(const TableProblem& problem) {
  std::string text = "line " + std::to_string(problem.line);
  if (!problem.field.empty()) text += ", field " + problem.field;
  return text + ": " + problem.what;
}

std::string CsvText(const std::vector<ListedComputer>& list) {
  std::string text = std::string(kColumns[kHost]) + "," + kColumns[kDescription] + "," + kColumns[kMac] + kCsvLineEnd;
  for (const auto& entry : list)
    text += CsvField(entry.host) + "," + CsvField(entry.description) + "," + CsvField(entry.mac) + kCsvLineEnd;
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
      ethers.skipped.push_back(entry.host + ": " + Quoted(entry.mac) + " is not a MAC address");
      continue;
    }
    if (!oneWord) {
      ethers.skipped.push_back(Quoted(entry.host) + ": an ethers host name is one word without #");
      continue;
    }
    ethers.text += EthersMac(*mac) + " " + entry.host;
    const std::string description = CellText(entry.description);
    if (!Trimmed(description).empty()) ethers.text += " # " + std::string(Trimmed(description));
    ethers.text += '\n';
  }
  return ethers;
}
