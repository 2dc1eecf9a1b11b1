// SPDX-License-Identifier: GPL-3.0-or-later
// The status refresh against computers that are switched off, in network
// namespaces this program makes itself (root only; otherwise every case
// reports why it cannot run): home, silent and answering
// (silent_and_answering_hosts.h).
//
// The whole process runs in "home" (entered before Qt starts, so every thread
// is there), under the offscreen platform. Cases:
//   BM_StartupToDrawnWindow/N/S  the main window made, its first refresh run
//                                and the window shown and drawn, with N
//                                entries of which S are silent; timed to
//                                the drawn frame (not the close after it)
//   BM_RefreshF5/N/S             F5 on a shown window with N entries, S silent
//   BM_WatchWoken/N              N silent entries woken together and watched:
//                                2 s of silence, then all of them come up at
//                                once (the silent host starts answering for
//                                198.18.0.0/16) until every status reads on
//   BM_CloseDuringRefresh/N      closing the window (the list saved, the
//                                window destroyed) while its refresh of N
//                                silent entries waits for a ping helper
//                                that has stopped answering
// Counter longest_gap_ms: the longest time the event loop went without
// processing events from just before the start (or F5, or the wake
// button's return) to the drawn window (or the refresh's end, or the last
// status of the watch), measured by a 2 ms timer. BM_WatchWoken's up_ms is
// the time from the computers coming up to the last status written (a
// round a second); wake_click_ms is the wake button's click itself, which
// sends every magic packet before it returns.
//
// Goals: a start with 10,000 entries, half of them silent, within 1.2 s;
// with 30,000 within 1.4 s and a peak of 60 MB (peak_MB is the process's:
// run that case alone, --benchmark_filter=BM_StartupToDrawnWindow/30000);
// a longest gap of 50 ms for F5 on 10,000 entries and of 20 ms for a watch
// of 1,000.
//
// Start-up with an empty list against a bare Qt window is bench_startup.
#include "list/model/computer_list.h"
#include "memory_use.h"
#include "silent_and_answering_hosts.h"
#include "support/netns_lab.h"
#include "window/MessageBoxes.h"
#include "window/Unit1.h"
#include "window_bench_support.h"

#include "net/icmp/icmp_socket.h"
#include "net/icmp/ping_helper_client.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <linux/capability.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// The namespaces, made once for the process; empty when that cannot be done.
struct Lab {
  std::unique_ptr<NetnsLab> lab;
  std::unique_ptr<NetnsScope> inside;
  std::string silent;  // the silent host's namespace
  std::string skipReason;
};

Lab& Namespaces() {
  static Lab made = [] {
    Lab lab;
    lab.skipReason = NetnsLab::SkipReason();
    if (!lab.skipReason.empty()) return lab;
    try {
      lab.lab = std::make_unique<NetnsLab>();
      const SilentAndAnsweringHosts hosts = MakeSilentAndAnsweringHosts(*lab.lab);
      lab.silent = hosts.silent;
      lab.inside = std::make_unique<NetnsScope>(hosts.home);
    } catch (const std::exception& error) {
      lab.skipReason = error.what();
    }
    return lab;
  }();
  return made;
}

QByteArray SilentAndAnsweringListFile(int entries, int silent) {
  return ListFile(entries,
                  [silent](int i) { return QByteArray::fromStdString(FormatIPv4(SilentOrAnswering(i, silent))); });
}

// Every status as the entry's kind says: "NA (Aus)" for the silent ones.
bool StatusesAsExpected(const TForm1& form, int silent) {
  for (int i = 0; i < form.List().Count(); ++i) {
    const QByteArray status = form.List().SubItem(i, kSubItemStatus);
    if ((i < silent) != (status == "NA (Aus)") || (i >= silent && !status.endsWith(" ms (An)"))) return false;
  }
  return true;
}

// What every case has: a working directory with range(0) entries of which
// range(1) are silent, and message boxes answered without a click.
struct Case {
  Case(int entries, int silent)
      : entries(entries), silent(silent), folder(SilentAndAnsweringListFile(entries, silent)) {}

  void Report(benchmark::State& state, double longestGap) const {
    state.counters["longest_gap_ms"] = longestGap;
    state.counters["boxes"] = boxes.Shown().size();
  }

  const int entries;
  const int silent;
  ListFolder folder;
  MessageBoxRecorder boxes;
};

// The application in the namespaces and the case's setting; none, and the
// case skipped, without the namespaces.
std::unique_ptr<Case> SetUpCase(benchmark::State& state) {
  Application("bench_refresh", [] { Namespaces(); });  // first, so Qt's threads start inside
  if (!Namespaces().skipReason.empty()) {
    state.SkipWithError(("needs network namespaces: " + Namespaces().skipReason).c_str());
    return nullptr;
  }
  return std::make_unique<Case>(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

// Turns the event loop until `done`.
template <typename Done>
void TurnUntil(Done done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_StartupToDrawnWindow(benchmark::State& state) {
  const auto setting = SetUpCase(state);
  if (!setting) return;
  double longestGap = 0;
  for (auto _ : state) {
    // From the window's making to its drawn frame; its close afterwards
    // (the list saved, ten thousand entries freed) is not the start.
    const auto start = std::chrono::steady_clock::now();
    TForm1 form;
    GapWatch gaps;
    const FirstPaint painted(form);
    // The program's start: the first refresh, then the window.
    form.ShowAfterFirstRefresh();
    TurnUntil([&painted] { return painted.Seen(); });
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    longestGap = std::max(longestGap, gaps.LongestMs());
    if (form.List().Count() != setting->entries || !StatusesAsExpected(form, setting->silent))
      state.SkipWithError("wrong statuses");
  }
  setting->Report(state, longestGap);
  // The process's peak so far: the cases run from small to large.
  state.counters["peak_MB"] = static_cast<double>(ProcStatusKilobytes("VmHWM")) / 1024;
}
BENCHMARK(BM_StartupToDrawnWindow)
    ->Args({10, 10})
    ->Args({100, 50})
    ->Args({10000, 5000})
    ->Args({30000, 15000})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

void BM_RefreshF5(benchmark::State& state) {
  const auto setting = SetUpCase(state);
  if (!setting) return;
  TForm1 form;
  form.ShowAfterFirstRefresh();
  TurnUntil([&form] { return form.isVisible(); });
  QAction* f5 = form.findChild<QAction*>("Listeaktualisieren2");
  double longestGap = 0;
  for (auto _ : state) {
    GapWatch gaps;
    f5->trigger();
    TurnUntil([&form] { return !form.Refreshing(); });
    longestGap = std::max(longestGap, gaps.LongestMs());
    if (!StatusesAsExpected(form, setting->silent)) state.SkipWithError("wrong statuses");
  }
  setting->Report(state, longestGap);
}
BENCHMARK(BM_RefreshF5)->Args({1000, 500})->Args({10000, 5000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_WatchWoken(benchmark::State& state) {
  const auto setting = SetUpCase(state);
  if (!setting) return;
  NetnsLab& lab = *Namespaces().lab;
  const std::string silentHost = Namespaces().silent;
  double longestGap = 0, upMs = 0, clickMs = 0;
  for (auto _ : state) {
    TForm1 form;
    form.ShowAfterFirstRefresh();  // every entry "NA (Aus)"
    TurnUntil([&form] { return form.isVisible(); });
    ComputerList& list = form.List();
    list.selectionModel()->select(QItemSelection(list.index(0, 0), list.index(list.Count() - 1, 0)),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QElapsedTimer clock;
    std::atomic<qint64> upAt{-1};
    // The computers come up after 2 s, from a thread of its own, so that
    // starting `ip` is not counted as the window's time.
    std::thread comeUp;
    QTimer::singleShot(2000, [&] {
      comeUp = std::thread([&] {
        lab.Run(silentHost, "ip route add local 198.18.0.0/16 dev lo");
        upAt = clock.elapsed();
      });
    });

    // The click's own time is wake_click_ms; the watch's gaps count from
    // its return.
    clock.start();
    form.ButtonWOLClick();
    clickMs = std::max(clickMs, static_cast<double>(clock.nsecsElapsed()) / 1e6);
    GapWatch gaps;
    auto allOn = [&list] {
      for (int i = 0; i < list.Count(); ++i)
        if (!list.SubItem(i, kSubItemStatus).endsWith(" ms (An)")) return false;
      return true;
    };
    // Bounded: the gap timer's ticks wake the loop every 2 ms.
    TurnUntil([&] { return allOn() || clock.elapsed() > 10000; });
    const qint64 doneAt = clock.elapsed();
    longestGap = std::max(longestGap, gaps.LongestMs());
    if (comeUp.joinable()) comeUp.join();
    upMs = std::max(upMs, static_cast<double>(doneAt - upAt));
    lab.Run(silentHost, "ip route del local 198.18.0.0/16 dev lo");
    if (!allOn()) state.SkipWithError("not every woken entry came up");
    form.close();
  }
  setting->Report(state, longestGap);
  state.counters["up_ms"] = upMs;
  state.counters["wake_click_ms"] = clickMs;
}
BENCHMARK(BM_WatchWoken)->Args({100, 100})->Args({1000, 1000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// While alive, the calling thread (and every thread it starts) has no
// CAP_NET_RAW in its effective set: root then opens no raw ICMP socket, and
// with no ping socket allowed here (the namespace's ping_group_range is
// "1 0") the echo probes go through the ping helper, which root starts with
// its capability.
class WithoutRawSockets {
public:
  WithoutRawSockets() {
    syscall(SYS_capget, &header_, saved_);
    __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3];
    std::copy(std::begin(saved_), std::end(saved_), std::begin(lowered));
    lowered[CAP_TO_INDEX(CAP_NET_RAW)].effective &= ~CAP_TO_MASK(CAP_NET_RAW);
    syscall(SYS_capset, &header_, lowered);
  }
  ~WithoutRawSockets() { syscall(SYS_capset, &header_, saved_); }

private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3]{};
};

void BM_CloseDuringRefresh(benchmark::State& state) {
  const auto setting = SetUpCase(state);
  if (!setting) return;
  WithoutRawSockets noRaw;
  int stuckAtClose = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A helper that runs, then stops answering (as a helper stopped by a
    // debugger, or starved, would): the refresh's request for a session
    // waits for it, up to a second.
    try {
      IcmpSocket warmUp(IPPROTO_ICMP);
      if (warmUp.Kind() != IcmpSocketKind::Helper) {
        state.SkipWithError("the probes do not go through the ping helper here");
        break;
      }
    } catch (const std::exception& error) {
      state.SkipWithError((std::string("no ping helper: ") + error.what()).c_str());
      break;
    }
    const pid_t helper = PingHelperPid();
    kill(helper, SIGSTOP);
    auto form = std::make_unique<TForm1>();
    form->ShowAfterFirstRefresh();
    // Let the worker reach the helper.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (form->Refreshing()) ++stuckAtClose;
    state.ResumeTiming();

    form->close();
    form.reset();

    state.PauseTiming();
    // The worker gives the stopped helper up after a second and ends it; the
    // next round starts another.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    kill(helper, SIGCONT);
    state.ResumeTiming();
  }
  // Rounds whose refresh was still waiting when the window closed.
  state.counters["stuck_at_close"] = stuckAtClose;
  state.counters["boxes"] = setting->boxes.Shown().size();
}
BENCHMARK(BM_CloseDuringRefresh)->Args({10, 10})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
