#pragma once
// The ICMP echo probe: one request, one wait for the message that answers it.
// (Interface fixed for the other layers; the implementation lands with the
// probe itself.)

#include <cstdint>
#include <functional>
#include <string>

enum TReplyOutcome : std::uint8_t {
  roEcho = 0,
  roError = 1,
  roTimedOut = 2,
  roUnreachable = 3,
  roTtlExpired = 4,
};

struct TReplyStatus {
  std::int32_t ByteCount = 0;
  std::string SourceAddress = "0.0.0.0";
  std::uint8_t IcmpType = 0;
  std::uint16_t SequenceNumber = 0;
  std::uint32_t RoundTripMs = 0;
  std::uint8_t Ttl = 0;
  TReplyOutcome Outcome = roTimedOut;
};

class EchoProbe;
using TOnReplyEvent = std::function<void(EchoProbe& ASender, const TReplyStatus& AReplyStatus)>;

class EchoProbe {
public:
  EchoProbe();
  ~EchoProbe();
  EchoProbe(const EchoProbe&) = delete;
  EchoProbe& operator=(const EchoProbe&) = delete;

  std::string Host;
  std::int32_t ReceiveTimeout = 5000;
  std::int32_t Port = 0;
  std::int32_t Protocol = 1;
  TOnReplyEvent OnReply;

  // Throws KelvanoError / SocketError; after a normal return the result is in
  // ReplyStatus().
  void Probe(const std::string& payload = {}, std::uint16_t sequence = 0);

  const TReplyStatus& ReplyStatus() const { return replyStatus_; }
  std::uint16_t SequenceNumber() const { return sequence_; }

private:
  std::uint16_t sequence_ = 3489;
  TReplyStatus replyStatus_;
  int socket_ = -1;
};
