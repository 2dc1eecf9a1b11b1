// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/probe/echo_round.h"

#include "net/base/errors.h"
#include "net/icmp/icmp_answer.h"
#include "net/icmp/icmp_clock.h"
#include "net/icmp/icmp_echo_request.h"
#include "net/icmp/icmp_socket.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxReadsPerDrain = 4096;  // a bound, should the socket never run dry
constexpr int kStopCheckMs = 10;         // longest wait between two stop checks

}  // namespace

std::optional<SweepAnswer> MatchRoundAnswer(const IcmpMessage& message, std::uint16_t answerIdentifier,
                                            std::uint16_t firstSequence, std::span<const IPv4Bytes> targets,
                                            RoundErrors errors) {
  if (!message.Echo) return std::nullopt;
  const std::size_t index = static_cast<std::uint16_t>(message.Echo->Sequence - firstSequence);
  if (index >= targets.size()) return std::nullopt;
  const IcmpEchoKey ours{answerIdentifier, message.Echo->Sequence, targets[index]};
  if (errors == RoundErrors::Throw) {
    const auto outcome = ProbeOutcome(message, ours);  // throws for a redirect and the like
    if (!outcome) return std::nullopt;
    return SweepAnswer{index, *outcome};
  }
  const AnswerMatch match = AnswerOutcome(message, ours);
  // A redirect or the like about our request fails it only when asked to;
  // otherwise it is no answer either.
  if (match.kind == AnswerMatch::Kind::ErrorAboutOurs && errors == RoundErrors::FailTarget)
    return SweepAnswer{index, roError};
  if (!match.IsAnswer()) return std::nullopt;
  return SweepAnswer{index, match.outcome};
}

EchoRound::EchoRound(IcmpSocket& socket, std::span<const IPv4Bytes> targets, std::span<SweepResult> results,
                     std::span<std::uint8_t> buffer, const EchoRoundSettings& settings)
    : socket_(socket), targets_(targets), results_(results), buffer_(buffer), settings_(settings),
      timeout_(std::max(0, settings.timeoutMs)), sentAt_(targets.size()), sentClock_(targets.size()),
      settled_(targets.size(), false) {}

void EchoRound::Run() {
  std::ranges::fill(buffer_, 0);  // once per round, not per datagram
  start_ = Clock::now();
  for (;;) {
    auto now = Clock::now();
    if (nextToSend_ < targets_.size() && now >= SendTime(nextToSend_)) {
      Send(nextToSend_++);
      now = Clock::now();
    }
    while (firstOpen_ < nextToSend_ && settled_[firstOpen_]) ++firstOpen_;
    if (firstOpen_ < nextToSend_ && now >= Deadline(firstOpen_)) {
      // Time is up for at least one request: what came in by now still
      // counts for it.
      if (WaitReadable(0)) Drain(true);
      CloseExpired(now);
      continue;
    }
    companionFds_.clear();
    auto wakeAt = Clock::time_point::max();
    if (settings_.companion) wakeAt = settings_.companion->Prepare(now, companionFds_);
    if (nextToSend_ == targets_.size() && pending_ == 0 && CompanionDone()) return;

    // Until the next send or the next deadline, whichever comes first;
    // rounded up, since the wait returns early anyway when something arrives.
    if (nextToSend_ < targets_.size()) wakeAt = std::min(wakeAt, SendTime(nextToSend_));
    if (firstOpen_ < nextToSend_) wakeAt = std::min(wakeAt, Deadline(firstOpen_));
    const double waitMs = std::chrono::duration<double, std::milli>(wakeAt - now).count();
    int wait = static_cast<int>(std::clamp(std::ceil(waitMs), 0.0, 1e9));
    if (settings_.stopRequested) {
      if (settings_.stopRequested()) {
        stopped_ = true;
        return;
      }
      wait = std::min(wait, kStopCheckMs);
    }
    const bool readable = WaitReadable(wait, companionFds_);
    if (settings_.companion) settings_.companion->Handle(companionFds_);
    if (readable) Drain(true);
  }
}

void EchoRound::GiveTtl() {
  if (settings_.ttlEachStep) socket_.SetTtl(*settings_.ttlEachStep);
}

EchoRound::Clock::time_point EchoRound::SendTime(std::size_t index) const {
  return start_ + settings_.interval * static_cast<long>(index);
}

std::uint16_t EchoRound::Sequence(std::size_t index) const {
  return static_cast<std::uint16_t>(settings_.firstSequence + index);
}

void EchoRound::Send(std::size_t index) {
  const auto request =
      BuildEchoRequest({settings_.identifier, Sequence(index), MillisecondClock()}, settings_.payload);
  ++pending_;
  auto sendOnce = [&] {
    sentAt_[index] = Clock::now();
    sentClock_[index] = MillisecondClock();
    GiveTtl();
    socket_.SendTo(request, targets_[index], settings_.port);
  };
  try {
    try {
      sendOnce();
    } catch (const KelvanoError&) {
      if (socket_.Kind() != IcmpSocketKind::Datagram) throw;
      // On the datagram socket an ICMP error about an earlier request
      // also fails the next send; read it where it belongs, then send
      // once more.
      Drain(false);
      sendOnce();
    }
    answerIdentifier_ = socket_.AnswerIdentifier(settings_.identifier);
  } catch (const KelvanoError& error) {
    if (settings_.errors == RoundErrors::Throw) throw;
    Settle(index, {roError, 0, {}, 0, error.Error()});
  }
}

bool EchoRound::WaitReadable(int timeoutMs, std::span<pollfd> alongside) {
  GiveTtl();
  return socket_.WaitReadable(timeoutMs, alongside);
}

void EchoRound::Drain(bool readable) {
  for (int reads = 0; reads < kMaxReadsPerDrain; ++reads) {
    // Never a read without something to read: the socket blocks.
    if ((reads > 0 || !readable) && !WaitReadable(0)) return;
    std::optional<IcmpMessage> message;
    try {
      GiveTtl();
      message = socket_.Receive(buffer_);
    } catch (const KelvanoError&) {
      if (settings_.errors == RoundErrors::Throw) throw;
      continue;  // a short or unreadable message answers nothing
    }
    if (message) Take(*message);
  }
}

void EchoRound::Take(const IcmpMessage& message) {
  const auto receivedAt = Clock::now();
  const auto answer = MatchRoundAnswer(message, answerIdentifier_, settings_.firstSequence, targets_, settings_.errors);
  // Not sent yet, settled already, or left unanswered: no answer any more.
  if (!answer || answer->index >= nextToSend_ || answer->index < firstOpen_ || settled_[answer->index]) return;
  const std::size_t index = answer->index;
  Settle(index, {answer->outcome, std::chrono::duration<double, std::milli>(receivedAt - sentAt_[index]).count(),
                 message.Source, message.Ttl, answer->outcome == roError ? ErrorCode{Fault::NonEchoAnswer} : ErrorCode{},
                 ElapsedMs(sentClock_[index], MillisecondClock()), message});
}

void EchoRound::Settle(std::size_t index, SweepResult result) {
  results_[index] = std::move(result);
  settled_[index] = true;
  --pending_;
  if (settings_.onResult) settings_.onResult(index, results_[index]);
}

void EchoRound::CloseExpired(Clock::time_point now) {
  for (; firstOpen_ < nextToSend_; ++firstOpen_) {
    if (settled_[firstOpen_]) continue;
    if (now < Deadline(firstOpen_)) return;
    Settle(firstOpen_, results_[firstOpen_]);  // its time-out result, final now
  }
}
