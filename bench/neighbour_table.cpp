// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the neighbour table: parsing a dump of many rows, and what
// `status --verify-mac` adds to a status of 100 hosts (one table read, then
// the check of every answer). The live part makes a network namespace of its
// own with 100 neighbour entries set by hand, so no packet is sent; it needs
// root and is skipped otherwise.

#include "cli/commands/mac_check.h"
#include "net/rtnetlink/neighbour_table.h"
#include "net/rtnetlink/netlink_dump.h"

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The parsing benchmark builds its netlink datagram in memory from nested, padded pieces and walks
// it. The live one first enters a private network namespace, fills its neighbour table, and then
// checks prepared answers against that table. The setup script and HundredAnswers number their
// hosts by the same rule, so they must change together.
constexpr int kHosts = 100;

// Pads with zeros until the whole vector, not just the new piece, is a multiple of 4 long, as
// netlink alignment wants. A piece must therefore start at an aligned offset: a 6-byte MAC after a
// 4-byte attribute header gives 10 bytes, padded to 12.
void Append(std::vector<std::uint8_t>& bytes, const void* data, std::size_t size) {
  const auto* begin = static_cast<const std::uint8_t*>(data);
  bytes.insert(bytes.end(), begin, begin + size);
  while (bytes.size() % 4) bytes.push_back(0);
}

void AppendAttribute(std::vector<std::uint8_t>& bytes, std::uint16_t type, const void* data, std::uint16_t size) {
  // The length counts the attribute header and the value but not the padding: 10 for a MAC,
  // although 12 bytes are appended.
  rtattr attribute{static_cast<unsigned short>(RTA_LENGTH(size)), type};
  std::vector<std::uint8_t> value;
  Append(value, &attribute, sizeof attribute);
  Append(value, data, size);
  bytes.insert(bytes.end(), value.begin(), value.end());
}

// One datagram as the kernel sends a dump: `rows` reachable neighbours.
std::vector<std::uint8_t> NeighbourDatagram(int rows, std::uint32_t sequence) {
  std::vector<std::uint8_t> datagram;
  for (int i = 0; i < rows; ++i) {
    std::vector<std::uint8_t> payload;
    ndmsg header{};
    header.ndm_family = AF_INET;
    header.ndm_ifindex = 2;
    header.ndm_state = NUD_REACHABLE;
    Append(payload, &header, sizeof header);
    // The row number is split over the last two bytes, so rows past 255 stay distinct: row 300
    // gets 198.18.1.44.
    const std::uint8_t address[4] = {198, 18, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
    const std::uint8_t mac[6] = {2, 0, 0, 0, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
    AppendAttribute(payload, NDA_DST, address, sizeof address);
    AppendAttribute(payload, NDA_LLADDR, mac, sizeof mac);
    // The length covers header and payload: 16 + 12 for ndmsg + 8 for the address + 12 for the MAC
    // = 48 bytes a row.
    nlmsghdr message{static_cast<std::uint32_t>(NLMSG_HDRLEN + payload.size()), RTM_NEWNEIGH, NLM_F_MULTI, sequence, 0};
    Append(datagram, &message, sizeof message);
    datagram.insert(datagram.end(), payload.begin(), payload.end());
  }
  return datagram;
}

void BM_ParseNeighbourDump(benchmark::State& state) {
  const auto datagram = NeighbourDatagram(static_cast<int>(state.range(0)), 7);
  for (auto _ : state) {
    std::vector<Neighbour> table;
    bool interrupted = false;
    WalkDumpDatagram(
        datagram, 7, RTM_NEWNEIGH,
        [&](NetlinkBytes payload) {
          if (auto neighbour = ParseNeighbourMessage(payload)) table.push_back(*neighbour);
        },
        interrupted);
    benchmark::DoNotOptimize(table.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseNeighbourDump)->Arg(100)->Arg(1000);

// A namespace of this thread's own: one veth pair, 198.18.0.1/24 and 100
// permanent neighbours 198.18.0.2 .. 101. Empty when it could be made.
std::string MakeNeighbourNamespace() {
  // The static runs the setup once, as the library may call the benchmark several times; a failure
  // is kept too and not retried. unshare moves only the calling thread, and the commands started
  // from it inherit its namespace.
  static const std::string why = [] () -> std::string {
    if (geteuid() != 0) return "needs root for a network namespace of its own";
    if (unshare(CLONE_NEWNET) != 0) return std::string("unshare: ") + std::strerror(errno);
    std::string script =
        "ip link set lo up && ip link add kvbn0 type veth peer name kvbn1 && "
        "ip addr add 198.18.0.1/24 dev kvbn0 && ip link set kvbn0 up && ip link set kvbn1 up";
    for (int i = 0; i < kHosts; ++i) {
      char line[128];
      std::snprintf(line, sizeof line, " && ip neigh add 198.18.0.%d lladdr 02:00:00:00:00:%02x dev kvbn0 nud permanent",
                    2 + i, i);
      script += line;
    }
    if (std::system(script.c_str()) != 0) return "could not set up the neighbour table";
    return {};
  }();
  return why;
}

std::vector<StatusLine> HundredAnswers() {
  std::vector<StatusLine> lines(kHosts);
  for (int i = 0; i < kHosts; ++i) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "02-00-00-00-00-%02X", i);
    lines[i].fromList = true;
    lines[i].mac = mac;
    lines[i].result = {roEcho, 0.2, {198, 18, 0, static_cast<std::uint8_t>(2 + i)}, 64, {}};
  }
  return lines;
}

void BM_VerifyMacOfHundredAnswers(benchmark::State& state) {
  if (auto why = MakeNeighbourNamespace(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::vector<StatusLine> answers = HundredAnswers();
  std::size_t mismatches = 0;
  for (auto _ : state) {
    // A fresh copy each time, because the check writes its findings into the lines.
    std::vector<StatusLine> lines = answers;
    std::vector<Neighbour> table = ReadNeighbourTable();
    CheckAnsweringMacs(lines, table);
    // A line counts once even if both conditions hold; a single one over all iterations turns the
    // result into an error.
    for (const auto& line : lines) mismatches += line.otherDevice || !line.macSeen;
  }
  if (mismatches != 0) state.SkipWithError("an answer did not match its neighbour entry");
}
BENCHMARK(BM_VerifyMacOfHundredAnswers)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
