// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The echo exchange, written once: a round of echo requests over one ICMP
// socket. The single echo probe is a round of one request (echo_probe.h),
// the sweep a round of many (echo_sweep.h); both build, send, wait, read,
// decode and match here.
//
// Requests leave one after another, `interval` apart, the first at once,
// each with its own sequence number (`firstSequence`, then counting up,
// 65535 wrapping to 0). Between sends and after the last, whatever arrives
// is read and matched (MatchRoundAnswer): our identifier, that request's
// sequence number and that request's address. A request is settled by its
// answer, or is left unanswered once `timeoutMs`, counted from its own
// send, has passed; what has arrived by then is read first, so even a
// timeout of 0 takes an answer that is already waiting.
//
// How the round meets trouble is its RoundErrors:
//
//                                  Throw (the probe)   FailTarget (window)   PassOver (kelvano-cli)
//   a send fails                   throws              settles roError       settles roError
//   a read fails, or is too short  throws              passed over           passed over
//   a redirect, source quench or   throws              settles roError       passed over
//   parameter problem quoting
//   the request

#include "net/base/errors.h"
#include "net/icmp/icmp_message.h"
#include "net/icmp/icmp_reply_status.h"
#include "net/names/host_to_address.h"

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class IcmpSocket;

struct SweepResult {
  TReplyOutcome outcome = roTimedOut;  // roError when the request could not leave
  double roundTripMs = 0;              // until the answer; 0 without one
  IPv4Bytes from{};                    // the host, or the router that answered for it
  std::uint8_t ttl = 0;
  ErrorCode error;                     // roError: why the send failed, or Fault::NonEchoAnswer
  // The round trip as the echo probe measures it: the later minus the
  // earlier of two readings of its millisecond clock (MillisecondClock),
  // taken just before the request left and when the answer was read.
  std::uint32_t clockRoundTripMs = 0;
  // The message that settled the request, as it was received.
  std::optional<IcmpMessage> answer = std::nullopt;
};

enum class RoundErrors { PassOver, FailTarget, Throw };

// Other work waited for in the same poll as a round's ICMP socket: the TCP
// connects of the same probe (tcp_connects.h), so that every check of a run
// leaves and is answered side by side on one thread. The round goes on until
// its companion is done too.
class RoundCompanion {
public:
  using Clock = std::chrono::steady_clock;
  virtual ~RoundCompanion() = default;

  // Does what is due at `now` and appends the descriptors to wait on to
  // `fds` (which comes empty); returns when it must be called again at the
  // latest (time_point::max() when only its descriptors matter).
  virtual Clock::time_point Prepare(Clock::time_point now, std::vector<pollfd>& fds) = 0;
  // After the wait: the descriptors Prepare gave, each with what happened.
  virtual void Handle(std::span<const pollfd> fds) = 0;
  // Nothing left to start or to wait for.
  virtual bool Done() const = 0;
};

// Which request of a round a received message answers: the round's first
// sequence number and its targets in order. Nothing when the message is no
// answer to any of them.
struct SweepAnswer {
  std::size_t index = 0;
  TReplyOutcome outcome = roEcho;
};
// An error message of another type (a redirect, source quench or parameter
// problem) quoting one of the requests is that request's answer with the
// outcome roError under FailTarget, no answer under PassOver, and throws
// under Throw (as ProbeOutcome does for the single probe).
std::optional<SweepAnswer> MatchRoundAnswer(const IcmpMessage& message, std::uint16_t answerIdentifier,
                                            std::uint16_t firstSequence, std::span<const IPv4Bytes> targets,
                                            RoundErrors errors);

struct EchoRoundSettings {
  std::uint16_t identifier = 0;  // written into every request
  std::uint16_t firstSequence = 0;
  std::string payload;           // of every request (icmp_echo_request.h)
  std::uint16_t port = 0;        // put in the destination address; ICMP has no ports
  int timeoutMs = 0;             // per request, counted from its own send
  std::chrono::microseconds interval{0};
  // Given to the socket as its time-to-live before every send, wait and
  // read, as the single probe always has; nothing leaves the socket as it is.
  std::optional<int> ttlEachStep;
  RoundErrors errors = RoundErrors::PassOver;
  // Called once for each request with its index and result as soon as it
  // is settled, from the thread that runs the round: at its answer, or
  // with the time-out result once its time is up (so a long list's silent
  // hosts are known while the round still waits for later ones).
  std::function<void(std::size_t, const SweepResult&)> onResult;
  // Asked between waits, at least every few milliseconds while set; true
  // ends the round at once (requests not yet settled keep the time-out
  // result and are not reported).
  std::function<bool()> stopRequested;
  // Served in the round's waits until it is done; may be null.
  RoundCompanion* companion = nullptr;
};

class EchoRound {
public:
  // `results` (one per target, time-out results to begin with) and
  // `buffer` (for received datagrams; longer ones are cut to it) belong to
  // the caller and must outlive the round.
  EchoRound(IcmpSocket& socket, std::span<const IPv4Bytes> targets, std::span<SweepResult> results,
            std::span<std::uint8_t> buffer, const EchoRoundSettings& settings);

  // Sends every request and waits for the answers. Throws only with
  // RoundErrors::Throw: KelvanoError / SocketError, as the socket or the
  // decoders raise them, or kMsgNonEchoType.
  void Run();

  // Whether stopRequested ended the round.
  bool Stopped() const { return stopped_; }

private:
  using Clock = std::chrono::steady_clock;

  void Send(std::size_t index);
  bool WaitReadable(int timeoutMs, std::span<pollfd> alongside = {});
  bool CompanionDone() const { return !settings_.companion || settings_.companion->Done(); }
  // Reads and takes what has arrived; `readable`: a wait has just said so.
  void Drain(bool readable);
  void Take(const IcmpMessage& message);
  void Settle(std::size_t index, SweepResult result);
  // Lets go of the requests whose time is up at `now`.
  void CloseExpired(Clock::time_point now);
  void GiveTtl();

  Clock::time_point SendTime(std::size_t index) const;
  Clock::time_point Deadline(std::size_t index) const { return sentAt_[index] + timeout_; }
  std::uint16_t Sequence(std::size_t index) const;

  IcmpSocket& socket_;
  std::span<const IPv4Bytes> targets_;
  std::span<SweepResult> results_;
  std::span<std::uint8_t> buffer_;
  const EchoRoundSettings& settings_;
  std::chrono::milliseconds timeout_;
  Clock::time_point start_;
  std::uint16_t answerIdentifier_ = 0;
  std::vector<Clock::time_point> sentAt_;
  std::vector<std::uint32_t> sentClock_;  // MillisecondClock() at each send
  std::vector<bool> settled_;
  std::vector<pollfd> companionFds_;
  std::size_t nextToSend_ = 0;
  // Requests before this one are settled or closed: later answers to them
  // count no more. Deadlines come in the order of the sends.
  std::size_t firstOpen_ = 0;
  std::size_t pending_ = 0;  // sent (or tried), neither settled nor closed
  bool stopped_ = false;
};
