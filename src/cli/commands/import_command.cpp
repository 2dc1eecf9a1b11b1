// SPDX-License-Identifier: GPL-3.0-or-later
// `import`: computers from an /etc/ethers file, a CSV file or the window's
// copy, merged into the list by MAC address. The list file is written only
// when everything in the file could be taken.
#include "cli/cli_commands.h"

#include "cli/formats/table_formats.h"
#include "cli/output/json_text.h"
#include "cli/output/report_format.h"
#include "cli/texts/error_reasons.h"
#include "cli/texts/message_texts.h"
#include "list/file/list_file.h"
#include "list/file/list_file_format.h"
#include "list/texts/text_codec.h"
#include "list/update/list_file_update.h"
#include "list/update/list_merge.h"
#include "net/base/descriptor.h"
#include "net/base/errors.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <unordered_map>

namespace {

constexpr const char* kStandardInput = "-";

std::string TooLarge(const std::string& label) {
  return Text(Msg::ImportTooLarge, {label, std::to_string(kMaxImportBytes / (1024 * 1024))});
}

// The whole file, refused unread when it is too large (a pipe is read up to
// one byte past the limit).
bool ReadImportFile(const std::string& path, const std::string& label, std::string& text, std::string& error) {
  const bool standardInput = path == kStandardInput;
  // Standard input is read, never closed: it is not ours.
  const Descriptor opened(standardInput ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const int fd = standardInput ? STDIN_FILENO : opened.Get();
  if (fd < 0) {
    error = label + ": " + ReasonOfErrno(errno).message;
    return false;
  }
  struct stat status {};
  bool ok = fstat(fd, &status) == 0;
  if (!ok) {
    error = label + ": " + ReasonOfErrno(errno).message;
  } else if (S_ISDIR(status.st_mode)) {
    error = label + ": " + ReasonOfErrno(EISDIR).message;
    ok = false;
  } else if (S_ISREG(status.st_mode) && static_cast<unsigned long long>(status.st_size) > kMaxImportBytes) {
    error = TooLarge(label);
    ok = false;
  } else if (S_ISREG(status.st_mode)) {
    text.reserve(static_cast<std::size_t>(status.st_size));  // no copies while it grows
  }
  while (ok) {
    char buffer[64 * 1024];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = label + ": " + ReasonOfErrno(errno).message;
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

// The computers of the file in the list's code page, and the problems of
// the file: the first TableLimits::problems of them by line, and how many
// there are in all.
struct ImportPlan {
  std::vector<IncomingComputer> incoming;  // until the merge has taken them
  std::vector<MacBytes> macs;              // of each incoming computer
  std::vector<int> lines;                  // of each incoming computer in the file
  std::vector<TableProblem> problems;
  std::size_t problemCount = 0;
};

// A text of the file in the list's code page, or why not: the list keeps
// every character as it is or not at all, never as "?".
std::optional<QByteArray> ForTheList(const TextCodec& codec, const std::string& utf8, std::string& why) {
  // Every character the code page holds is one byte there: a text of more
  // characters is too long, whatever they are (and is not encoded).
  const auto characters = std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; });
  if (characters > kMaxReadTextLength) {
    why = Text(Msg::LongerThanListKeeps, {std::to_string(kMaxReadTextLength)});
    return std::nullopt;
  }
  QString missing;
  auto bytes = codec.EncodeExactly(QString::fromStdString(utf8), &missing);
  if (!bytes) {
    why = Text(Msg::NotInCodePage, {"'" + missing.toStdString() + "'", codec.CodePage().toStdString()});
  } else if (bytes->size() > kMaxReadTextLength) {
    why = Text(Msg::LongerThanListKeeps, {std::to_string(kMaxReadTextLength)});
    bytes.reset();
  }
  return bytes;
}

// Takes the rows out of `table` (they are not needed after this, and a file
// of many computers is large).
ImportPlan PlanFrom(TableReading& table, const TextCodec& codec) {
  const TableLimits limits;
  ImportPlan plan;
  plan.incoming.reserve(table.rows.size());
  plan.macs.reserve(table.rows.size());
  plan.lines.reserve(table.rows.size());
  // The problems found here are in line order, as the reading's are: the
  // first few of both together are among the first few of each.
  std::vector<TableProblem> found;
  std::size_t foundCount = 0;
  auto problem = [&](int line, const char* field, std::string what) {
    if (found.size() < limits.problems) found.push_back({line, field, std::move(what)});
    ++foundCount;
  };
  for (const TableRow& row : table.rows) {
    std::string why;
    const auto host = ForTheList(codec, row.host, why);
    if (!host) problem(row.line, "host", why);
    std::optional<QByteArray> description;
    if (row.description) {
      description = ForTheList(codec, *row.description, why);
      if (!description) problem(row.line, "description", why);
    }
    if (!host || (row.description && !description)) continue;
    plan.incoming.push_back({*host, description, row.mac});
    plan.macs.push_back(row.mac);
    plan.lines.push_back(row.line);
  }
  std::vector<TableRow>().swap(table.rows);

  plan.problems = std::move(table.problems);
  plan.problems.insert(plan.problems.end(), found.begin(), found.end());
  std::stable_sort(plan.problems.begin(), plan.problems.end(),
                   [](const TableProblem& a, const TableProblem& b) { return a.line < b.line; });
  if (plan.problems.size() > limits.problems) plan.problems.resize(limits.problems);
  plan.problemCount = table.problemCount + foundCount;
  return plan;
}

std::string Utf8(const TextCodec& codec, QByteArrayView bytes) { return codec.Decode(bytes).toStdString(); }

// What the import does to each computer of the file, in the order the text
// report names the changes: updates in list order, additions, then the
// computers the list has as they are.
struct PlanLine {
  const char* change;  // "add", "update", "unchanged"
  std::size_t incoming;
  int position;                          // the entry (the first one, for a MAC the list has twice)
  const MergeChange* update = nullptr;   // an update: the texts the entry had
};

std::uint64_t MacKey(const MacBytes& mac) {
  std::uint64_t value = 0;
  for (auto byte : mac) value = value << 8 | byte;
  return value;
}

std::vector<PlanLine> PlanLines(const ImportPlan& plan, const MergeOutcome& merge,
                                const QList<ComputerEntry>& entries) {
  std::vector<PlanLine> lines;
  lines.reserve(merge.changes.size() + static_cast<std::size_t>(merge.unchanged));
  std::vector<bool> changed(plan.macs.size(), false);
  for (const MergeChange& change : merge.changes) {
    changed[change.incoming] = true;
    const bool added = change.kind == MergeChange::Kind::Added;
    lines.push_back({added ? "add" : "update", change.incoming, change.position, added ? nullptr : &change});
  }
  if (merge.unchanged == 0) return lines;
  // The entries of the computers left as they are, looked up as the merge
  // matched them.
  std::unordered_map<std::uint64_t, std::size_t> unchanged;
  for (std::size_t k = 0; k < plan.macs.size(); ++k)
    if (!changed[k]) unchanged.emplace(MacKey(plan.macs[k]), k);
  for (int position = 0; position < entries.size() && !unchanged.empty(); ++position) {
    const ComputerEntry& entry = entries[position];
    if (entry.SubItemCount() <= kSubItemMac) continue;
    const auto mac = EntryMacBytes(entry.SubItem(kSubItemMac));
    if (!mac) continue;
    const auto found = unchanged.find(MacKey(*mac));
    if (found == unchanged.end()) continue;
    lines.push_back({"unchanged", found->second, position});
    unchanged.erase(found);
  }
  return lines;
}

std::string PlanJson(const std::vector<PlanLine>& lines, const ImportPlan& plan,
                     const QList<ComputerEntry>& entries, const TextCodec& codec) {
  auto old = [&](const PlanLine& line, QByteArray MergeChange::*text) {
    return line.update ? JsonValue::String(Utf8(codec, line.update->*text)) : JsonValue::Null();
  };
  std::vector<JsonObject> objects;
  objects.reserve(lines.size());
  for (const PlanLine& line : lines) {
    const ComputerEntry& entry = entries[line.position];
    objects.push_back({{"change", JsonValue::String(line.change)},
                       {"line", JsonValue::Integer(plan.lines[line.incoming])},
                       {"host", JsonValue::String(Utf8(codec, entry.Caption()))},
                       {"description", JsonValue::String(Utf8(codec, entry.SubItem(kSubItemDescription)))},
                       {"mac", JsonValue::String(FormatMacDashes(plan.macs[line.incoming]))},
                       {"oldHost", old(line, &MergeChange::oldHost)},
                       {"oldDescription", old(line, &MergeChange::oldDescription)}});
  }
  return JsonArray(objects);
}

void PrintChanges(std::ostream& out, const std::vector<PlanLine>& lines, const ImportPlan& plan,
                  const QList<ComputerEntry>& entries, const TextCodec& codec) {
  for (const PlanLine& line : lines) {
    if (std::string_view(line.change) == "unchanged") continue;
    const ComputerEntry& entry = entries[line.position];
    out << line.change << '\t' << CellText(Utf8(codec, entry.Caption())) << '\t'
        << CellText(Utf8(codec, entry.SubItem(kSubItemDescription))) << '\t' << FormatMacDashes(plan.macs[line.incoming]);
    if (line.update)
      out << '\t' << CellText(Utf8(codec, line.update->oldHost)) << '\t'
          << CellText(Utf8(codec, line.update->oldDescription));
    out << '\n';
  }
}

}  // namespace

int RunImport(const CliOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& path = options.names.front();
  const std::string label = path == kStandardInput ? Text(Msg::StandardInput) : path;
  const TextCodec& codec = TextCodec::System();
  ImportPlan plan;
  {
    std::string text, error;
    if (!ReadImportFile(path, label, text, error)) {
      cli::Complain(err, error);
      return kExitUsage;
    }
    TableReading table = ReadTable(text);
    std::string().swap(text);  // the rows hold what is needed of it
    plan = PlanFrom(table, codec);
  }
  if (plan.problemCount > 0) {
    for (const TableProblem& problem : plan.problems) cli::Complain(err, label + ": " + ProblemText(problem));
    if (plan.problemCount > plan.problems.size())
      cli::Complain(err, Text(Msg::MoreProblems, {std::to_string(plan.problemCount - plan.problems.size())}));
    cli::Complain(err, Text(Msg::NothingImported));
    return kExitUsage;
  }

  const std::string listPath = options.file.value_or(kListFileName);
  const QString listName = QFile::decodeName(QByteArray::fromStdString(listPath));
  ListFileForUpdate list;
  try {
    // A dry run only looks, and may look while a window has the list open.
    list = ReadListFileForUpdate(listName, !options.dryRun);
  } catch (const KelvanoError& e) {
    cli::Complain(err, ListReadFailure(listPath, e));
    return kExitUsage;
  }
  const MergeOutcome merge = MergeByMac(list.entries, plan.incoming);
  std::vector<IncomingComputer>().swap(plan.incoming);  // the entries hold their texts now
  const std::vector<PlanLine> lines = PlanLines(plan, merge, list.entries);
  if (options.json) {
    out << PlanJson(lines, plan, list.entries, codec);
  } else {
    PrintChanges(out, lines, plan, list.entries, codec);
    const auto added = std::count_if(merge.changes.begin(), merge.changes.end(),
                                     [](const MergeChange& c) { return c.kind == MergeChange::Kind::Added; });
    out << added << " new, " << merge.changes.size() - static_cast<std::size_t>(added) << " changed, "
        << merge.unchanged << " unchanged: ";
  }
  if (merge.changes.empty() || options.dryRun) {
    if (!options.json) out << (merge.changes.empty() ? "nothing to write\n" : "nothing written (--dry-run)\n");
    return kExitSuccess;
  }
  try {
    WriteListFileForUpdate(list, listName);
  } catch (const KelvanoError& e) {
    if (!options.json) out << "nothing written\n";
    cli::Complain(err, ListWriteFailure(listPath, e));
    return kExitSomeFailed;
  }
  if (!options.json) out << "written to " << CellText(listPath) << '\n';
  if (list.olderFormat)
    cli::Complain(err, Text(Msg::OlderFormatConverted, {listPath}));
  return kExitSuccess;
}
