// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's prober (its IdIcmpClient): all hosts of a refresh probed at
// once through the probe pipeline that kelvano-cli uses too
// (probe_pipeline.h), on a worker thread, so the UI thread only ever waits
// in its event loop.
//
//   1. Every distinct host text is looked up at once, through LookupIPv4 as
//      a single probe takes it. A host that cannot be resolved fails its
//      entries as soon as that is known.
//   2. Then every distinct address gets one echo request (EchoSweep), all
//      from one ICMP socket, 1 ms apart but all sent within kSendSpreadMs,
//      so a refresh lasts about one lookup time plus one ReceiveTimeout
//      however long the list is. Entries with the same host, or hosts with
//      the same address, share one request and its result.
//
// Results travel to the thread that started the run through its event
// queue. The worker is detached: ending a run (or the prober, or the
// window) tells it to stop and never waits for it, so a close is not held
// up by a name server or a ping helper that does not answer. It shares
// with the run only a small block of its own, and posts results only while
// the run is alive.
//
// An answer counts exactly as for the single probe: our identifier, the
// request's sequence number, the probed address. A redirect, source quench
// or parameter problem quoting the request fails its entries, as it fails a
// single probe; so does having no ICMP socket at all.
//
// Round trip: the echo probe's rule, the later minus the earlier reading of
// its millisecond clock (each reading a whole number of milliseconds,
// truncated), taken for each request on its own: just before it leaves and
// when its answer is read. The lookup is not counted: lookups run side by
// side for all hosts, and one host must not be charged for another's.

#include "list/refresh/status_refresh.h"

#include <chrono>
#include <cstdint>
#include <memory>

class SweepProber : public StatusProber {
public:
  // Requests leave 1 ms apart (as kelvano-cli sends them), closer together
  // for lists so long that this would take longer than kSendSpreadMs.
  static constexpr std::chrono::microseconds kLongestSendInterval{1000};
  static constexpr std::chrono::milliseconds kSendSpreadMs{250};

  SweepProber();
  ~SweepProber() override;  // ends a run still going, without waiting for its worker
  SweepProber(const SweepProber&) = delete;
  SweepProber& operator=(const SweepProber&) = delete;

  // Longest wait for each request's answer, counted from its own send.
  std::int32_t ReceiveTimeout = 5000;

  // Starting a run ends the one before, which then reports nothing more.
  std::unique_ptr<ProbeRun> Start(const QList<QByteArray>& hosts) override;

  // The interval between two requests of a sweep over `targets` addresses.
  static std::chrono::microseconds SendInterval(std::size_t targets);

private:
  struct Shared;
  class Run;
  static void Work(const std::shared_ptr<Shared>& shared, std::vector<std::string> hosts, int timeoutMs) noexcept;
  static void Stop(Shared& shared);

  std::weak_ptr<Shared> current_;
};
