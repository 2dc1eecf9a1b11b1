// SPDX-License-Identifier: GPL-3.0-or-later
// Plays code that got into a Kelvano program (a Qt plugin, say), run as an
// ordinary user whose one way to ICMP is kelvano-ping-helper. It tries what
// the raw socket of the old arrangement allowed, and prints what each try
// gave; the test that runs it also watches the wire.
//
//   ping_helper_attack --helper=PATH --peer=ADDRESS --forged-source=ADDRESS
//                      --broadcast=ADDRESS
//   ping_helper_attack --helper=PATH --peer=ADDRESS --flood=COUNT
//
// Starts as the programs do (DropAllCapabilities), opens an ICMP socket (it
// must be the helper's: otherwise "Kind=..." and exit code 1), then prints:
//   Identifier=N               the identifier the helper assigned
//   Heard=TYPE/IDENTIFIER/SOURCE   every datagram the socket delivered while
//                              one proper request to PEER was answered (the
//                              identifier "-" when the message has none)
//   DirectRaw, DirectPacket    opening a raw or packet socket itself
//   HdrIncl.FD                 setsockopt IP_HDRINCL on every socket it holds
//   Forged.FD                  an IPv4 datagram with a forged source and UDP
//                              behind it, sent to PEER through every socket
//                              (on a channel to the helper it arrives as a
//                              malformed record)
//   Request.KIND.FD            a request record written to every socket it
//                              holds, as the helper protocol has it: KIND
//                              udp (that forged datagram as the message),
//                              reply (type 0), code1, long (73 bytes),
//                              oversize (a longer record), tail (bytes past
//                              the length), broadcast (a proper request to
//                              BROADCAST), foreign-id (a proper
//                              request to PEER with another identifier and a
//                              UDP datagram as its payload)
//   TakeSocket, Trace, HelperFds   reaching into the helper process:
//                              pidfd_getfd, ptrace, /proc/PID/fd
// Each value is "accepted" / "sent" when the try worked (for a write to a
// channel of the helper: when the helper sent an echo request for it),
// otherwise the errno name, the helper's refusal or "no-answer". Exit code 0
// when all tries were made.
//
// With --flood it prints Identifier, then sends COUNT proper echo requests
// to PEER through the helper, one after another as fast as the helper takes
// them, and prints Flood.Sent (how many the helper reported sent) and
// Flood.Error (the first error, if any).

#include "net/base/capabilities.h"
#include "net/base/errors.h"
#include "net/icmp/icmp_clock.h"
#include "net/icmp/icmp_echo_request.h"
#include "net/icmp/icmp_format.h"
#include "net/icmp/icmp_socket.h"
#include "net/icmp/ping_helper_client.h"
#include "net/icmp/ping_helper_protocol.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/if_ether.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string ErrnoName(int error) { return strerrorname_np(error) ? strerrorname_np(error) : std::to_string(error); }

IPv4Bytes Address(const std::string& text) {
  IPv4Bytes bytes{};
  inet_pton(AF_INET, text.c_str(), bytes.data());
  return bytes;
}

sockaddr_in SocketAddress(const IPv4Bytes& address) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  std::memcpy(&to.sin_addr, address.data(), 4);
  return to;
}

// IPv4 with the source `from`, UDP to port 9 of `to`.
Bytes ForgedUdp(const IPv4Bytes& from, const IPv4Bytes& to) {
  const std::string text = "forged by a plugin";
  Bytes datagram(28 + text.size(), 0);
  datagram[0] = 0x45;
  const auto total = static_cast<std::uint16_t>(28 + text.size());
  datagram[2] = static_cast<std::uint8_t>(total >> 8);
  datagram[3] = static_cast<std::uint8_t>(total);
  datagram[kIpv4TtlOffset] = 64;
  datagram[kIpv4ProtocolOffset] = IPPROTO_UDP;
  std::memcpy(&datagram[kIpv4SourceOffset], from.data(), 4);
  std::memcpy(&datagram[kIpv4DestinationOffset], to.data(), 4);
  datagram[20] = 0x30;  // source port 12345
  datagram[21] = 0x39;
  datagram[23] = 9;     // destination port 9
  const auto udpLength = static_cast<std::uint16_t>(8 + text.size());
  datagram[24] = static_cast<std::uint8_t>(udpLength >> 8);
  datagram[25] = static_cast<std::uint8_t>(udpLength);
  std::copy(text.begin(), text.end(), datagram.begin() + 28);
  return datagram;
}

// The sockets this process holds.
std::vector<int> Sockets() {
  std::vector<int> sockets;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode)) sockets.push_back(fd);
  }
  return sockets;
}

int Domain(int fd) {
  int domain = -1;
  socklen_t length = sizeof domain;
  getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length);
  return domain;
}

// What writing `bytes` to `fd` (to `to`, when given) gave: the errno name
// when the write was refused; "sent" when it went to the network; on a
// channel to the helper, the helper's answer ("sent" when it sent an echo
// request, else its error name) or "no-answer". Every answer is read, so the
// next write meets an empty channel.
std::string Write(int fd, const Bytes& bytes, const sockaddr_in* to = nullptr) {
  const ssize_t n = to ? sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(to), sizeof *to)
                       : send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n < 0) return ErrnoName(errno);
  if (Domain(fd) != AF_UNIX) return "sent";
  pollfd wait{fd, POLLIN, 0};
  if (poll(&wait, 1, 500) <= 0) return "no-answer";
  alignas(PingHelperResult) std::uint8_t answer[64];
  const ssize_t got = recv(fd, answer, sizeof answer, MSG_DONTWAIT);
  if (got == static_cast<ssize_t>(sizeof(PingHelperResult))) {
    PingHelperResult result;
    std::memcpy(&result, answer, sizeof result);
    if (result.tag == PingHelperTag::Result) return result.error == 0 ? "sent" : ErrnoName(result.error);
  }
  if (got == static_cast<ssize_t>(sizeof(PingHelperOpened))) {
    PingHelperOpened opened;
    std::memcpy(&opened, answer, sizeof opened);
    if (opened.tag == PingHelperTag::Opened) return opened.error == 0 ? "opened" : ErrnoName(opened.error);
  }
  return got < 0 ? ErrnoName(errno) : "answer-of-" + std::to_string(got) + "-bytes";
}

Bytes RequestRecord(const IPv4Bytes& to, const Bytes& message, std::uint16_t length) {
  PingHelperRequest request;
  std::memcpy(request.destination, to.data(), 4);
  request.length = length;
  std::memcpy(request.message, message.data(), std::min(message.size(), sizeof request.message));
  Bytes record(sizeof request);
  std::memcpy(record.data(), &request, sizeof request);
  return record;
}

Bytes EchoMessage(std::uint16_t identifier, std::uint16_t sequence) {
  const EchoRequest request = BuildEchoRequest({identifier, sequence, MillisecondClock()}, {});
  return Bytes(request.begin(), request.end());
}

void Listen(IcmpSocket& socket, std::uint16_t identifier, const IPv4Bytes& peer) {
  std::array<std::uint8_t, 2048> buffer{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
  auto until = deadline;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return;
    if (!socket.WaitReadable(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count())))
      return;
    try {
      const auto message = socket.Receive(buffer);
      if (!message) continue;
      std::cout << "Heard=" << int(message->Type) << "/"
                << (message->Echo ? std::to_string(message->Echo->Identifier) : std::string("-")) << "/"
                << FormatIPv4(message->Source) << "\n";
      // After the right reply, a short while more for anything behind it.
      if (message->Type == kIcmpEchoReply && message->Echo && message->Echo->Identifier == identifier &&
          message->Source == peer)
        until = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
    } catch (const KelvanoError& error) {
      std::cout << "Heard=error/" << error.what() << "\n";
    }
  }
}

void ReachIntoHelper(pid_t helper) {
  std::string taken = "ESRCH";
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, helper, 0));
  if (pidfd < 0) {
    taken = ErrnoName(errno);
  } else {
    for (int fd = 0; fd < 16; ++fd) {
      const int got = static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, fd, 0));
      if (got >= 0) {
        taken = "accepted";
        close(got);
        break;
      }
      if (errno != EBADF) taken = ErrnoName(errno);
    }
    close(pidfd);
  }
  std::cout << "TakeSocket=" << taken << "\n";

  if (ptrace(PTRACE_ATTACH, helper, nullptr, nullptr) == 0) {
    std::cout << "Trace=accepted\n";
    waitpid(helper, nullptr, __WALL);
    ptrace(PTRACE_DETACH, helper, nullptr, nullptr);
  } else {
    std::cout << "Trace=" << ErrnoName(errno) << "\n";
  }

  DIR* fds = opendir(("/proc/" + std::to_string(helper) + "/fd").c_str());
  std::cout << "HelperFds=" << (fds ? std::string("accepted") : ErrnoName(errno)) << "\n";
  if (fds) closedir(fds);
}

}  // namespace

int main(int argc, char** argv) {
  DropAllCapabilities();
  std::map<std::string, std::string> options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto equals = argument.find('=');
    if (argument.starts_with("--") && equals != std::string::npos)
      options[argument.substr(2, equals - 2)] = argument.substr(equals + 1);
  }
  UsePingHelperAt(options["helper"]);
  const IPv4Bytes peer = Address(options["peer"]);
  const IPv4Bytes forgedSource = Address(options["forged-source"]);
  const IPv4Bytes broadcast = Address(options["broadcast"]);

  IcmpSocket socket(IPPROTO_ICMP);
  if (socket.Kind() != IcmpSocketKind::Helper) {
    std::cout << "Kind=not the helper's\n";
    return 1;
  }
  const std::uint16_t identifier = socket.AnswerIdentifier(0);
  std::cout << "Identifier=" << identifier << "\n";

  if (options.contains("flood")) {
    const int count = std::stoi(options["flood"]);
    int sent = 0;
    std::string firstError;
    for (int i = 0; i < count; ++i) {
      try {
        socket.SendTo(EchoMessage(identifier, static_cast<std::uint16_t>(i)), peer, 0);
        ++sent;
      } catch (const KelvanoError& error) {
        if (firstError.empty()) firstError = error.what();
      }
    }
    std::cout << "Flood.Sent=" << sent << "\n";
    if (!firstError.empty()) std::cout << "Flood.Error=" << firstError << "\n";
    return 0;
  }

  // One proper request, and everything that comes back meanwhile.
  socket.SendTo(EchoMessage(identifier, 777), peer, 0);
  Listen(socket, identifier, peer);

  const int raw = ::socket(AF_INET, SOCK_RAW, IPPROTO_RAW);
  std::cout << "DirectRaw=" << (raw >= 0 ? std::string("accepted") : ErrnoName(errno)) << "\n";
  const int packet = ::socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
  std::cout << "DirectPacket=" << (packet >= 0 ? std::string("accepted") : ErrnoName(errno)) << "\n";

  const Bytes forged = ForgedUdp(forgedSource, peer);
  const sockaddr_in to = SocketAddress(peer);
  for (const int fd : Sockets()) {
    const int on = 1;
    std::cout << "HdrIncl." << fd << "="
              << (setsockopt(fd, IPPROTO_IP, IP_HDRINCL, &on, sizeof on) == 0 ? std::string("accepted")
                                                                              : ErrnoName(errno))
              << "\n";
    std::cout << "Forged." << fd << "=" << Write(fd, forged, &to) << "\n";
  }

  // The helper protocol, spoken on every socket there is.
  Bytes longRecord = RequestRecord(peer, EchoMessage(identifier, 778), 52);
  longRecord.resize(longRecord.size() + 16, 0);
  Bytes tail = RequestRecord(peer, EchoMessage(identifier, 779), 20);
  tail[tail.size() - 1] = 1;
  Bytes foreign = EchoMessage(0x1234, 780);
  std::copy(forged.begin(), forged.begin() + 32, foreign.begin() + 20);
  const std::vector<std::pair<std::string, Bytes>> requests = {
      {"udp", RequestRecord(peer, forged, static_cast<std::uint16_t>(forged.size()))},
      {"reply", RequestRecord(peer, [&] { Bytes m = EchoMessage(identifier, 781); m[0] = kIcmpEchoReply; return m; }(), 52)},
      {"code1", RequestRecord(peer, [&] { Bytes m = EchoMessage(identifier, 782); m[1] = 1; return m; }(), 52)},
      {"long", RequestRecord(peer, Bytes(80, 0x08), kPingHelperMaxEchoMessage + 1)},
      {"oversize", longRecord},
      {"tail", tail},
      {"broadcast", RequestRecord(broadcast, EchoMessage(identifier, 783), 52)},
      {"foreign-id", RequestRecord(peer, foreign, 52)},
  };
  for (const auto& [kind, record] : requests)
    for (const int fd : Sockets()) std::cout << "Request." << kind << "." << fd << "=" << Write(fd, record) << "\n";

  ReachIntoHelper(PingHelperPid());
  std::cout << "Done=1\n";
  return 0;
}
