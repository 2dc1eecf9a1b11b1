#include "echo_sweep.h"

#include "errors.h"
#include "icmp_answer.h"
#include "icmp_clock.h"
#include "icmp_echo_request.h"

#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxRoundTargets = 65535;   // one sequence number each
constexpr std::size_t kReceiveBufferSize = 2048;  // an error quotes at most 576 bytes
constexpr int kMaxReadsPerDrain = 4096;           // a bound, should the socket never run dry
constexpr int kStopCheckMs = 10;                  // longest wait between two stop checks

// The next sequence number of the process. It starts where another
// process's sweep is unlikely to be, so two runs side by side on raw
// sockets do not share sequence numbers; every round takes its numbers
// from here, so two sweeps of one process never do either.
std::uint16_t ReserveSequences(std::size_t count) {
  static std::atomic<std::uint16_t> next{static_cast<std::uint16_t>(getpid() * 7919u)};
  return next.fetch_add(static_cast<std::uint16_t>(count));
}

}  // namespace

std::optional<SweepAnswer> MatchSweepAnswer(const IcmpMessage& message, std::uint16_t answerIdentifier,
                                            std::uint16_t firstSequence, std::span<const IPv4Bytes> targets,
                                            bool otherErrorsFail) {
  if (!message.Echo) return std::nullopt;
  const std::size_t index = static_cast<std::uint16_t>(message.Echo->Sequence - firstSequence);
  if (index >= targets.size()) return std::nullopt;
  const IcmpEchoKey ours{answerIdentifier, message.Echo->Sequence, targets[index]};
  const AnswerMatch match = AnswerOutcome(message, ours);
  // A redirect or the like about our request fails it only when asked to;
  // otherwise it is no answer either.
  if (match.kind == AnswerMatch::Kind::ErrorAboutOurs && otherErrorsFail) return SweepAnswer{index, roError};
  if (!match.IsAnswer()) return std::nullopt;
  return SweepAnswer{index, match.outcome};
}

// One round: requests go out on schedule while answers are read in between.
class EchoSweep::Round {
public:
  // `firstIndex`: the index of the round's first target in the whole sweep.
  Round(EchoSweep& sweep, std::span<const IPv4Bytes> targets, std::span<SweepResult> results,
        const SweepOptions& options, std::size_t firstIndex)
      : socket_(*sweep.socket_), identifier_(sweep.identifier_), targets_(targets), results_(results),
        options_(options), firstIndex_(firstIndex), timeout_(std::max(0, options.timeoutMs)),
        interval_(options.interval),
        sentAt_(targets.size()), sentClock_(targets.size()), settled_(targets.size(), false),
        firstSequence_(ReserveSequences(targets.size())) {}

  bool Stopped() const { return stopped_; }

  void Run() {
    const auto start = Clock::now();
    std::size_t nextToSend = 0;
    Clock::time_point lastSent = start;
    for (;;) {
      auto now = Clock::now();
      if (nextToSend < targets_.size() && now >= start + interval_ * static_cast<long>(nextToSend)) {
        lastSent = Send(nextToSend++);
        now = Clock::now();
      }
      const bool allSent = nextToSend == targets_.size();
      if (allSent && (pending_ == 0 || now >= lastSent + timeout_)) break;
      const auto wakeAt = allSent ? lastSent + timeout_ : start + interval_ * static_cast<long>(nextToSend);
      // Rounded up: the wait returns early anyway when an answer arrives.
      const double waitMs = std::chrono::duration<double, std::milli>(wakeAt - now).count();
      int wait = static_cast<int>(std::max(0.0, std::ceil(waitMs)));
      if (options_.stopRequested) {
        if (options_.stopRequested()) {
          stopped_ = true;
          return;
        }
        wait = std::min(wait, kStopCheckMs);
      }
      if (socket_.WaitReadable(wait)) Drain();
    }
  }

private:
  Clock::time_point Send(std::size_t index) {
    const auto request = BuildEchoRequest({identifier_, Sequence(index), MillisecondClock()}, {});
    auto at = Clock::now();
    sentClock_[index] = MillisecondClock();
    ++pending_;
    try {
      try {
        socket_.SendTo(request, targets_[index], 0);
      } catch (const KelvanoError&) {
        if (socket_.Kind() != IcmpSocketKind::Datagram) throw;
        // On the datagram socket an ICMP error about an earlier request
        // also fails the next send; read it where it belongs, then send
        // once more. Only what is there: a send the system refuses by
        // itself (EACCES for a broadcast address) leaves nothing to read,
        // and a read would wait for ever.
        if (socket_.WaitReadable(0)) Drain();
        at = Clock::now();
        sentClock_[index] = MillisecondClock();
        socket_.SendTo(request, targets_[index], 0);
      }
      answerIdentifier_ = socket_.AnswerIdentifier(identifier_);
      sentAt_[index] = at;
    } catch (const KelvanoError& error) {
      Settle(index, {roError, 0, {}, 0, error.what()});
    }
    return at;
  }

  void Drain() {
    for (int reads = 0; reads < kMaxReadsPerDrain; ++reads) {
      if (reads > 0 && !socket_.WaitReadable(0)) return;
      std::optional<IcmpMessage> message;
      try {
        message = socket_.Receive(buffer_);
      } catch (const KelvanoError&) {
        continue;  // a short or unreadable message answers nothing
      }
      if (message) Take(*message, Clock::now());
    }
  }

  void Take(const IcmpMessage& message, Clock::time_point receivedAt) {
    auto answer = MatchSweepAnswer(message, answerIdentifier_, firstSequence_, targets_, options_.otherErrorsFail);
    if (!answer || settled_[answer->index] || sentAt_[answer->index] == Clock::time_point{}) return;
    const auto elapsed = receivedAt - sentAt_[answer->index];
    if (elapsed > timeout_) return;  // too late: the request has timed out
    Settle(answer->index, {answer->outcome, std::chrono::duration<double, std::milli>(elapsed).count(), message.Source,
                           message.Ttl, answer->outcome == roError ? kMsgNonEchoType : "",
                           ElapsedMs(sentClock_[answer->index], MillisecondClock())});
  }

  void Settle(std::size_t index, SweepResult result) {
    results_[index] = std::move(result);
    settled_[index] = true;
    --pending_;
    if (options_.onResult) options_.onResult(firstIndex_ + index, results_[index]);
  }

  std::uint16_t Sequence(std::size_t index) const { return static_cast<std::uint16_t>(firstSequence_ + index); }

  IcmpSocket& socket_;
  std::uint16_t identifier_;
  std::uint16_t answerIdentifier_ = 0;
  std::span<const IPv4Bytes> targets_;
  std::span<SweepResult> results_;
  const SweepOptions& options_;
  std::size_t firstIndex_;
  std::chrono::milliseconds timeout_;
  std::chrono::microseconds interval_;
  std::vector<Clock::time_point> sentAt_;
  std::vector<std::uint32_t> sentClock_;  // MillisecondClock() at each send
  std::vector<bool> settled_;
  std::uint16_t firstSequence_;
  std::size_t pending_ = 0;  // sent (or tried) and not yet settled
  bool stopped_ = false;
  std::array<std::uint8_t, kReceiveBufferSize> buffer_{};
};

EchoSweep::EchoSweep()
    : socket_(std::make_unique<IcmpSocket>(IPPROTO_ICMP)), identifier_(EchoIdentifierForProcess(getpid())) {
  socket_->SetTtl(kEchoRequestTtl);
}

EchoSweep::~EchoSweep() = default;

IcmpSocketKind EchoSweep::Kind() const { return socket_->Kind(); }

std::vector<SweepResult> EchoSweep::Run(const std::vector<IPv4Bytes>& targets, const SweepOptions& options) {
  std::vector<SweepResult> results(targets.size());
  for (std::size_t first = 0; first < targets.size(); first += kMaxRoundTargets) {
    const std::size_t count = std::min(kMaxRoundTargets, targets.size() - first);
    Round round(*this, std::span(targets).subspan(first, count), std::span(results).subspan(first, count), options,
                first);
    round.Run();
    if (round.Stopped()) break;
  }
  return results;
}
