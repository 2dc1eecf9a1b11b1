// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The socket an echo probe talks through, the first of three that the
// process may have:
// - a raw ICMP socket, where the process may open one itself (root);
// - Linux's unprivileged ICMP datagram socket, which the group range in the
//   sysctl net.ipv4.ping_group_range allows;
// - a session with kelvano-ping-helper, the small program that alone holds
//   CAP_NET_RAW in an installed Kelvano (ping_helper_client.h).
// All end up delivering IcmpMessage values, so the probe decides about
// answers the same way on each.
//
// The datagram socket differs in three ways, all handled here:
// - the kernel puts the socket's local port into every request as its
//   identifier, so answers carry that port instead of what we wrote;
// - replies come without their IPv4 header (sender and time-to-live come
//   from the receive call);
// - ICMP errors about our requests arrive on the socket's error queue.
// The helper delivers whole IPv4 datagrams like a raw socket, but only those
// about requests carrying its identifier (the process id's low 16 bits, as
// we write it anyway), and every request it sends leaves with time-to-live
// 128.

#include "net/base/posix_socket.h"
#include "net/icmp/icmp_message.h"
#include "net/names/host_to_address.h"

#include <poll.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class PingHelperSession;

enum class IcmpSocketKind { Raw, Datagram, Helper };

class IcmpSocket {
public:
  // Throws KelvanoError kMsgCannotAllocateSocket when no socket can be had
  // (the datagram socket and the helper are tried only for protocol 1, ICMP).
  // Destroying the IcmpSocket shuts the socket down for sending, then
  // closes it.
  explicit IcmpSocket(int protocol);
  ~IcmpSocket();
  IcmpSocket(const IcmpSocket&) = delete;
  IcmpSocket& operator=(const IcmpSocket&) = delete;

  IcmpSocketKind Kind() const { return kind_; }

  // The IP time-to-live option. Throws SocketError. The helper's is always
  // 128 and cannot be changed: any other value gives WSAEINVAL.
  void SetTtl(int ttl);

  // One send-to call with all of `message`. Throws kMsgPackageTooBig for a
  // message too long, kMsgNotAllBytesSent for a short send and SocketError
  // for any other failure.
  void SendTo(std::span<const std::uint8_t> message, const IPv4Bytes& address, std::uint16_t port);

  // The identifier that answers to a request sent with `sent` carry: `sent`
  // itself on a raw socket, the local port on a datagram socket (known once
  // something was sent), the helper's identifier through the helper.
  std::uint16_t AnswerIdentifier(std::uint16_t sent) const;

  // Waits at most timeoutMs for something to read; false when the time ran
  // out or the wait itself failed. The descriptors `alongside` are waited
  // for in the same poll and get its revents (0 when it failed).
  bool WaitReadable(int timeoutMs, std::span<pollfd> alongside = {});

  // Reads one message into `buffer` and decodes it; nothing when what was
  // read can be no answer (an empty read, an error-queue entry that is not
  // an ICMP message). Throws SocketError when the read fails and
  // kMsgNotEnoughBytes for a message too short to hold an ICMP header.
  std::optional<IcmpMessage> Receive(std::span<std::uint8_t> buffer);

private:
  std::optional<IcmpMessage> ReceiveRaw(std::span<std::uint8_t> buffer);
  std::optional<IcmpMessage> ReceiveDatagram(std::span<std::uint8_t> buffer);
  // Reads one entry of the error queue into `message` (left empty when the
  // entry can be no answer); false when the queue was empty.
  bool ReceiveErrorQueue(std::span<std::uint8_t> buffer, std::optional<IcmpMessage>& message);

  // The descriptor to wait on and read: fd_, or the helper's datagram channel.
  int ReadFd() const;

  Descriptor fd_ = Descriptor::Socket();
  std::unique_ptr<PingHelperSession> helper_;  // IcmpSocketKind::Helper only
  IcmpSocketKind kind_ = IcmpSocketKind::Raw;
  bool errorQueued_ = false;  // the last wait saw the error condition
  std::uint16_t localPortIdentifier_ = 0;
};
