// `import` and `export`: the list in the formats of other tools. Import
// merges by MAC address and writes the list file only when everything in
// the file could be taken; export writes to standard output.
#include "cli_commands.h"

#include "descriptor.h"
#include "errors.h"
#include "list_file_format.h"
#include "list_file_update.h"
#include "list_merge.h"
#include "report_format.h"
#include "table_formats.h"
#include "text_codec.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

namespace {

constexpr const char* kStandardInput = "-";
constexpr std::size_t kMaxShownProblems = 20;

std::string TooLarge(const std::string& label) {
  return label + ": larger than the " + std::to_string(kMaxImportBytes / (1024 * 1024)) +
         " MiB that import reads; nothing imported";
}

// The whole file, refused unread when it is too large (a pipe is read up to
// one byte past the limit).
bool ReadImportFile(const std::string& path, const std::string& label, std::string& text, std::string& error) {
  const bool standardInput = path == kStandardInput;
  // Standard input is read, never closed: it is not ours.
  const Descriptor opened(standardInput ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const int fd = standardInput ? STDIN_FILENO : opened.Get();
  if (fd < 0) {
    error = label + ": " + std::strerror(errno);
    return false;
  }
  struct stat status {};
  bool ok = fstat(fd, &status) == 0;
  if (!ok) {
    error = label + ": " + std::strerror(errno);
  } else if (S_ISDIR(status.st_mode)) {
    error = label + ": a folder, not a file";
    ok = false;
  } else if (S_ISREG(status.st_mode) && static_cast<unsigned long long>(status.st_size) > kMaxImportBytes) {
    error = TooLarge(label);
    ok = false;
  }
  while (ok) {
    char buffer[64 * 1024];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = label + ": " + std::strerror(errno);
      ok = false;
    } else if (got == 0) {
      break;
    } else if (text.size() + static_cast<std::size_t>(got) > kMaxImportBytes) {
      error = TooLarge(label);
      ok = false;
    } else {
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  return ok;
}

// A text of the file in the list's code page, or a problem: the list keeps
// every character as it is or not at all, never as "?".
std::optional<QByteArray> ForTheList(const TextCodec& codec, const std::string& utf8, int line, const char* field,
                                     std::vector<TableProblem>& problems) {
  QString missing;
  auto bytes = codec.EncodeExactly(QString::fromStdString(utf8), &missing);
  if (!bytes) {
    problems.push_back({line, field,
                        "'" + missing.toStdString() + "' is not in the list's code page " +
                            codec.CodePage().toStdString()});
  } else if (bytes->size() > kMaxReadTextLength) {
    problems.push_back(
        {line, field, "longer than the " + std::to_string(kMaxReadTextLength) + " bytes the list keeps"});
    bytes.reset();
  }
  return bytes;
}

std::vector<IncomingComputer> Incoming(TableReading& table, const TextCodec& codec) {
  std::vector<IncomingComputer> incoming;
  incoming.reserve(table.rows.size());
  for (const TableRow& row : table.rows) {
    IncomingComputer computer;
    auto host = ForTheList(codec, row.host, row.line, "host", table.problems);
    std::optional<QByteArray> description;
    if (row.description) description = ForTheList(codec, *row.description, row.line, "description", table.problems);
    if (!host || (row.description && !description)) continue;
    incoming.push_back({*host, description, row.mac});
  }
  std::stable_sort(table.problems.begin(), table.problems.end(),
                   [](const TableProblem& a, const TableProblem& b) { return a.line < b.line; });
  return incoming;
}

std::string Utf8(const TextCodec& codec, QByteArrayView bytes) { return codec.Decode(bytes).toStdString(); }

}  // namespace

int RunImport(const CliOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& path = options.names.front();
  const std::string label = path == kStandardInput ? "standard input" : path;
  std::string text, error;
  if (!ReadImportFile(path, label, text, error)) {
    cli::Complain(err, error);
    return kExitUsage;
  }
  const TextCodec& codec = TextCodec::System();
  TableReading table = ReadTable(text);
  const std::vector<IncomingComputer> incoming = Incoming(table, codec);
  if (!table.problems.empty()) {
    for (std::size_t k = 0; k < table.problems.size() && k < kMaxShownProblems; ++k)
      cli::Complain(err, label + ": " + ProblemText(table.problems[k]));
    if (table.problems.size() > kMaxShownProblems)
      cli::Complain(err, "and " + std::to_string(table.problems.size() - kMaxShownProblems) + " more problems");
    cli::Complain(err, "nothing imported; the list is unchanged");
    return kExitUsage;
  }

  const std::string listPath = options.file.value_or(kListFileName);
  const QString listName = QFile::decodeName(QByteArray::fromStdString(listPath));
  ListFileForUpdate list;
  try {
    // A dry run only looks, and may look while a window has the list open.
    list = ReadListFileForUpdate(listName, !options.dryRun);
  } catch (const KelvanoError& e) {
    cli::ReportError(err, e);
    return kExitUsage;
  }
  const MergeOutcome merge = MergeByMac(list.entries, incoming);
  int added = 0, updated = 0;
  for (const MergeChange& change : merge.changes) {
    const TableRow& row = table.rows[change.incoming];
    const ComputerEntry& entry = list.entries[change.position];
    const std::string description = Utf8(codec, entry.SubItem(kSubItemDescription));
    out << (change.kind == MergeChange::Kind::Added ? "add" : "update") << '\t' << CellText(row.host) << '\t'
        << CellText(description) << '\t' << FormatMacDashes(row.mac);
    if (change.kind == MergeChange::Kind::Updated)
      out << '\t' << CellText(Utf8(codec, change.oldHost)) << '\t' << CellText(Utf8(codec, change.oldDescription));
    out << '\n';
    ++(change.kind == MergeChange::Kind::Added ? added : updated);
  }
  out << added << " new, " << updated << " changed, " << merge.unchanged << " unchanged: ";
  if (merge.changes.empty()) {
    out << "nothing to write\n";
    return kExitSuccess;
  }
  if (options.dryRun) {
    out << "nothing written (--dry-run)\n";
    return kExitSuccess;
  }
  try {
    WriteListFileForUpdate(list, listName);
  } catch (const KelvanoError& e) {
    out << "nothing written\n";
    cli::ReportError(err, e);
    return kExitSomeFailed;
  }
  out << "written to " << CellText(listPath) << '\n';
  if (list.olderFormat)
    cli::Complain(err, "note: " + listPath + " was in the older format and is now in the newer one");
  return kExitSuccess;
}

int RunExport(const CliOptions& options, const std::vector<ListedComputer>& list, std::ostream& out,
              std::ostream& err) {
  if (options.exportFormat == ExportFormat::Csv) {
    out << CsvText(list);
    return kExitSuccess;
  }
  const EthersExport ethers = EthersText(list);
  out << ethers.text;
  for (const auto& why : ethers.skipped) cli::Complain(err, "not exported: " + why);
  return ethers.skipped.empty() ? kExitSuccess : kExitSomeFailed;
}
