// kelvano-cli import of 10,000 lines, whole: reading the file, checking
// every line, encoding the texts, reading the list file, merging by MAC and
// writing the list file atomically. The list holds 5,000 computers; the
// file updates all of them and adds 5,000 more. Goal: under 100 ms.
// Reading the CSV alone is measured beside it.
#include "cli_commands.h"
#include "computer_list.h"
#include "list_file.h"
#include "table_formats.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLines = 10000;
constexpr int kListed = kLines / 2;

std::string Mac(int i, char separator) {
  char text[32];
  std::snprintf(text, sizeof text, "02%c00%c00%c00%c%02X%c%02X", separator, separator, separator, separator,
                (i >> 8) & 0xFF, separator, i & 0xFF);
  return text;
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
    std::ofstream(Path("in.csv")) << csv_;
    std::ofstream(Path("ethers")) << ethers.str();
  }

  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
  const std::string& Csv() const { return csv_; }

  void ResetList() {
    QFile list(dir_.filePath("MAC.ini"));
    list.open(QIODevice::WriteOnly | QIODevice::Truncate);
    list.write(listBytes_);
  }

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

}  // namespace
