// SPDX-License-Identifier: GPL-3.0-or-later
// Waking computers behind relays, through real OpenSSH, in network
// namespaces this program makes itself (root only; otherwise every case
// reports why it cannot run) with the tests' SshLab:
//
//   home 198.18.K.1/24 ---- relayK 198.18.K.2/24, K = 1, 2, 3
//
// Each relay runs sshd twice: port 22 with `kelvano-cli relay` as the forced
// command of the client's key (what Kelvano uses), port 2222 with nothing
// forced (the bare ssh to compare with). networks.ini names 198.19.K.0/24
// behind relayK, with `status = relay`; the list holds 100 computers there,
// 34, 33 and 33. Every other one answers echo requests (an address of the
// relay's own); the rest are silent (routed to home, which forwards nothing).
//
// The whole process is the client: its own mount namespace with the lab's
// client home (entered before Qt starts) and the home namespace.
//
//   BM_BareSsh                 ssh -p 2222 relay1 true: the time one relay costs
//   BM_BareSshToEachRelay      the same to the three relays at once: here the
//                              relays' sshd share the machine's cores with the
//                              client, so three at once cost more than one
//   BM_SshForcedCommand        ssh relay1 kelvano-cli --version through the forced
//                              command: one relay's connection with kelvano-cli
//                              started there
//   BM_CliWakeBehindRelays     kelvano-cli wake of the 100 (one ssh per relay, all
//                              at once): the goal is at most 1.2 times BM_BareSsh
//   BM_WindowWakeBehindRelays  the wake button on all 100 to the end of the
//                              relays' runs; counter longest_gap_ms, the longest
//                              time the window's event loop went without
//                              processing events (a 2 ms timer), goal 50 ms
//   BM_CliStatusBehindRelays   kelvano-cli status of the 100 (one ssh per relay,
//                              all at once, each relay probing its own): the goal
//                              is at most BM_SshForcedCommand + one probe
//                              timeout (1 s) + 0.3 s
//   BM_WindowRefreshBehindRelays  F5 on the 100 to the refresh's end, the same
//                              goal; counter longest_gap_ms as above
#include "list/model/computer_list.h"
#include "net/base/child_process.h"
#include "support/ssh_lab.h"
#include "window/MessageBoxes.h"
#include "window/Unit1.h"
#include "window_bench_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kRelays = 3;
constexpr int kComputers = 100;

struct Lab {
  std::unique_ptr<SshLab> ssh;
  std::unique_ptr<NetnsScope> inside;
  std::string skipReason;
  std::string list;  // the list file of the 100
};

std::string Address(int computer) {
  const int relay = computer % kRelays + 1;
  return "198.19." + std::to_string(relay) + "." + std::to_string(10 + computer / kRelays);
}

Lab& Relays() {
  static Lab made = [] {
    Lab lab;
    lab.skipReason = SshLab::SkipReason();
    if (!lab.skipReason.empty()) return lab;
    try {
      lab.ssh = std::make_unique<SshLab>();
      SshLab& ssh = *lab.ssh;
      const std::string home = ssh.Lab().AddHost("home");
      std::string networks, config;
      std::vector<std::string> relays;
      for (int k = 1; k <= kRelays; ++k) {
        const std::string relay = ssh.Lab().AddHost("relay" + std::to_string(k));
        relays.push_back(relay);
        const std::string net = "198.18." + std::to_string(k);
        ssh.Lab().Link(home, net + ".1/24", relay, net + ".2/24");
        const std::string name = "relay" + std::to_string(k);
        ssh.StartSshd({relay, net + ".2", {name}, std::string("restrict,command=\"") + KELVANO_CLI_PROGRAM + " relay\""});
        ssh.StartSshd({relay, net + ".2", {name}, "", false, true, 2222});
        config += "Host " + name + "\n  HostName " + net + ".2\n";
        networks += "[Relay " + std::to_string(k) + "]\nnetwork = 198.19." + std::to_string(k) + ".0/24\nrelay = " +
                    name + "\nstatus = relay\n";
        ssh.Lab().Run(relay, "ip route add 198.19." + std::to_string(k) + ".0/24 via " + net + ".1");
      }
      for (int i = 0; i < kComputers; i += 2)
        ssh.Lab().Run(relays[static_cast<std::size_t>(i % kRelays)], "ip addr add " + Address(i) + "/32 dev lo");
      ssh.AddClientConfig(config);
      ssh.WriteNetworks(networks);
      lab.list = ssh.Folder() + "/MAC.ini";
      QFile file(QString::fromStdString(lab.list));
      file.open(QIODevice::WriteOnly);
      file.write(ListFile(kComputers, [](int i) { return QByteArray::fromStdString(Address(i)); }));
      file.close();
      qputenv("HOME", QByteArray::fromStdString(ssh.ClientHome()));
      qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(ssh.ClientHome() + "/.config"));
      ssh.BecomeClient();
      lab.inside = std::make_unique<NetnsScope>(home);
    } catch (const std::exception& error) {
      lab.skipReason = error.what();
    }
    return lab;
  }();
  return made;
}

#define KELVANO_NEEDS_RELAYS(state)                  \
  Lab& lab = Relays();                               \
  if (!lab.skipReason.empty()) {                     \
    state.SkipWithError(lab.skipReason.c_str());     \
    return;                                          \
  }

void BM_BareSsh(benchmark::State& state) {
  KELVANO_NEEDS_RELAYS(state);
  for (auto _ : state) {
    const ChildResult result =
        RunChildProgram({{"ssh", "-o", "BatchMode=yes", "-p", "2222", "--", "relay1", "true"}, {}});
    if (!result.Succeeded()) state.SkipWithError(("ssh failed: " + result.errors).c_str());
  }
}
BENCHMARK(BM_BareSsh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_BareSshToEachRelay(benchmark::State& state) {
  KELVANO_NEEDS_RELAYS(state);
  std::vector<ChildProgram> programs;
  for (int k = 1; k <= kRelays; ++k)
    programs.push_back({{"ssh", "-o", "BatchMode=yes", "-p", "2222", "--", "relay" + std::to_string(k), "true"}, {}});
  for (auto _ : state) {
    for (const ChildResult& result : RunChildPrograms(programs))
      if (!result.Succeeded()) state.SkipWithError(("ssh failed: " + result.errors).c_str());
  }
}
BENCHMARK(BM_BareSshToEachRelay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_SshForcedCommand(benchmark::State& state) {
  KELVANO_NEEDS_RELAYS(state);
  for (auto _ : state) {
    const ChildResult result =
        RunChildProgram({{"ssh", "-o", "BatchMode=yes", "--", "relay1", "kelvano-cli", "--version"}, {}});
    if (!result.Succeeded()) state.SkipWithError(("ssh failed: " + result.errors).c_str());
  }
}
BENCHMARK(BM_SshForcedCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_CliWakeBehindRelays(benchmark::State& state) {
  KELVANO_NEEDS_RELAYS(state);
  std::vector<std::string> arguments = {KELVANO_CLI_PROGRAM, "wake", "--file", lab.list};
  for (int i = 0; i < kComputers; ++i) arguments.push_back(Address(i));
  for (auto _ : state) {
    const ChildResult result = RunChildProgram({arguments, {}});
    if (!result.Succeeded()) state.SkipWithError(("kelvano-cli wake failed: " + result.errors).c_str());
  }
}
BENCHMARK(BM_CliWakeBehindRelays)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Runs `start`, then turns the event loop until `done` (at most 60 s);
// returns the loop's longest gap meanwhile.
double TurnWatched(const std::function<void()>& start, const std::function<bool()>& done) {
  GapWatch gaps;  // its ticks wake the loop, so `done` is asked every 2 ms
  QDeadlineTimer limit(60000);
  start();
  while (!done() && !limit.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return gaps.LongestMs();
}

void BM_WindowWakeBehindRelays(benchmark::State& state) {
  KELVANO_NEEDS_RELAYS(state);
  Application("bench_relay_wake");
  double longestGap = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ListFolder folder(ListFile(kComputers, [](int i) { return QByteArray::fromStdString(Address(i)); }));
    MessageBoxRecorder boxes;
    auto form = std::make_unique<TForm1>();
    for (int row = 0; row < kComputers; ++row) {
      form->List().SetSubItem(row, 2, "NA (Aus)");
      form->List().selectionModel()->select(form->List().index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    state.ResumeTiming();

    const double gap = TurnWatched([&] { form->findChild<QPushButton*>("ButtonWOL")->click(); },
                                   [&] { return form->Remote().Running() == 0; });

    state.PauseTiming();
    if (form->Remote().Running() != 0) state.SkipWithError("the relays did not end within 60 s");
    if (!boxes.Shown().isEmpty()) state.SkipWithError(boxes.Shown().front().text.toStdString().c_str());
    longestGap = std::max(longestGap, gap);
    form->Prober().Stop();
    form.reset();
    state.ResumeTiming();
  }
  state.counters["longest_gap_ms"] = longestGap;
}
BENCHMARK(BM_WindowWakeBehindRelays)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_CliStatusBehindRelays(benchmark::State& state) {
  KELVANO_NEEDS_RELAYS(state);
  for (auto _ : state) {
    // Exit status 1: the silent half did not answer.
    const ChildResult result = RunChildProgram({{KELVANO_CLI_PROGRAM, "status", "--file", lab.list}, {}});
    if (result.exitStatus != 1 || !result.errors.empty())
      state.SkipWithError(("kelvano-cli status failed: " + result.errors).c_str());
  }
}
BENCHMARK(BM_CliStatusBehindRelays)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_WindowRefreshBehindRelays(benchmark::State& state) {
  KELVANO_NEEDS_RELAYS(state);
  Application("bench_relay_wake");
  double longestGap = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ListFolder folder(ListFile(kComputers, [](int i) { return QByteArray::fromStdString(Address(i)); }));
    MessageBoxRecorder boxes;
    auto form = std::make_unique<TForm1>();
    state.ResumeTiming();

    const double gap = TurnWatched([&] { form->FormShow(); }, [&] { return !form->Refreshing(); });

    state.PauseTiming();
    if (form->Refreshing()) state.SkipWithError("the refresh did not end within 60 s");
    if (!boxes.Shown().isEmpty()) state.SkipWithError(boxes.Shown().front().text.toStdString().c_str());
    int on = 0;
    for (int row = 0; row < kComputers; ++row) on += form->List().SubItem(row, 2).endsWith(" ms (An)") ? 1 : 0;
    if (on != kComputers / 2) state.SkipWithError(("not half of them answered: " + std::to_string(on)).c_str());
    longestGap = std::max(longestGap, gap);
    form->Prober().Stop();
    form.reset();
    state.ResumeTiming();
  }
  state.counters["longest_gap_ms"] = longestGap;
}
BENCHMARK(BM_WindowRefreshBehindRelays)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
