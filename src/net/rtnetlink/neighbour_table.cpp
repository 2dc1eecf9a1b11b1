// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/rtnetlink/neighbour_table.h"

#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace {

// The bits that count as having a usable link-layer address. NUD_INCOMPLETE, NUD_FAILED and
// NUD_NOARP are left out, so an entry with only those bits never passes HasStationMac.
constexpr std::uint16_t kStationStates = NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT;

}  // namespace

std::optional<Neighbour> ParseNeighbourMessage(NetlinkBytes payload) {
  const auto header = FixedHeader<ndmsg>(payload);
  if (!header || header->ndm_family != AF_INET) return std::nullopt;
  Neighbour neighbour;
  neighbour.interfaceIndex = static_cast<unsigned>(header->ndm_ifindex);
  neighbour.state = header->ndm_state;
  bool hasAddress = false;
  // Attributes may come in either order, and values of another length are skipped. An entry
  // without a 6-byte link-layer address is still returned with `mac` empty, because
  // AddressesWithoutEntry must see that the kernel holds an entry for it.
  ForEachAttribute(payload, sizeof(ndmsg), [&](std::uint16_t type, NetlinkBytes value) {
    if (type == NDA_DST && value.size() == neighbour.address.size()) {
      std::copy(value.begin(), value.end(), neighbour.address.begin());
      hasAddress = true;
    } else if (type == NDA_LLADDR && value.size() == MacBytes{}.size()) {
      MacBytes mac;
      std::copy(value.begin(), value.end(), mac.begin());
      neighbour.mac = mac;
    }
  });
  if (!hasAddress) return std::nullopt;
  return neighbour;
}

bool HasStationMac(const Neighbour& neighbour) {
  // The test of `neighbour.mac` has to stand before the two that dereference it.
  return (neighbour.state & kStationStates) != 0 && neighbour.mac && !IsMulticastMac(*neighbour.mac) &&
         *neighbour.mac != MacBytes{};
}

// Several bits may be set at once, so the order of the tests decides: NUD_STALE | NUD_FAILED gives
// "stale".
const char* NeighbourStateWord(std::uint16_t state) {
  if (state & NUD_PERMANENT) return "permanent";
  if (state & NUD_REACHABLE) return "reachable";
  if (state & NUD_DELAY) return "delay";
  if (state & NUD_PROBE) return "probe";
  if (state & NUD_STALE) return "stale";
  if (state & NUD_INCOMPLETE) return "incomplete";
  if (state & NUD_FAILED) return "failed";
  if (state & NUD_NOARP) return "noarp";
  return "none";
}

// NUD_FAILED counts here though not in HasStationMac, so a wait for answers can end early on
// addresses nobody holds. A state of 0 or only NUD_NOARP is not settled.
bool IsSettled(const Neighbour& neighbour) {
  return (neighbour.state & NUD_INCOMPLETE) == 0 && (neighbour.state & (kStationStates | NUD_FAILED)) != 0;
}

std::vector<Neighbour> ReadNeighbourTable() {
  std::vector<Neighbour> table;
  for (const auto& row : DumpRoutingTable(RTM_GETNEIGH, RTM_NEWNEIGH, AF_INET, sizeof(ndmsg)))
    if (auto neighbour = ParseNeighbourMessage(row)) table.push_back(*neighbour);
  return table;
}

// The same station seen through two interfaces gives one address; two different stations give two.
std::vector<MacBytes> StationMacsOf(const std::vector<Neighbour>& table, const IPv4Bytes& address) {
  std::vector<MacBytes> macs;
  for (const auto& neighbour : table)
    if (neighbour.address == address && HasStationMac(neighbour) &&
        std::find(macs.begin(), macs.end(), *neighbour.mac) == macs.end())
      macs.push_back(*neighbour.mac);
  return macs;
}
