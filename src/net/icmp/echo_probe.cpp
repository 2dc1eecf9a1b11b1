#include "echo_probe.h"

#include "errors.h"
#include "host_to_address.h"
#include "icmp_answer.h"
#include "icmp_clock.h"
#include "icmp_echo_request.h"
#include "icmp_socket.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

EchoProbe::EchoProbe() = default;
EchoProbe::~EchoProbe() = default;  // an open socket is shut down and closed with it

void EchoProbe::Probe(const std::string& payload, std::uint16_t sequence) {
  if (sequence != 0) sequence_ = sequence;
  const std::uint16_t identifier = EchoIdentifierForProcess(getpid());
  const EchoRequest request = BuildEchoRequest({identifier, sequence_, MillisecondClock()}, payload);
  // The round trip counts everything from here: lookup, socket, send, wait.
  const std::uint32_t start = MillisecondClock();

  const IPv4Bytes destination = LookupIPv4(Host);  // before any socket exists
  if (!socket_) socket_ = std::make_unique<IcmpSocket>(Protocol);
  // The time-to-live is given again before every step that takes the socket
  // (this send, each wait and receive, the close), as this probe always has:
  // a socket that refuses it fails the probe at that step.
  socket_->SetTtl(kEchoRequestTtl);
  socket_->SendTo(request, destination, static_cast<std::uint16_t>(Port));

  replyStatus_ = WaitForAnswer({socket_->AnswerIdentifier(identifier), sequence_, destination});
  const std::uint32_t roundTrip = ElapsedMs(start, MillisecondClock());

  socket_->SetTtl(kEchoRequestTtl);
  socket_.reset();
  replyStatus_.RoundTripMs = roundTrip;
  if (OnReply) OnReply(*this, replyStatus_);
  ++sequence_;  // 65535 wraps to 0
}

TReplyStatus EchoProbe::WaitForAnswer(const IcmpEchoKey& ours) {
  receiveBuffer_.fill(0);
  const std::uint32_t waitStart = MillisecondClock();
  std::int64_t remaining = ReceiveTimeout;
  for (;;) {
    socket_->SetTtl(kEchoRequestTtl);
    if (!socket_->WaitReadable(static_cast<int>(std::min<std::int64_t>(remaining, INT_MAX))))
      return TimedOutStatus(sequence_);
    socket_->SetTtl(kEchoRequestTtl);
    if (const auto message = socket_->Receive(receiveBuffer_)) {
      if (const auto outcome = ProbeOutcome(*message, ours)) return AnswerStatus(*message, *outcome);
    }
    // Someone else's message: wait on, but never past the deadline set at
    // the start, however many such messages come.
    remaining = std::int64_t{ReceiveTimeout} - ElapsedMs(waitStart, MillisecondClock());
    if (remaining <= 0) return TimedOutStatus(sequence_);
  }
}
