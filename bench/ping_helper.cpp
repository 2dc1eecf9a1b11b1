// SPDX-License-Identifier: GPL-3.0-or-later
// Echo requests through kelvano-ping-helper, as an ordinary user (uid 65534)
// gets them, in network namespaces this program makes itself (root only;
// otherwise every case reports why it cannot run): home, silent and
// answering (silent_and_answering_hosts.h).
//
// In "home" no ICMP socket of a user's own is allowed (ping_group_range
// "1 0"), so every request goes through a copy of the helper that carries
// cap_net_raw+ep. Each iteration runs in a child process that takes the
// user's identity and starts its own helper, so every iteration meets a
// helper with a full bucket.
//   BM_SweepThroughHelper/N/S/R  the echo sweep of F5 (the window's refresh
//                                and kelvano-cli status): N entries of which
//                                S are silent, timed for the R-th sweep in a
//                                row (R = 2: F5 pressed again at once)
//   BM_FloodThroughHelper/N      code in the program sending N echo requests
//                                to an answering host as fast as the helper
//                                takes them; counter requests_per_second
// Goals: a sweep of 1,000 entries within 2.5 s, also the second in a row;
// a flood at about 1,000 requests a second after the first 1,000.
#include "net/base/errors.h"
#include "net/probe/echo_sweep.h"
#include "net/icmp/icmp_clock.h"
#include "net/icmp/icmp_echo_request.h"
#include "net/icmp/icmp_socket.h"
#include "net/icmp/ping_helper_client.h"
#include "silent_and_answering_hosts.h"
#include "support/netns_lab.h"
#include "support/ping_helper_copy.h"

#include <grp.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr uid_t kOrdinaryUser = 65534;

struct Lab {
  std::unique_ptr<NetnsLab> lab;
  std::unique_ptr<NetnsScope> inside;
  std::unique_ptr<PingHelperCopy> helper;
  std::string skipReason;
};

Lab& Namespaces() {
  static Lab made = [] {
    Lab lab;
    lab.skipReason = NetnsLab::SkipReason();
    if (!lab.skipReason.empty()) return lab;
    try {
      lab.helper = std::make_unique<PingHelperCopy>();
      if (!lab.helper->SkipReason().empty()) {
        lab.skipReason = lab.helper->SkipReason();
        return lab;
      }
      lab.lab = std::make_unique<NetnsLab>();
      const std::string home = MakeSilentAndAnsweringHosts(*lab.lab).home;
      lab.lab->Run(home, "sysctl -qw net.ipv4.ping_group_range='1 0'");
      lab.inside = std::make_unique<NetnsScope>(home);
    } catch (const std::exception& error) {
      lab.skipReason = error.what();
    }
    return lab;
  }();
  return made;
}

std::vector<IPv4Bytes> Targets(int entries, int silent) {
  std::vector<IPv4Bytes> targets;
  for (int i = 0; i < entries; ++i) targets.push_back(SilentOrAnswering(i, silent));
  return targets;
}

// What a child measured: seconds, and a count whose meaning the case gives.
struct Measured {
  double seconds = -1;
  double count = 0;
};

// Runs `work` in a child process with the ordinary user's identity, inside
// "home" (where this thread is); its result, or seconds < 0 when it failed.
template <class Work>
Measured InChild(Work work) {
  int pipe[2];
  if (::pipe(pipe) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe[0]);
    Measured measured;
    // Giving up root's identity clears its capabilities too.
    if (setgroups(0, nullptr) == 0 && setresgid(kOrdinaryUser, kOrdinaryUser, kOrdinaryUser) == 0 &&
        setresuid(kOrdinaryUser, kOrdinaryUser, kOrdinaryUser) == 0) {
      UsePingHelperAt(Namespaces().helper->Path());
      try {
        measured = work();
      } catch (const KelvanoError&) {
        measured = {};
      }
    }
    (void)!write(pipe[1], &measured, sizeof measured);
    _exit(0);
  }
  close(pipe[1]);
  Measured measured;
  if (read(pipe[0], &measured, sizeof measured) != sizeof measured) measured = {};
  close(pipe[0]);
  waitpid(child, nullptr, 0);
  return measured;
}

bool Ready(benchmark::State& state) {
  if (Namespaces().skipReason.empty()) return true;
  state.SkipWithError(("needs network namespaces and setcap: " + Namespaces().skipReason).c_str());
  return false;
}

void BM_SweepThroughHelper(benchmark::State& state) {
  if (!Ready(state)) return;
  const int entries = static_cast<int>(state.range(0));
  const int silent = static_cast<int>(state.range(1));
  const int sweeps = static_cast<int>(state.range(2));
  const std::vector<IPv4Bytes> targets = Targets(entries, silent);
  double answered = 0;
  for (auto _ : state) {
    const Measured measured = InChild([&] {
      EchoSweep sweep;
      if (sweep.Kind() != IcmpSocketKind::Helper) return Measured{};
      Measured last;
      for (int i = 0; i < sweeps; ++i) {
        const auto start = Clock::now();
        const auto results = sweep.Run(targets);
        last.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        last.count = 0;
        for (const SweepResult& result : results) last.count += result.outcome == roEcho ? 1 : 0;
      }
      return last;
    });
    if (measured.seconds < 0) {
      state.SkipWithError("the sweep through the helper failed");
      return;
    }
    state.SetIterationTime(measured.seconds);
    answered = measured.count;
  }
  state.counters["answered"] = answered;
  if (answered != entries - silent) state.SkipWithError("wrong number of answers");
}
BENCHMARK(BM_SweepThroughHelper)
    ->Args({1000, 500, 1})
    ->Args({1000, 500, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

void BM_FloodThroughHelper(benchmark::State& state) {
  if (!Ready(state)) return;
  const int requests = static_cast<int>(state.range(0));
  double perSecond = 0;
  for (auto _ : state) {
    const Measured measured = InChild([&] {
      IcmpSocket socket(IPPROTO_ICMP);
      if (socket.Kind() != IcmpSocketKind::Helper) return Measured{};
      const std::uint16_t identifier = socket.AnswerIdentifier(0);
      const IPv4Bytes host{198, 19, 0, 1};
      const auto start = Clock::now();
      Measured measured{0, 0};
      for (int i = 0; i < requests; ++i) {
        socket.SendTo(BuildEchoRequest({identifier, static_cast<std::uint16_t>(i), MillisecondClock()}, {}), host, 0);
        ++measured.count;
      }
      measured.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      return measured;
    });
    if (measured.seconds < 0) {
      state.SkipWithError("the flood through the helper failed");
      return;
    }
    state.SetIterationTime(measured.seconds);
    perSecond = measured.count / measured.seconds;
  }
  state.counters["requests_per_second"] = perSecond;
}
BENCHMARK(BM_FloodThroughHelper)->Arg(5000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
