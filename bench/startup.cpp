// Start-up of the main window to its first drawn frame, in process under the
// offscreen platform: FormCreate (the list file read), the first refresh
// (every entry probed at once; the loopback entries share one echo request)
// and one full paint. Compared with a bare Qt
// window of the same parts that does none of the program's work.
//
// The peak resident set size is the process's: run one benchmark per process
// (--benchmark_filter) to read each case's own peak.
#include "MessageBoxes.h"
#include "Unit1.h"
#include "computer_list.h"
#include "window_bench_support.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

constexpr char kName[] = "bench_startup";

// A list file of `count` entries, all for the loopback address.
QByteArray LoopbackListFile(int count) {
  return ListFile(count, [](int) { return QByteArray("127.0.0.1"); });
}

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// Shows the window and waits for its first complete frame.
void ShowAndDraw(QWidget& window) {
  window.show();
  QCoreApplication::processEvents();
  benchmark::DoNotOptimize(window.grab());
}

void BM_MainWindowStartup(benchmark::State& state) {
  Application(kName);
  const int entries = static_cast<int>(state.range(0));
  ListFolder folder(entries > 0 ? LoopbackListFile(entries) : QByteArray());  // no MAC.ini for none
  MessageBoxRecorder boxes;  // a failing probe must not wait for a click
  for (auto _ : state) {
    TForm1 form;
    ShowAndDraw(form);
    if (form.List().Count() != entries) state.SkipWithError("the list file was not read");
  }
  state.counters["boxes"] = boxes.Shown().size();
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_MainWindowStartup)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same parts without the program: menus, a list view, a button.
void BM_BareQtWindowStartup(benchmark::State& state) {
  Application(kName);
  for (auto _ : state) {
    QMainWindow window;
    auto* client = new QWidget(&window);
    client->setFixedSize(441, 249);
    window.setCentralWidget(client);
    auto* view = new QTreeView(client);
    view->setGeometry(8, 0, 425, 209);
    auto* button = new QPushButton("Computer einschalten", client);
    button->setGeometry(8, 216, 425, 25);
    QMenu* program = window.menuBar()->addMenu("Programm");
    for (const char* item : {"Neuer Eintrag...", "Eintrag löschen", "Liste aktualisieren"}) program->addAction(item);
    program->addSeparator();
    QMenu* language = program->addMenu("Sprache");
    for (const char* item : {"Deutsch", "English", "Polski"}) language->addAction(item);
    program->addAction("Beenden");
    window.menuBar()->addMenu("Hilfe")->addAction("Über...");
    ShowAndDraw(window);
  }
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_BareQtWindowStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
