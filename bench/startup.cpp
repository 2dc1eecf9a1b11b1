// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the main window to its first drawn frame, against a bare Qt
// window of the same parts (menus, a list view, a button) that does none of
// the program's work. Under the offscreen platform.
//
//   BM_ProcessStartupAgainstBareWindow  whole processes side by side: this
//       program started again as the program (its own start as main.cpp
//       runs it: application, translations for a German desktop, the main
//       window with its lock and an empty list, the first refresh, the window
//       shown) and as the bare window, one after the other in turn, each
//       timed from its spawn to its first painted frame. Counters: the
//       medians of both and their ratio (ratio), the same for the processor
//       time each child had used by then (cpu_ratio: less swayed by other
//       work on a busy machine), and each one's peak resident set.
//   BM_MainWindowStartup/N, BM_BareQtWindowStartup  the same inside one
//       process, again and again: what each window costs once Qt and the
//       fonts are loaded; N entries, all 127.0.0.1 (the first refresh probes
//       them at once, sharing one echo request).
//
// Goal: a ratio of at most 1.10 for the whole processes.
//
// The peak resident set size of the in-process cases is the process's: run
// one benchmark per process (--benchmark_filter) to read each case's own.
#include "list/model/computer_list.h"
#include "net/base/capabilities.h"
#include "window/ErrorGuard.h"
#include "window/MessageBoxes.h"
#include "window/ProgramStart.h"
#include "window/Unit1.h"
#include "window_bench_support.h"

#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr char kName[] = "bench_startup";
// argv[1] of a child: argv[2] says which window it starts.
constexpr char kChildArgument[] = "--startup-child";
constexpr char kChildProgram[] = "program";
constexpr char kChildBare[] = "bare";
// What a child writes on standard output once its first frame is painted:
// the processor time it has used, in microseconds, and a line feed.
constexpr char kDrawn = '\n';

// A list file of `count` entries, all for the loopback address.
QByteArray LoopbackListFile(int count) {
  return ListFile(count, [](int) { return QByteArray("127.0.0.1"); });
}

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// The bare window: the main window's parts without the program: its menus,
// its list view with the list's four columns, its button.
void BuildBareWindow(QMainWindow& window) {
  auto* client = new QWidget(&window);
  client->setFixedSize(441, 249);
  window.setCentralWidget(client);
  auto* view = new QTreeView(client);
  view->setGeometry(8, 0, 425, 209);
  // The list's four columns: a header measures its captions.
  auto* columns = new QStandardItemModel(0, 4, view);
  columns->setHorizontalHeaderLabels({"Computer", "Beschreibung", "MAC-Adresse", "Ping"});
  view->setModel(columns);
  auto* button = new QPushButton("Computer einschalten", client);
  button->setGeometry(8, 216, 425, 25);
  QMenu* program = window.menuBar()->addMenu("Programm");
  for (const char* item : {"Neuer Eintrag...", "Eintrag löschen", "Liste aktualisieren"}) program->addAction(item);
  program->addSeparator();
  QMenu* language = program->addMenu("Sprache");
  for (const char* item : {"Deutsch", "English", "Polski"}) language->addAction(item);
  program->addAction("Beenden");
  window.menuBar()->addMenu("Hilfe")->addAction("Über...");
}

// Shows the window and waits for its first complete frame.
void ShowAndDraw(QWidget& window) {
  window.show();
  QCoreApplication::processEvents();
  benchmark::DoNotOptimize(window.grab());
}

// --- Whole processes ------------------------------------------------------------------

// In a child: says so on standard output once the window's first frame has
// been painted (the paint of the window itself comes first in a frame; the
// report waits until the frame is done), then ends the event loop.
class FirstFrame : public QObject {
public:
  explicit FirstFrame(QWidget& window) { window.installEventFilter(this); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QTimer::singleShot(0, [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
                              usage.ru_stime.tv_usec;
        const std::string line = std::to_string(cpu) + kDrawn;
        (void)!write(STDOUT_FILENO, line.data(), line.size());
        QCoreApplication::quit();
      });
    }
    return QObject::eventFilter(watched, event);
  }

private:
  bool seen_ = false;
};

int RunChild(const char* which, int argc, char** argv) {
  if (std::strcmp(which, kChildProgram) == 0) {
    // The program's own start, as main.cpp runs it.
    DropAllCapabilities();
    KelvanoApplication app(argc, argv);
    SetUpApplication(app, QStringLiteral("bench_startup"));
    TForm1 form1;
    if (form1.ListOpenElsewhere()) return 1;
    GiveDialogs(form1);
    FirstFrame frame(form1);
    form1.ShowAfterFirstRefresh();
    return app.exec();
  }
  QApplication app(argc, argv);
  QMainWindow window;
  BuildBareWindow(window);
  FirstFrame frame(window);
  window.show();
  return app.exec();
}

struct ChildRun {
  double ms = 0;
  double cpuMs = 0;
  double peakRssMiB = 0;
  bool ok = false;
};

// Starts this program as a child of the kind `which` in `folder` and times
// it from the spawn to its first painted frame.
ChildRun TimeChild(const char* which, const std::string& folder) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::string self = "/proc/self/exe";
  std::string argument = kChildArgument;
  std::string kind = which;
  char* argv[] = {self.data(), argument.data(), kind.data(), nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  ChildRun run;
  if (spawned == 0) {
    std::string line;
    pollfd ready{out[0], POLLIN, 0};
    char c = 0;
    while (line.find(kDrawn) == std::string::npos && poll(&ready, 1, 30000) == 1 && read(out[0], &c, 1) == 1)
      line += c;
    if (!line.empty() && line.back() == kDrawn) {
      run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      run.cpuMs = std::stod(line) / 1000;
      run.ok = true;
    }
    int status = 0;
    rusage usage{};
    if (!run.ok) kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
    run.ok = run.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakRssMiB = usage.ru_maxrss / 1024.0;
  }
  close(out[0]);
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_ProcessStartupAgainstBareWindow(benchmark::State& state) {
  // Children start as a German desktop would start them; each program child
  // in a folder of its own without a list.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("LANG", "de_DE.UTF-8", 1);
  std::vector<double> program, bare, programCpu, bareCpu;
  double programRss = 0, bareRss = 0;
  bool first = true;
  for (auto _ : state) {
    ListFolder folder({});
    const std::string path = QDir::currentPath().toStdString();
    // In turn, so that whatever else the machine does meets both alike.
    const char* order[2] = {kChildProgram, kChildBare};
    if (!first) std::swap(order[0], order[1]);
    first = !first;
    double iteration = 0;
    for (const char* which : order) {
      const ChildRun run = TimeChild(which, path);
      if (!run.ok) {
        state.SkipWithError((std::string("the ") + which + " child did not draw its window").c_str());
        return;
      }
      const bool isProgram = std::strcmp(which, kChildProgram) == 0;
      (isProgram ? program : bare).push_back(run.ms);
      (isProgram ? programCpu : bareCpu).push_back(run.cpuMs);
      (isProgram ? programRss : bareRss) = std::max(isProgram ? programRss : bareRss, run.peakRssMiB);
      iteration += run.ms;
    }
    state.SetIterationTime(iteration / 1000);
  }
  const double programMs = Median(program), bareMs = Median(bare);
  state.counters["kelvano_ms"] = programMs;
  state.counters["bare_ms"] = bareMs;
  state.counters["ratio"] = bareMs > 0 ? programMs / bareMs : 0;
  const double programCpuMs = Median(programCpu), bareCpuMs = Median(bareCpu);
  state.counters["kelvano_cpu_ms"] = programCpuMs;
  state.counters["bare_cpu_ms"] = bareCpuMs;
  state.counters["cpu_ratio"] = bareCpuMs > 0 ? programCpuMs / bareCpuMs : 0;
  state.counters["kelvano_peak_rss_MiB"] = programRss;
  state.counters["bare_peak_rss_MiB"] = bareRss;
}
BENCHMARK(BM_ProcessStartupAgainstBareWindow)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- Inside one process -----------------------------------------------------------------

void BM_MainWindowStartup(benchmark::State& state) {
  Application(kName);
  const int entries = static_cast<int>(state.range(0));
  ListFolder folder(entries > 0 ? LoopbackListFile(entries) : QByteArray());  // no MAC.ini for none
  MessageBoxRecorder boxes;  // a failing probe must not wait for a click
  for (auto _ : state) {
    TForm1 form;
    // The program's start: the first refresh, then the window.
    form.ShowAfterFirstRefresh();
    while (!form.isVisible()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(form.grab());
    if (form.List().Count() != entries) state.SkipWithError("the list file was not read");
  }
  state.counters["boxes"] = boxes.Shown().size();
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_MainWindowStartup)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareQtWindowStartup(benchmark::State& state) {
  Application(kName);
  for (auto _ : state) {
    QMainWindow window;
    BuildBareWindow(window);
    ShowAndDraw(window);
  }
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_BareQtWindowStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kChildArgument) == 0) {
    int childArgc = 1;
    return RunChild(argv[2], childArgc, argv);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
