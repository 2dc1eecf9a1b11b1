#pragma once
// Many echo probes at once. Every request leaves from one ICMP socket, one
// after another a short interval apart, and all answers are collected
// together, so a sweep over a hundred hosts takes about one timeout instead
// of a hundred. Answers are matched by identifier, sequence number and
// sender (see sweep_icmp.h); each target has its own sequence number.

#include "echo_probe.h"
#include "host_to_address.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct SweepOptions {
  int timeoutMs = 1000;                          // per request, from its own send
  std::chrono::microseconds interval{1000};      // between two requests
};

struct SweepResult {
  TReplyOutcome outcome = roTimedOut;  // roError when the request could not leave
  double roundTripMs = 0;              // until the answer; 0 without one
  IPv4Bytes from{};                    // the host, or the router that answered for it
  std::uint8_t ttl = 0;
  std::string error;                   // roError: the message of the failed send
};

enum class IcmpSocketKind { Raw, Datagram };

class EchoSweep {
public:
  // A raw ICMP socket where the process may open one, Linux's unprivileged
  // ICMP datagram socket otherwise. Throws KelvanoError "Cannot allocate
  // socket." when neither can be had.
  EchoSweep();
  ~EchoSweep();
  EchoSweep(const EchoSweep&) = delete;
  EchoSweep& operator=(const EchoSweep&) = delete;

  IcmpSocketKind Kind() const { return kind_; }

  // One result per target, in the targets' order. A target may occur more
  // than once; each occurrence is probed on its own. Later sweeps on the
  // same object use fresh sequence numbers, so a late answer to an earlier
  // sweep is never taken for a new one.
  std::vector<SweepResult> Run(const std::vector<IPv4Bytes>& targets, const SweepOptions& options = {});

private:
  class Round;
  void RunRound(const IPv4Bytes* targets, std::size_t count, SweepResult* results, const SweepOptions& options);
  std::uint16_t Identifier();

  int fd_ = -1;
  IcmpSocketKind kind_ = IcmpSocketKind::Raw;
  std::uint16_t identifier_ = 0;
  bool identifierKnown_ = false;
  std::uint16_t nextSequence_ = 0;
};
