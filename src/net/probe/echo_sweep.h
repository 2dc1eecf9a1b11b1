// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Many echo probes at once. Every request leaves from one ICMP socket (the
// echo probe's IcmpSocket: raw where allowed, the unprivileged datagram
// socket or the ping helper otherwise), one after another a short interval
// apart, and all answers are collected together, so a sweep over a hundred
// hosts takes about one timeout instead of a hundred.
//
// The exchange is the echo probe's own (echo_round.h), so an answer counts
// for a target exactly as it would for the probe: our identifier, that
// target's sequence number and that target's address. Error messages other
// than unreachable and time exceeded, which would end a single probe with
// an error, are passed over: one odd router must not spoil a sweep of a
// whole network. (A caller that wants them to fail their target, as the
// single probe fails, says so in SweepOptions.)

#include "net/base/program_defaults.h"
#include "net/probe/echo_round.h"
#include "net/icmp/icmp_socket.h"
#include "net/names/host_to_address.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct SweepOptions {
  int timeoutMs = kEchoTimeoutMs;            // per request, counted from its own send
  std::chrono::microseconds interval{1000};  // between two requests
  // A redirect, source quench or parameter problem quoting a target's
  // request settles that target with roError and kMsgNonEchoType, as it
  // makes a single probe fail; otherwise it is passed over.
  bool otherErrorsFail = false;
  // Called with each target's index and result as soon as it is known, from
  // the thread that runs the sweep; unsettled targets are not reported.
  std::function<void(std::size_t, const SweepResult&)> onResult;
  // Asked between waits, at least every few milliseconds while set; true
  // ends the sweep at once (targets not yet settled keep the time-out
  // result and are not reported).
  std::function<bool()> stopRequested;
  // Served in the sweep's waits until it is done (echo_round.h); may be null.
  RoundCompanion* companion = nullptr;
};

class EchoSweep {
public:
  // Throws KelvanoError "Cannot allocate socket." when no ICMP socket can
  // be had.
  EchoSweep();
  ~EchoSweep();
  EchoSweep(const EchoSweep&) = delete;
  EchoSweep& operator=(const EchoSweep&) = delete;

  IcmpSocketKind Kind() const;

  // One result per target, in the targets' order. A target may occur more
  // than once; each occurrence is probed on its own. Sequence numbers are
  // handed out for the whole process, so a later sweep (on this object or
  // another one) goes on with fresh ones and a late answer to an earlier
  // sweep is never taken for a new one.
  std::vector<SweepResult> Run(const std::vector<IPv4Bytes>& targets, const SweepOptions& options = {});

private:
  static constexpr std::size_t kReceiveBufferSize = 2048;  // an error quotes at most 576 bytes

  std::unique_ptr<IcmpSocket> socket_;
  std::uint16_t identifier_ = 0;
  std::array<std::uint8_t, kReceiveBufferSize> buffer_{};
};
