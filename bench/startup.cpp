// Start-up of the main window to its first drawn frame, in process under the
// offscreen platform: FormCreate (the list file read), the first refresh
// (one echo probe per entry) and one full paint. Compared with a bare Qt
// window of the same parts that does none of the program's work.
//
// The peak resident set size is the process's: run one benchmark per process
// (--benchmark_filter) to read each case's own peak.
#include "MessageBoxes.h"
#include "Unit1.h"
#include "computer_list.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

namespace {

QApplication& Application() {
  static int argc = 1;
  static char name[] = "bench_startup";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
  }();
  return *app;
}

// A list file of `count` entries, all for the loopback address.
QByteArray LoopbackListFile(int count) {
  QByteArray bytes("LISTVIEW01");
  bytes.append('\0');
  auto text = [&bytes](const QByteArray& t) {
    bytes.append(static_cast<char>(t.size()));
    bytes.append('\0');
    bytes.append(t);
  };
  for (int i = 0; i < count; ++i) {
    bytes.append("\x04\x00\x01", 3);
    text("127.0.0.1");
    text("Rechner " + QByteArray::number(i));
    text("00-11-22-33-44-55");
    text(" ");
  }
  return bytes;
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
  Application();
  QTemporaryDir dir;
  const QString previous = QDir::currentPath();
  QDir::setCurrent(dir.path());
  const int entries = static_cast<int>(state.range(0));
  if (entries > 0) {
    QFile file("MAC.ini");
    file.open(QIODevice::WriteOnly);
    file.write(LoopbackListFile(entries));
  }
  MessageBoxRecorder boxes;  // a failing probe must not wait for a click
  for (auto _ : state) {
    TForm1 form;
    ShowAndDraw(form);
    if (form.List().Count() != entries) state.SkipWithError("the list file was not read");
  }
  QDir::setCurrent(previous);
  state.counters["boxes"] = boxes.Shown().size();
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_MainWindowStartup)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same parts without the program: menus, a list view, a button.
void BM_BareQtWindowStartup(benchmark::State& state) {
  Application();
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
