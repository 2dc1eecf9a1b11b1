// SPDX-License-Identifier: GPL-3.0-or-later
// How long waking costs: building one magic packet, and one wake action over
// a thousand selected entries sent to a loopback receiver (127.0.0.1 stands
// in for the broadcast address, which only a test namespace may use).
#include "list/model/computer_list.h"
#include "list/wake/wake_action.h"
#include "net/wake/magic_packet.h"
#include "net/wake/udp_sender.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int kEntries = 1000;

void BM_BuildMagicPacket(benchmark::State& state) {
  // The address goes in as text with upper and lower case digits mixed, so each pass also pays for
  // reading it.
  const std::string mac = "00-1A-2b-3C-4d-5E";
  for (auto _ : state) {
    std::string packet = BuildMagicPacket(mac);
    benchmark::DoNotOptimize(packet);
  }
}
BENCHMARK(BM_BuildMagicPacket);

// A loopback socket that swallows the datagrams, so its queue never fills.
class Sink {
public:
  Sink() {
    // Non-blocking, because Drain() ends on the error recv returns once the queue is empty; a
    // blocking socket would hang there.
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // 4 << 20 asks for 4 MiB, since a whole action's datagrams wait here until Drain() runs.
    const int buffer = 4 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    // Port 0 lets the kernel pick a free one; getsockname then writes it back into `local`.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), length) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
      throw std::runtime_error("cannot bind the loopback sink");
    port_ = ntohs(local.sin_port);
  }
  ~Sink() { close(fd_); }

  int Port() const { return port_; }
  int Drain() {
    char buffer[256];
    int count = 0;
    while (recv(fd_, buffer, sizeof buffer, 0) >= 0) ++count;
    return count;
  }

private:
  int fd_ = -1;
  int port_ = 0;
};

void BM_WakeThousandSelected(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "bench_wake";
  static char* argv[] = {name, nullptr};
  // Static, because the library may call this function several times while it settles the
  // iteration count, and Qt allows one application object per process.
  static QCoreApplication app(argc, argv);

  ComputerList list;
  for (int i = 0; i < kEntries; ++i) {
    char mac[18];
    // The index fills the last two bytes: i = 999 is 0x3E7 and gives 00-11-22-33-03-E7, 17
    // characters plus the terminator.
    std::snprintf(mac, sizeof mac, "00-11-22-33-%02X-%02X", (i >> 8) & 0xFF, i & 0xFF);
    list.AddEntry("PC-" + QByteArray::number(i), "Raum", mac);
  }
  // Lets the list's deferred selection of its first entry happen now, not after the selection
  // below.
  QCoreApplication::processEvents();
  list.selectionModel()->select(QItemSelection(list.index(0, 0), list.index(kEntries - 1, 0)),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);

  Sink sink;
  UdpSender sender;
  sender.SetBroadcastEnabled(true);
  sender.Host = "127.0.0.1";
  sender.Port = sink.Port();

  int received = 0;
  for (auto _ : state) {
    WakeSelectedEntries(list, sender);
    // Emptying the queue stays out of the measured time, yet must happen each pass so that
    // datagrams don't pile up.
    state.PauseTiming();
    received += sink.Drain();
    state.ResumeTiming();
  }
  // Reads 1000 when every entry sends one datagram and all arrive.
  state.counters["datagrams_per_action"] = static_cast<double>(received) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WakeThousandSelected)->Unit(benchmark::kMillisecond);

}  // namespace
