// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting the computer list by each column, and building its clipboard text,
// for a list of 10,000 entries (goal: each well under 50 ms).

#include "list/model/clipboard_text.h"
#include "list/model/computer_list.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <random>

namespace {

constexpr int kEntries = 10000;

// Entries as a large office would have them: host names and addresses,
// descriptions with umlauts, MAC texts, and every kind of status text.
QList<ComputerEntry> MakeEntries() {
  std::mt19937 random(42);
  const char* rooms[] = {"B\xfcro", "Lager", "K\xfc" "che", "Empfang", "Labor", "Server"};
  const char* statuses[] = {" ", "NA (Aus)", "Fehler"};
  QList<ComputerEntry> entries;
  for (int i = 0; i < kEntries; ++i) {
    const QByteArray host = random() % 2 ? "PC-" + QByteArray::number(int(random() % 5000))
                                         : "10.0." + QByteArray::number(int(random() % 256)) + "." +
                                               QByteArray::number(int(random() % 256));
    QByteArray mac;
    for (int pair = 0; pair < 6; ++pair)
      mac += (pair ? "-" : "") + QByteArray::number(int(random() % 256), 16).rightJustified(2, '0').toUpper();
    const QByteArray status = random() % 2 ? QByteArray::number(int(random() % 900)) + " ms (An)"
                                           : QByteArray(statuses[random() % 3]);
    entries.append({host, {QByteArray(rooms[random() % 6]) + " " + QByteArray::number(i), mac, status}, {}});
  }
  return entries;
}

// Qt wants its application object for the list's queued selection request.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "bench_list_sort";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

void BM_SortByColumn(benchmark::State& state) {
  App();
  const int column = static_cast<int>(state.range(0));
  const QList<ComputerEntry> entries = MakeEntries();
  ComputerList list;
  for (auto _ : state) {
    state.PauseTiming();
    list.ReplaceEntries(entries);  // unsorted again
    state.ResumeTiming();
    list.sort(column, Qt::AscendingOrder);
  }
}
BENCHMARK(BM_SortByColumn)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_ClipboardText(benchmark::State& state) {
  App();
  ComputerList list;
  list.SetColumnCaptions({"Computer", "Beschreibung", "MAC-Adresse", "Ping"});
  list.ReplaceEntries(MakeEntries());
  QCoreApplication::processEvents();
  if (state.range(0)) {  // every entry selected, else none
    list.selectionModel()->select(QItemSelection(list.index(0, 0), list.index(kEntries - 1, 3)),
                                  QItemSelectionModel::ClearAndSelect);
  } else {
    list.ClearSelection();
  }
  for (auto _ : state) benchmark::DoNotOptimize(ClipboardText(list));
}
BENCHMARK(BM_ClipboardText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
