// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ICMP echo probe: one request, one wait for the message that answers it.
//
// A probe resolves Host, sends one echo request (icmp_echo_request.h, with
// its time-to-live) and waits at most ReceiveTimeout milliseconds for its
// answer: an echo reply from the host, our own request when the host is
// this machine's loopback, or a router's unreachable or time-exceeded
// message quoting the request. Messages that are about anybody else's
// request are passed over. There are no retries.
//
// The exchange is a round of one request (echo_round.h), with this probe's
// socket, sequence number and payload, its time-to-live given before every
// step, and every error thrown.
//
// The socket is made by the first probe that gets past the name lookup and
// closed at the end of every completed probe. A probe that fails after
// making it leaves it open for the next probe, and the sequence number moves
// on only after a completed probe, so the next probe sends the same number
// again.

#include "net/icmp/icmp_reply_status.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class EchoProbe;
class IcmpSocket;
using TOnReplyEvent = std::function<void(EchoProbe& ASender, const TReplyStatus& AReplyStatus)>;

class EchoProbe {
public:
  EchoProbe();
  ~EchoProbe();
  EchoProbe(const EchoProbe&) = delete;
  EchoProbe& operator=(const EchoProbe&) = delete;

  std::string Host;                    // address literal, "LOCALHOST" or a host name
  std::int32_t ReceiveTimeout = 5000;  // milliseconds
  // Port and Protocol are the component's documented settings and both reach the socket.
  std::int32_t Port = 0;               // put in the destination address; ICMP has no ports
  std::int32_t Protocol = 1;           // of the raw socket; 1 is ICMP
  TOnReplyEvent OnReply;               // called at the end of each completed probe

  // Sends one request and waits for its answer. The first 32 bytes of
  // `payload` go into the request (the rest is padded with "E"); a non-zero
  // `sequence` becomes the probe's sequence number first.
  // Throws KelvanoError / SocketError; after a normal return the result is in
  // ReplyStatus().
  void Probe(const std::string& payload = {}, std::uint16_t sequence = 0);

  const TReplyStatus& ReplyStatus() const { return replyStatus_; }
  std::uint16_t SequenceNumber() const { return sequence_; }

private:
  static constexpr std::uint16_t kFirstSequence = 3489;
  static constexpr std::size_t kReceiveBufferSize = 1024;

  std::uint16_t sequence_ = kFirstSequence;
  TReplyStatus replyStatus_;
  std::unique_ptr<IcmpSocket> socket_;
  std::array<std::uint8_t, kReceiveBufferSize> receiveBuffer_{};
};
