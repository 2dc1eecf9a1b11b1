// SPDX-License-Identifier: GPL-3.0-or-later
// A crafted ICMP responder for the probe's tests: it answers every echo
// request it sees with messages a real host rarely sends. Run it in a test
// namespace whose kernel ignores echo requests itself
// (net.ipv4.icmp_echo_ignore_all=1), so its answers are the only ones.
//
//   icmp_responder MODE READY_FILE
//
// MODE
//   crowd     echo replies that are not the answer (another sequence number,
//             another identifier, another sender), then the right one
//   redirect  a redirect quoting someone else's request, then one quoting
//             the request
//   ttl       a time-exceeded message quoting the request
//   foreign   messages that belong to somebody else (an echo reply with
//             another identifier, a timestamp reply and a router advertisement
//             with the request's identifier, an unreachable quoting another
//             identifier's request), then answers to requests never sent that
//             carry the request's identifier, as another user's whose process
//             id matches ours would (an echo reply with another sequence
//             number, the reply from another sender, unreachables quoting the
//             request with another sequence number and sent to another host),
//             then the right reply
//   late      the right reply, kLateMs after the request (one request at a
//             time: a second one waits for the first to be answered)
//
// Every message goes out with a header of our own (IPPROTO_RAW), so each one
// can carry its own time-to-live and source. The decoys leave with
// time-to-live 57 to 63, the right reply with 64. READY_FILE is created once
// the sockets are open. The program ends by itself after a minute.

#include "net/icmp/icmp_checksum.h"
#include "net/icmp/icmp_format.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kLifetimeSeconds = 60;
constexpr int kLateMs = 300;
constexpr std::uint8_t kRightTtl = 64;
constexpr std::uint8_t kRedirectHost = 1;
constexpr std::uint8_t kTtlExceededInTransit = 0;
constexpr std::uint8_t kPortUnreachable = 3;
constexpr std::uint8_t kIcmpRouterAdvertisement = 9;
constexpr std::uint8_t kIcmpTimestampReply = 14;

struct Request {
  Bytes datagram;  // IPv4 header and ICMP message as received
  std::size_t headerLength = 0;
  std::array<std::uint8_t, 4> source{}, destination{};
  Bytes Icmp() const { return Bytes(datagram.begin() + static_cast<long>(headerLength), datagram.end()); }
};

void SealIcmp(Bytes& icmp) {
  WriteLe16(icmp, kIcmpChecksumOffset, 0);
  WriteLe16(icmp, kIcmpChecksumOffset, InternetChecksum(icmp));
}

void Send(int rawFd, const std::array<std::uint8_t, 4>& from, const std::array<std::uint8_t, 4>& to,
          std::uint8_t ttl, Bytes icmp) {
  SealIcmp(icmp);
  Bytes datagram(kIpv4MinHeaderSize, 0);
  datagram[0] = 0x45;
  const auto total = static_cast<std::uint16_t>(datagram.size() + icmp.size());
  datagram[2] = static_cast<std::uint8_t>(total >> 8);
  datagram[3] = static_cast<std::uint8_t>(total);
  datagram[kIpv4TtlOffset] = ttl;
  datagram[kIpv4ProtocolOffset] = kIpProtocolIcmp;
  std::memcpy(&datagram[kIpv4SourceOffset], from.data(), 4);
  std::memcpy(&datagram[kIpv4DestinationOffset], to.data(), 4);
  datagram.insert(datagram.end(), icmp.begin(), icmp.end());  // the kernel fills in id and header checksum

  sockaddr_in address{};
  address.sin_family = AF_INET;
  std::memcpy(&address.sin_addr, to.data(), 4);
  if (sendto(rawFd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)
    perror("sendto");
}

Bytes EchoReply(const Request& request) {
  Bytes icmp = request.Icmp();
  icmp[kIcmpTypeOffset] = kIcmpEchoReply;
  return icmp;
}

// An error message of `type` quoting `quoted` (a whole datagram).
Bytes ErrorQuoting(std::uint8_t type, std::uint8_t code, const std::array<std::uint8_t, 4>& gateway,
                   const Bytes& quoted) {
  Bytes icmp(kIcmpHeaderSize + quoted.size(), 0);
  icmp[kIcmpTypeOffset] = type;
  icmp[kIcmpCodeOffset] = code;
  if (type == kIcmpRedirect) std::memcpy(&icmp[4], gateway.data(), 4);
  std::copy(quoted.begin(), quoted.end(), icmp.begin() + kIcmpHeaderSize);
  return icmp;
}

void Answer(int rawFd, const std::string& mode, const Request& request) {
  const auto& us = request.destination;
  const auto& them = request.source;
  if (mode == "crowd") {
    Bytes otherSequence = EchoReply(request);
    WriteLe16(otherSequence, kIcmpSequenceOffset, ReadLe16(otherSequence, kIcmpSequenceOffset) + 1);
    Send(rawFd, us, them, 61, otherSequence);

    Bytes otherIdentifier = EchoReply(request);
    WriteLe16(otherIdentifier, kIcmpIdentifierOffset, ReadLe16(otherIdentifier, kIcmpIdentifierOffset) ^ 0x5A5A);
    Send(rawFd, us, them, 62, otherIdentifier);

    auto otherSender = us;
    otherSender[3] = 77;
    Send(rawFd, otherSender, them, 63, EchoReply(request));

    Send(rawFd, us, them, kRightTtl, EchoReply(request));
  } else if (mode == "redirect") {
    Bytes someoneElses = request.datagram;
    const std::size_t identifier = request.headerLength + kIcmpIdentifierOffset;
    someoneElses[identifier] ^= 0x5A;
    someoneElses[identifier + 1] ^= 0x5A;
    Send(rawFd, us, them, 62, ErrorQuoting(kIcmpRedirect, kRedirectHost, us, someoneElses));
    Send(rawFd, us, them, kRightTtl, ErrorQuoting(kIcmpRedirect, kRedirectHost, us, request.datagram));
  } else if (mode == "foreign") {
    Bytes otherIdentifier = EchoReply(request);
    WriteLe16(otherIdentifier, kIcmpIdentifierOffset, ReadLe16(otherIdentifier, kIcmpIdentifierOffset) ^ 0x5A5A);
    Send(rawFd, us, them, 61, otherIdentifier);

    for (std::uint8_t otherType : {kIcmpTimestampReply, kIcmpRouterAdvertisement}) {
      Bytes timestamp = EchoReply(request);
      timestamp[kIcmpTypeOffset] = otherType;
      Send(rawFd, us, them, 62, timestamp);
    }

    Bytes someoneElses = request.datagram;
    const std::size_t identifier = request.headerLength + kIcmpIdentifierOffset;
    someoneElses[identifier] ^= 0x5A;
    someoneElses[identifier + 1] ^= 0x5A;
    Send(rawFd, us, them, 63, ErrorQuoting(kIcmpDestinationUnreachable, kPortUnreachable, us, someoneElses));

    Bytes otherSequence = EchoReply(request);
    WriteLe16(otherSequence, kIcmpSequenceOffset, ReadLe16(otherSequence, kIcmpSequenceOffset) + 1000);
    Send(rawFd, us, them, 60, otherSequence);

    auto otherSender = us;
    otherSender[3] = 77;
    Send(rawFd, otherSender, them, 59, EchoReply(request));

    Bytes anotherRequest = request.datagram;
    const std::size_t sequence = request.headerLength + kIcmpSequenceOffset;
    WriteLe16(anotherRequest, sequence, ReadLe16(anotherRequest, sequence) + 1000);
    Send(rawFd, us, them, 58, ErrorQuoting(kIcmpDestinationUnreachable, kPortUnreachable, us, anotherRequest));

    Bytes toAnotherHost = request.datagram;
    std::memcpy(&toAnotherHost[kIpv4DestinationOffset], otherSender.data(), 4);
    Send(rawFd, us, them, 57, ErrorQuoting(kIcmpDestinationUnreachable, kPortUnreachable, us, toAnotherHost));

    Send(rawFd, us, them, kRightTtl, EchoReply(request));
  } else if (mode == "late") {
    usleep(kLateMs * 1000);
    Send(rawFd, us, them, kRightTtl, EchoReply(request));
  } else if (mode == "ttl") {
    Send(rawFd, us, them, kRightTtl,
         ErrorQuoting(kIcmpTimeExceeded, kTtlExceededInTransit, us, request.datagram));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: icmp_responder crowd|redirect|ttl|foreign|late READY_FILE\n";
    return 2;
  }
  const std::string mode = argv[1];
  alarm(kLifetimeSeconds);

  const int listenFd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  const int sendFd = socket(AF_INET, SOCK_RAW, IPPROTO_RAW);
  if (listenFd < 0 || sendFd < 0) {
    perror("socket");
    return 1;
  }
  std::ofstream(argv[2]) << "ready\n";

  std::array<std::uint8_t, 2048> buffer;
  for (;;) {
    const ssize_t n = recv(listenFd, buffer.data(), buffer.size(), 0);
    if (n < 0) return 1;
    Request request;
    request.datagram.assign(buffer.begin(), buffer.begin() + n);
    request.headerLength = Ipv4HeaderLength(buffer[0]);
    if (static_cast<std::size_t>(n) < request.headerLength + kIcmpHeaderSize) continue;
    if (buffer[request.headerLength + kIcmpTypeOffset] != kIcmpEchoRequest) continue;
    std::memcpy(request.source.data(), &buffer[kIpv4SourceOffset], 4);
    std::memcpy(request.destination.data(), &buffer[kIpv4DestinationOffset], 4);
    Answer(sendFd, mode, request);
  }
}
