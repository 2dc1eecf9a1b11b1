// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a machine with several local networks, inside the network
// namespaces bench/window_networks.sh makes (this program refuses to run
// anywhere else: it broadcasts on every interface and searches every
// network it is on):
//
//   BM_WakeHundredEntries    the wake button's handler with 100 entries
//                            selected: the interfaces read, one magic
//                            packet per entry out of each network
//   BM_SearchToListedRows    Programm › Computer im Netz suchen... until the
//                            dialog lists the rows with their names (the
//                            neighbour table flushed before each run);
//                            rows_ms: when the rows came, before the names
//
// Both run in the offscreen platform with the list in a folder of its own.
#include "list/model/computer_list.h"
#include "window/MessageBoxes.h"
#include "window/Unit1.h"
#include "window/Unit4.h"
#include "window_bench_support.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr char kName[] = "bench_local_networks";
// Set by bench/window_networks.sh inside the namespaces it made.
constexpr char kInNamespaceVariable[] = "KELVANO_BENCH_NETNS";

bool InTestNamespace(benchmark::State& state) {
  if (std::getenv(kInNamespaceVariable)) return true;
  state.SkipWithError("run by bench/window_networks.sh inside its network namespaces (it broadcasts on every "
                      "interface and searches every network)");
  return false;
}

QByteArray HundredEntries() {
  return ListFile(100, [](int i) { return "198.18.7." + QByteArray::number(i + 1); });
}

void BM_WakeHundredEntries(benchmark::State& state) {
  if (!InTestNamespace(state)) return;
  Application(kName);
  ListFolder folder(HundredEntries());
  MessageBoxRecorder boxes;
  TForm1 form;
  form.List().selectionModel()->select(QItemSelection(form.List().index(0, 0), form.List().index(99, 0)),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
  for (auto _ : state) form.ButtonWOLClick();
  state.counters["networks"] = static_cast<double>(form.UDP.BroadcastInterfaces.size());
  state.counters["boxes"] = static_cast<double>(boxes.Shown().size());
}
BENCHMARK(BM_WakeHundredEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchToListedRows(benchmark::State& state) {
  if (!InTestNamespace(state)) return;
  Application(kName);
  ListFolder folder({});
  MessageBoxRecorder boxes;
  TForm1 form;
  QAction* menuItem = form.findChild<QAction*>("ComputerSuchen1");
  double rowsMs = 0, rowsMsTotal = 0;
  int rows = 0;
  for (auto _ : state) {
    // A search with the kernel's answers still cached would not wait for
    // the addresses nobody holds.
    if (std::system("ip -4 neigh flush all >/dev/null 2>&1") != 0) state.SkipWithError("cannot flush the neighbour table");
    QElapsedTimer clock;
    double listedMs = -1;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = form.findChild<TFormSuchen*>("FormSuchen");
      if (!dialog || !dialog->isVisible()) return;
      if (dialog->Found().rowCount() > 0 && rowsMs == 0) rowsMs = clock.nsecsElapsed() / 1e6;
      if (dialog->Searching()) return;
      listedMs = clock.nsecsElapsed() / 1e6;
      rows = dialog->Found().rowCount();
      dialog->reject();
    });
    poll.start(2);
    clock.start();
    menuItem->trigger();  // returns when the dialog is closed
    state.SetIterationTime(listedMs / 1000);
    rowsMsTotal += rowsMs;
    rowsMs = 0;
  }
  state.counters["rows_ms"] = benchmark::Counter(rowsMsTotal, benchmark::Counter::kAvgIterations);
  state.counters["rows"] = rows;
}
BENCHMARK(BM_SearchToListedRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
