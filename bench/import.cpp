// SPDX-License-Identifier: GPL-3.0-or-later
// kelvano-cli import, whole: reading the file, checking every line, encoding
// the texts, reading the list file, merging by MAC and writing the list file
// atomically.
//
// Typical: 10,000 lines (CSV and ethers) into a list of 5,000 computers;
// the file updates all of them and adds 5,000 more. Goal: under 100 ms.
// Reading the CSV alone is measured beside it.
//
// Worst: inputs of up to the 16 MiB that import reads, each made to cost as
// much as it can: one record of 16 million fields, a problem on every line,
// far more computers than a list holds, the most computers a list holds,
// texts the code page cannot hold, one endless quoted field, a window's copy
// of 200,000 computers. Goal: each at most 2 s and 150 MB.
//
// Besides the time, the worst cases report:
//   file_MB  the size of the input
//   peak_MB  how far one import raised the process's resident memory at its
//            peak (measured once)
#include "cli/cli_commands.h"
#include "cli/formats/table_formats.h"
#include "list/file/list_file.h"
#include "list/file/list_file_format.h"
#include "list/model/computer_list.h"
#include "memory_use.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLines = 10000;
constexpr int kListed = kLines / 2;

std::string Mac(int i, char separator) {
  char text[32];
  std::snprintf(text, sizeof text, "02%c00%c%02X%c%02X%c%02X%c%02X", separator, separator, (i >> 24) & 0xFF,
                separator, (i >> 16) & 0xFF, separator, (i >> 8) & 0xFF, separator, i & 0xFF);
  return text;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ImportFixture {
public:
  ImportFixture() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ComputerList list;
    for (int i = 0; i < kListed; ++i)
      list.Append({"PC-" + QByteArray::number(i), {"B\xFCro " + QByteArray::number(i % 400),
                                                    QByteArray::fromStdString(Mac(i, '-')), "3 ms (An)"}});
    WriteListFile(list.Entries(), list.Checkboxes(), dir_.filePath("start.ini"));
    QFile start(dir_.filePath("start.ini"));
    start.open(QIODevice::ReadOnly);
    listBytes_ = start.readAll();

    std::ostringstream csv, ethers;
    csv << "host;description;mac\r\n";
    for (int i = 0; i < kLines; ++i) {
      csv << "host-" << i << ";\"Raum " << i % 300 << "; Geb\xC3\xA4ude B\";" << Mac(i, ':') << "\r\n";
      ethers << Mac(i, ':') << " host-" << i << " # Raum " << i % 300 << "\n";
    }
    csv_ = csv.str();
    WriteBytes(Path("in.csv"), csv_);
    WriteBytes(Path("ethers"), ethers.str());
  }

  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
  const std::string& Csv() const { return csv_; }

  void ResetList() {
    QFile list(dir_.filePath("MAC.ini"));
    list.open(QIODevice::WriteOnly | QIODevice::Truncate);
    list.write(listBytes_);
  }

  void RemoveList() { QFile::remove(dir_.filePath("MAC.ini")); }

private:
  QTemporaryDir dir_;
  QByteArray listBytes_;
  std::string csv_;
};

ImportFixture& Fixture() {
  static ImportFixture fixture;
  return fixture;
}

void Import(benchmark::State& state, const char* file) {
  ImportFixture& fixture = Fixture();
  const std::vector<std::string> args = {"import", "--file", fixture.Path("MAC.ini"), fixture.Path(file)};
  for (auto _ : state) {
    state.PauseTiming();
    fixture.ResetList();
    state.ResumeTiming();
    std::ostringstream out, err;
    if (RunCli(args, out, err) != kExitSuccess) state.SkipWithError(err.str().c_str());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_ImportCsv10000Lines(benchmark::State& state) { Import(state, "in.csv"); }
BENCHMARK(BM_ImportCsv10000Lines)->Unit(benchmark::kMillisecond);

void BM_ImportEthers10000Lines(benchmark::State& state) { Import(state, "ethers"); }
BENCHMARK(BM_ImportEthers10000Lines)->Unit(benchmark::kMillisecond);

void BM_ReadCsv10000Lines(benchmark::State& state) {
  const std::string& csv = Fixture().Csv();
  for (auto _ : state) {
    TableReading reading = ReadTable(csv);
    if (reading.rows.size() != kLines) state.SkipWithError("the CSV did not read whole");
    benchmark::DoNotOptimize(reading);
  }
}
BENCHMARK(BM_ReadCsv10000Lines)->Unit(benchmark::kMillisecond);

// --- The worst inputs within the limit --------------------------------------------

// `line(i)` repeated until the next one would pass the limit, after `head`.
std::string Filled(const std::string& head, const std::function<std::string(int)>& line,
                   std::size_t limit = kMaxImportBytes) {
  std::string text = head;
  text.reserve(limit);
  for (int i = 0;; ++i) {
    const std::string next = line(i);
    if (text.size() + next.size() > limit) break;
    text += next;
  }
  return text;
}

// `count` lines after `head`.
std::string Lines(const std::string& head, const std::function<std::string(int)>& line, int count) {
  std::string text = head;
  for (int i = 0; i < count; ++i) text += line(i);
  return text;
}

// A description that makes a line `size` bytes long.
std::string Padding(std::size_t used, std::size_t size) {
  return used < size ? std::string(size - used, 'x') : std::string();
}

struct WorstInput {
  const char* name;
  std::function<std::string()> make;
  int exitStatus;  // what import must answer: the case is that input
};

const WorstInput kWorst[] = {
    // One record of commas: 16 million empty fields.
    {"OneLineOfCommas", [] { return Filled("host,description,mac\n", [](int) { return std::string(4096, ','); }); },
     kExitUsage},
    // A problem on every one of 800,000 lines.
    {"AProblemOnEveryLine", [] { return Filled("", [](int) { return std::string("00:11:22:33:44:5G pc\n"); }); },
     kExitUsage},
    // The shortest problem, 8 million times: a CSV record of one field.
    {"AProblemOnEveryShortLine", [] { return Filled("host,description,mac\n", [](int) { return std::string("x\n"); }); },
     kExitUsage},
    // The same MAC on every line: the map of MACs seen stays small, the
    // problems do not.
    {"OneMacOnEveryLine", [] { return Filled("", [](int) { return std::string("00:11:22:33:44:55 a\n"); }); },
     kExitUsage},
    // 800,000 good computers, four times what a list holds.
    {"FourTimesTheComputersAListHolds",
     [] { return Filled("", [](int i) { return Mac(i, ':') + " h\n"; }); }, kExitUsage},
    // 200,000 good computers as CSV, 16 MiB: all of them read, encoded and
    // merged; the list they make is larger than a list file may be.
    {"AListFullOfLongRowsCsv",
     [] {
       return Lines("host,description,mac\n", [](int i) {
         const std::string host = "host-" + std::to_string(i), mac = Mac(i, ':');
         const std::size_t used = host.size() + mac.size() + 3;
         return host + "," + Padding(used, kMaxImportBytes / kMaxListFileEntries) + "," + mac + "\n";
       }, kMaxListFileEntries);
     },
     kExitSomeFailed},
    // 200,000 good computers as ethers that fit a list: read, merged and
    // written.
    {"AFullListWritten",
     [] {
       return Lines("", [](int i) { return Mac(i, ':') + " host-" + std::to_string(i) + " # Raum " + std::to_string(i % 300) + "\n"; },
                    kMaxListFileEntries);
     },
     kExitSuccess},
    // 200,000 computers whose host names the code page cannot hold.
    {"TextsTheCodePageLacks",
     [] { return Lines("", [](int i) { return Mac(i, ':') + " \xC5\x82" "odz-" + std::to_string(i) + "\n"; }, kMaxListFileEntries); },
     kExitUsage},
    // A quote opened at the start and never closed.
    {"AnEndlessQuotedField",
     [] { return Filled("host,description,mac\npc,\"", [](int) { return std::string(4095, 'x') + "\n"; }); },
     kExitUsage},
    // A text of 16 MiB.
    {"OneLongDescription",
     [] { return Filled("host,description,mac\npc,", [](int) { return std::string(4096, 'x'); }, kMaxImportBytes - 19) + ",02:00:00:00:00:01\n"; },
     kExitUsage},
    // The window's copy of 200,000 computers.
    {"AWindowsCopy",
     [] {
       return Lines("Computer\tBeschreibung\tMAC-Adresse\tPing\t\r\n", [](int i) {
         return "PC-" + std::to_string(i) + "\tRaum " + std::to_string(i % 300) + "\t" + Mac(i, '-') + "\t3 ms (An)\r\n";
       }, kMaxListFileEntries);
     },
     kExitSuccess},
};

void BM_ImportWorst(benchmark::State& state, const WorstInput& input) {
  ImportFixture& fixture = Fixture();
  const std::string file = fixture.Path(input.name);
  {
    const std::string bytes = input.make();
    WriteBytes(file, bytes);
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
  }
  const std::vector<std::string> args = {"import", "--file", fixture.Path("MAC.ini"), file};
  // As the program runs: the report to /dev/null rather than held in memory.
  const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const std::string errPath = fixture.Path("err");
  std::string failure;
  auto run = [&] {
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int status = RunCliOnDescriptors(args, out, err);
    close(err);
    if (status != input.exitStatus)
      failure = "exit status " + std::to_string(status) + ": " + ReadText(errPath).substr(0, 300);
  };
  fixture.RemoveList();
  state.counters["peak_MB"] = MeasureMemory(run).peakMB;
  for (auto _ : state) {
    state.PauseTiming();
    fixture.RemoveList();
    state.ResumeTiming();
    run();
  }
  close(out);
  if (!failure.empty()) state.SkipWithError(failure.c_str());
  QFile::remove(QString::fromStdString(file));
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const WorstInput& input : kWorst)
    benchmark::RegisterBenchmark((std::string("BM_ImportWorst/") + input.name).c_str(),
                                 [&input](benchmark::State& state) { BM_ImportWorst(state, input); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  return true;
}();

}  // namespace
