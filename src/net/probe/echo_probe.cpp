// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/probe/echo_probe.h"

#include "net/probe/echo_round.h"
#include "net/icmp/icmp_answer.h"
#include "net/icmp/icmp_clock.h"
#include "net/icmp/icmp_echo_request.h"
#include "net/icmp/icmp_socket.h"
#include "net/names/host_to_address.h"

#include <unistd.h>

EchoProbe::EchoProbe() = default;
EchoProbe::~EchoProbe() = default;  // an open socket is shut down and closed with it

void EchoProbe::Probe(const std::string& payload, std::uint16_t sequence) {
  if (sequence != 0) sequence_ = sequence;
  // The round trip counts everything from here: lookup, socket, send, wait.
  const std::uint32_t start = MillisecondClock();

  const IPv4Bytes destination = LookupIPv4(Host);  // before any socket exists
  if (!socket_) socket_ = std::make_unique<IcmpSocket>(Protocol);

  EchoRoundSettings settings;
  settings.identifier = EchoIdentifierForProcess(getpid());
  settings.firstSequence = sequence_;
  settings.payload = payload;
  settings.port = static_cast<std::uint16_t>(Port);
  settings.timeoutMs = ReceiveTimeout;
  // The time-to-live is given again before every step that takes the socket
  // (the send, each wait and read, the close), as this probe always has: a
  // socket that refuses it fails the probe at that step.
  settings.ttlEachStep = kEchoRequestTtl;
  settings.errors = RoundErrors::Throw;
  SweepResult result;
  EchoRound(*socket_, std::span(&destination, 1), std::span(&result, 1), receiveBuffer_, settings).Run();

  replyStatus_ = result.answer ? AnswerStatus(*result.answer, result.outcome) : TimedOutStatus(sequence_);
  const std::uint32_t roundTrip = ElapsedMs(start, MillisecondClock());

  socket_->SetTtl(kEchoRequestTtl);
  socket_.reset();
  replyStatus_.RoundTripMs = roundTrip;
  if (OnReply) OnReply(*this, replyStatus_);
  ++sequence_;  // 65535 wraps to 0
}
