// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of an echo probe: the pure request building and answer matching, and
// a whole probe of 127.0.0.1 (lookup, socket, send, wait, close). Compare
// the last with `ping -c 10 127.0.0.1`.

#include "net/base/errors.h"
#include "net/probe/echo_probe.h"
#include "net/icmp/icmp_answer.h"
#include "net/icmp/icmp_echo_request.h"
#include "net/icmp/icmp_message.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The first two benchmarks share the identifier 0x1234 and handle packets in memory; the second
// makes its reply out of the request that the builder returns. The last drives a real EchoProbe
// and reports a thrown error or a missing reply as a skipped run.
void BM_BuildEchoRequest(benchmark::State& state) {
  std::uint16_t sequence = 0;
  for (auto _ : state) benchmark::DoNotOptimize(BuildEchoRequest({0x1234, ++sequence, 42}, ""));
}
BENCHMARK(BM_BuildEchoRequest);

void BM_DecodeAndMatchReply(benchmark::State& state) {
  const EchoRequest request = BuildEchoRequest({0x1234, 3489, 42}, "");
  std::vector<std::uint8_t> datagram = {0x45, 0, 0, 72, 0, 0, 0, 0, 64, 1, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1};
  datagram.insert(datagram.end(), request.begin(), request.end());
  // The request follows the 20 header bytes, so index 20 is its first byte, the ICMP type.
  datagram[20] = 0;  // echo reply
  // Identifier and sequence must equal those of the request above, or the loop would time a
  // mismatch.
  const IcmpEchoKey ours{0x1234, 3489, {127, 0, 0, 1}};
  for (auto _ : state) {
    const IcmpMessage message = DecodeIpDatagram(datagram);
    benchmark::DoNotOptimize(AnswerOutcome(message, ours));
  }
}
BENCHMARK(BM_DecodeAndMatchReply);

void BM_ProbeLoopback(benchmark::State& state) {
  EchoProbe probe;
  probe.Host = "127.0.0.1";
  probe.ReceiveTimeout = 1000;
  std::uint64_t roundTripMs = 0;
  try {
    for (auto _ : state) {
      probe.Probe();
      roundTripMs += probe.ReplyStatus().RoundTripMs;
      if (probe.ReplyStatus().Outcome != roEcho) state.SkipWithError("127.0.0.1 did not answer");
    }
  } catch (const KelvanoError& error) {
    state.SkipWithError(error.what());
    return;
  }
  state.counters["RoundTripMs"] = benchmark::Counter(static_cast<double>(roundTripMs), benchmark::Counter::kAvgIterations);
}
// Real time, since waiting for the reply uses no CPU time.
BENCHMARK(BM_ProbeLoopback)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
