// SPDX-License-Identifier: GPL-3.0-or-later
// rtnetlink dumps read from hand-made bytes: the message walk, the neighbour
// table's rows, interfaces and addresses, and what is refused.
#include "net/base/errors.h"
#include "net/rtnetlink/local_subnets.h"
#include "net/rtnetlink/neighbour_table.h"
#include "net/rtnetlink/netlink_dump.h"

#include <linux/if_addr.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Four different bytes, so a swapped byte order would show: the number appears as 4, 3, 2, 1 in
// the expected request and in the hand-made row. WalkAll gives it to the walk as the dump's own
// number, and rows with another number are passed over.
constexpr std::uint32_t kSequence = 0x01020304;

// Little-endian helpers for the hand-made messages (the machine's order,
// which netlink uses, is little-endian on every machine these tests run on).
void Put16(Bytes& bytes, std::uint16_t value) {
  // Low byte first: 0x1234 is stored as 0x34, 0x12.
  bytes.push_back(value & 0xFF);
  bytes.push_back(value >> 8);
}
void Put32(Bytes& bytes, std::uint32_t value) {
  // The low half goes first, so with Put16 all four bytes come out in little-endian order;
  // 0x01020304 is stored as 04 03 02 01.
  Put16(bytes, value & 0xFFFF);
  Put16(bytes, value >> 16);
}
// Fills up to the next multiple of four, counted from the start of the buffer and not from the
// last item. That is why each attribute and message is built in a buffer of its own before it is
// joined to others.
void Pad(Bytes& bytes) {
  while (bytes.size() % 4) bytes.push_back(0);
}

Bytes Attribute(std::uint16_t type, const Bytes& value) {
  Bytes bytes;
  // The length counts the 4-byte header and the value but not the padding. A 6-byte MAC gives
  // length 10 yet takes up 12 bytes, so a reader has to round up to find the next attribute.
  Put16(bytes, static_cast<std::uint16_t>(4 + value.size()));
  Put16(bytes, type);
  bytes.insert(bytes.end(), value.begin(), value.end());
  Pad(bytes);
  return bytes;
}

// ndmsg: family, 3 pad bytes, ifindex, state, flags, type.
Bytes NeighbourHeader(std::uint8_t family, std::uint32_t ifindex, std::uint16_t state) {
  // The fields add up to 12 bytes (4 + 4 + 2 + 1 + 1), already a multiple of four, so attributes
  // can follow without padding.
  Bytes bytes{family, 0, 0, 0};
  Put32(bytes, ifindex);
  Put16(bytes, state);
  bytes.push_back(0);
  bytes.push_back(RTN_UNICAST);
  return bytes;
}

Bytes Message(std::uint16_t type, const Bytes& payload, std::uint16_t flags = NLM_F_MULTI,
              std::uint32_t sequence = kSequence) {
  Bytes bytes;
  // The 16 bytes are the nlmsghdr itself. A neighbour row with address and MAC has a payload of 12
  // + 8 + 12 = 32 bytes, so its message says 48.
  Put32(bytes, static_cast<std::uint32_t>(16 + payload.size()));
  Put16(bytes, type);
  Put16(bytes, flags);
  Put32(bytes, sequence);
  Put32(bytes, 4242);  // port id
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  Pad(bytes);
  return bytes;
}

// Puts the parts end to end and adds no padding, so each part must already end on a multiple of
// four if another message or attribute is to follow it.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// An empty address or MAC leaves its attribute out altogether instead of writing one of length
// zero; the "no destination" and "incomplete" cases are made this way.
Bytes NeighbourRow(const Bytes& address, const Bytes& mac, std::uint16_t state, std::uint32_t ifindex = 3) {
  Bytes payload = NeighbourHeader(AF_INET, ifindex, state);
  if (!address.empty()) payload = Join({payload, Attribute(NDA_DST, address)});
  if (!mac.empty()) payload = Join({payload, Attribute(NDA_LLADDR, mac)});
  return payload;
}

struct Walk {
  DumpStep step;
  std::vector<Bytes> rows;
  bool interrupted = false;
};

// Runs one datagram through the walk and keeps what came of it. The payloads are copied into rows,
// so they can still be parsed when the datagram was a temporary that is gone by then.
Walk WalkAll(const Bytes& datagram, std::uint16_t rowType = RTM_NEWNEIGH) {
  Walk walk;
  walk.step = WalkDumpDatagram(
      datagram, kSequence, rowType, [&](NetlinkBytes payload) { walk.rows.emplace_back(payload.begin(), payload.end()); },
      walk.interrupted);
  return walk;
}

TEST(NetlinkDump, TheRequestAsksForAWholeTable) {
  // As `ip neigh` sends it: 16-byte header, then a 12-byte ndmsg with the family.
  const Bytes expected = {28, 0, 0, 0, RTM_GETNEIGH, 0, NLM_F_REQUEST | (NLM_F_DUMP & 0xFF), NLM_F_DUMP >> 8,
                          4, 3, 2, 1, 0, 0, 0, 0, AF_INET, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The length is 16 + 12 = 28. The flags are one 16-bit field, split here into its low byte,
  // which holds NLM_F_REQUEST, and its high byte, which holds the dump bits. In the second request
  // 16 + 5 = 21 bytes grow to 24.
  EXPECT_EQ(BuildDumpRequest(RTM_GETNEIGH, AF_INET, sizeof(ndmsg), kSequence), expected);
  // A header size that is no multiple of four is padded.
  EXPECT_EQ(BuildDumpRequest(RTM_GETADDR, AF_INET, 5, 1).size(), 24u);
}

// The length 0x44 is 68 = 16 + 12 + 8 + 12 + 20. The link address has length 10 but fills 12
// bytes, so the cache-info attribute is found only if the step is rounded up.
TEST(NetlinkDump, AReachableNeighbourAsTheKernelSendsIt) {
  // One RTM_NEWNEIGH row, byte for byte: 198.51.100.7 at 52:54:00:12:34:56 on
  // interface 2, reachable, with a cache-info attribute that is passed over.
  const Bytes datagram = {
      0x44, 0x00, 0x00, 0x00, 0x1C, 0x00, 0x02, 0x00, 0x04, 0x03, 0x02, 0x01, 0x92, 0x10, 0x00, 0x00,  // nlmsghdr
      0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01,                          // ndmsg
      0x08, 0x00, 0x01, 0x00, 0xC6, 0x33, 0x64, 0x07,                                                  // NDA_DST
      0x0A, 0x00, 0x02, 0x00, 0x52, 0x54, 0x00, 0x12, 0x34, 0x56, 0x00, 0x00,                          // NDA_LLADDR
      0x14, 0x00, 0x03, 0x00, 0x10, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,                          // NDA_CACHEINFO
      0x30, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
  };
  auto walk = WalkAll(datagram);
  EXPECT_EQ(walk.step, DumpStep::More);  // no NLMSG_DONE yet
  // Stops the test here when the count is wrong, since the next line reads rows[0].
  ASSERT_EQ(walk.rows.size(), 1u);
  auto neighbour = ParseNeighbourMessage(walk.rows[0]);
  ASSERT_TRUE(neighbour);
  EXPECT_EQ(neighbour->address, (IPv4Bytes{198, 51, 100, 7}));
  EXPECT_EQ(neighbour->mac, (MacBytes{0x52, 0x54, 0x00, 0x12, 0x34, 0x56}));
  EXPECT_EQ(neighbour->interfaceIndex, 2u);
  EXPECT_EQ(neighbour->state, NUD_REACHABLE);
  EXPECT_TRUE(HasStationMac(*neighbour));
  EXPECT_STREQ(NeighbourStateWord(neighbour->state), "reachable");
}

TEST(NetlinkDump, RowsOfTheRequestUntilDoneAndNothingElse) {
  const Bytes mac{2, 0, 0, 0, 0, 1};
  const Bytes datagram = Join({
      Message(RTM_NEWNEIGH, NeighbourRow({192, 0, 2, 1}, mac, NUD_STALE)),
      Message(RTM_NEWNEIGH, NeighbourRow({192, 0, 2, 9}, mac, NUD_STALE), NLM_F_MULTI, kSequence + 1),  // another dump's
      Message(RTM_NEWADDR, Bytes(8, 0)),  // another kind of row
      Message(RTM_NEWNEIGH, NeighbourRow({192, 0, 2, 2}, mac, NUD_DELAY)),
      Message(NLMSG_DONE, Bytes(4, 0)),
      Message(RTM_NEWNEIGH, NeighbourRow({192, 0, 2, 3}, mac, NUD_DELAY)),  // after the end
  });
  auto walk = WalkAll(datagram);
  EXPECT_EQ(walk.step, DumpStep::Done);
  ASSERT_EQ(walk.rows.size(), 2u);
  EXPECT_EQ(ParseNeighbourMessage(walk.rows[0])->address, (IPv4Bytes{192, 0, 2, 1}));
  EXPECT_EQ(ParseNeighbourMessage(walk.rows[1])->address, (IPv4Bytes{192, 0, 2, 2}));
  EXPECT_FALSE(walk.interrupted);

  // A table that changed while it was dumped is marked, so it can be read again.
  auto marked = WalkAll(Message(RTM_NEWNEIGH, NeighbourRow({192, 0, 2, 1}, mac, NUD_STALE),
                                NLM_F_MULTI | NLM_F_DUMP_INTR));
  EXPECT_TRUE(marked.interrupted);
}

TEST(NetlinkDump, ErrorsAndBrokenLengthsAreRefused) {
  Bytes refusal;
  // An NLMSG_ERROR payload starts with a negative errno as a signed 32-bit number, here -1, stored
  // as FF FF FF FF. The 16 bytes added below stand where the header of the refused request is
  // repeated.
  Put32(refusal, static_cast<std::uint32_t>(-EPERM));
  Bytes original = Bytes(16, 0);
  refusal.insert(refusal.end(), original.begin(), original.end());
  EXPECT_THROW(WalkAll(Message(NLMSG_ERROR, refusal)), KelvanoError);
  // An error code 0 is an acknowledgement: the end.
  EXPECT_EQ(WalkAll(Message(NLMSG_ERROR, Bytes(20, 0))).step, DumpStep::Done);

  Bytes tooLong = Message(RTM_NEWNEIGH, NeighbourRow({192, 0, 2, 1}, {2, 0, 0, 0, 0, 1}, NUD_STALE));
  // Only the low byte of the length changes, from 48 to 52, while the datagram still ends after 48
  // bytes.
  tooLong[0] += 4;  // claims four bytes more than the datagram has
  EXPECT_THROW(WalkAll(tooLong), KelvanoError);
  Bytes tooShort = Message(NLMSG_DONE, Bytes(4, 0));
  // The true length is 20; 8 is less than the 16 bytes each message needs for its header.
  tooShort[0] = 8;  // shorter than its own header
  EXPECT_THROW(WalkAll(tooShort), KelvanoError);
  // Fewer bytes than a header left at the end: nothing more to read.
  EXPECT_EQ(WalkAll(Bytes(12, 0)).step, DumpStep::More);
}

struct NeighbourRowCase {
  const char* what;
  Bytes payload;
  bool parsed;
  // Compared only when the row is parsed; in the cases that are refused it has no effect.
  bool station;  // HasStationMac
};

class NeighbourRows : public testing::TestWithParam<NeighbourRowCase> {};

TEST_P(NeighbourRows, OnlyStationsWithAnAddressCount) {
  const auto& row = GetParam();
  auto neighbour = ParseNeighbourMessage(row.payload);
  ASSERT_EQ(neighbour.has_value(), row.parsed) << row.what;
  if (neighbour) {
    EXPECT_EQ(HasStationMac(*neighbour), row.station) << row.what;
  }
}

// The first byte is even, so the group bit is clear and this is a unicast address. The multicast
// case starts with 0x01, where that bit is set.
const Bytes kStation{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
const Bytes kAddress{198, 18, 0, 5};

// Rows of three kinds: parsed with a usable MAC, parsed without one, and not parsed. The 8-byte
// link address fails by its length alone. In the last case the attribute claims 40 bytes where 8
// are left; the destination before it is kept, so the row parses but has no MAC.
INSTANTIATE_TEST_SUITE_P(
    Table, NeighbourRows,
    testing::Values(
        NeighbourRowCase{"reachable", NeighbourRow(kAddress, kStation, NUD_REACHABLE), true, true},
        NeighbourRowCase{"stale", NeighbourRow(kAddress, kStation, NUD_STALE), true, true},
        NeighbourRowCase{"delay", NeighbourRow(kAddress, kStation, NUD_DELAY), true, true},
        NeighbourRowCase{"probe", NeighbourRow(kAddress, kStation, NUD_PROBE), true, true},
        NeighbourRowCase{"permanent", NeighbourRow(kAddress, kStation, NUD_PERMANENT), true, true},
        NeighbourRowCase{"incomplete: no address yet", NeighbourRow(kAddress, {}, NUD_INCOMPLETE), true, false},
        NeighbourRowCase{"failed, even with an old address", NeighbourRow(kAddress, kStation, NUD_FAILED), true, false},
        NeighbourRowCase{"noarp: a fixed mapping", NeighbourRow(kAddress, kStation, NUD_NOARP), true, false},
        NeighbourRowCase{"multicast MAC", NeighbourRow(kAddress, {0x01, 0x00, 0x5E, 0, 0, 1}, NUD_PERMANENT), true,
                         false},
        NeighbourRowCase{"all-zero MAC", NeighbourRow(kAddress, Bytes(6, 0), NUD_REACHABLE), true, false},
        NeighbourRowCase{"a link address of another length", NeighbourRow(kAddress, Bytes(8, 0x22), NUD_REACHABLE),
                         true, false},
        NeighbourRowCase{"no destination", NeighbourRow({}, kStation, NUD_REACHABLE), false, false},
        NeighbourRowCase{"another family", Join({NeighbourHeader(AF_INET6, 3, NUD_REACHABLE), Attribute(NDA_DST, kAddress), Attribute(NDA_LLADDR, kStation)}),
                         false, false},
        NeighbourRowCase{"shorter than its ndmsg", Bytes{AF_INET, 0, 0, 0}, false, false},
        NeighbourRowCase{"an attribute running past the end ends the row",
                         Join({NeighbourHeader(AF_INET, 3, NUD_REACHABLE), Attribute(NDA_DST, kAddress),
                               Bytes{40, 0, NDA_LLADDR, 0, 0, 0x1A, 0x2B, 0x3C}}),
                         true, false}));

TEST(NeighbourTable, StationMacsOfAnAddressOnAnyInterfaceOnce) {
  // The state comes before the interface index here, but after it in Neighbour. Both are plain
  // integers, so a mix-up would not be caught by their types.
  auto row = [](IPv4Bytes address, MacBytes mac, std::uint16_t state, unsigned ifindex) {
    return Neighbour{address, mac, ifindex, state};
  };
  const MacBytes a{2, 0, 0, 0, 0, 0xA}, b{2, 0, 0, 0, 0, 0xB};
  const std::vector<Neighbour> table{
      row({192, 0, 2, 5}, a, NUD_REACHABLE, 2), row({192, 0, 2, 5}, a, NUD_STALE, 3),
      row({192, 0, 2, 5}, b, NUD_DELAY, 4),     row({192, 0, 2, 6}, b, NUD_REACHABLE, 2),
      row({192, 0, 2, 7}, a, NUD_FAILED, 2),
  };
  // The vectors are compared in order: a is found on interfaces 2 and 3 but listed once, then b
  // from interface 4. An address with only a failed entry gives the same empty result as one that
  // is not in the table.
  EXPECT_EQ(StationMacsOf(table, {192, 0, 2, 5}), (std::vector<MacBytes>{a, b}));
  EXPECT_EQ(StationMacsOf(table, {192, 0, 2, 6}), std::vector<MacBytes>{b});
  EXPECT_TRUE(StationMacsOf(table, {192, 0, 2, 7}).empty());
  EXPECT_TRUE(StationMacsOf(table, {192, 0, 2, 8}).empty());
}

// ifinfomsg: family, pad, type, index, flags, change.
Bytes LinkRow(std::uint32_t index, std::uint16_t linkType, std::uint32_t flags, const std::string& name) {
  Bytes payload{AF_UNSPEC, 0};
  Put16(payload, linkType);
  Put32(payload, index);
  Put32(payload, flags);
  Put32(payload, 0xFFFFFFFF);
  // Without a name the MTU is left out too, and the row is the bare 16-byte header.
  if (!name.empty()) {
    Bytes value(name.begin(), name.end());
    // The terminating zero belongs to the attribute's value, so "eth0" is sent as 5 bytes; the
    // parsed name must come back without it.
    value.push_back(0);
    // The MTU (0x05DC = 1500) stands before the name, so the parser has to step over an attribute
    // to reach it.
    payload = Join({payload, Attribute(IFLA_MTU, {0xDC, 0x05, 0, 0}), Attribute(IFLA_IFNAME, value)});
  }
  return payload;
}

TEST(LinkRows, NameFlagsAndLinkType) {
  auto link = ParseLinkMessage(LinkRow(7, ARPHRD_ETHER, IFF_UP | IFF_BROADCAST, "eth0"));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->index, 7u);
  EXPECT_EQ(link->name, "eth0");
  EXPECT_EQ(link->flags, unsigned{IFF_UP | IFF_BROADCAST});
  EXPECT_EQ(link->linkType, ARPHRD_ETHER);
  EXPECT_FALSE(ParseLinkMessage(LinkRow(7, ARPHRD_ETHER, IFF_UP, "")));  // no name
  EXPECT_FALSE(ParseLinkMessage(LinkRow(0, ARPHRD_ETHER, IFF_UP, "x")));  // no index
  // Eight bytes are only half of an ifinfomsg.
  EXPECT_FALSE(ParseLinkMessage(Bytes(8, 0)));
}

// ifaddrmsg: family, prefix length, flags, scope, index.
Bytes AddressRow(std::uint8_t family, std::uint8_t prefix, std::uint8_t scope, std::uint32_t index,
                 const Bytes& local, const Bytes& address) {
  Bytes payload{family, prefix, IFA_F_PERMANENT, scope};
  Put32(payload, index);
  // IFA_ADDRESS is written before IFA_LOCAL, so the parser must let the local address win even
  // when it comes second.
  if (!address.empty()) payload = Join({payload, Attribute(IFA_ADDRESS, address)});
  if (!local.empty()) payload = Join({payload, Attribute(IFA_LOCAL, local)});
  // Added to every row, so there is an attribute to pass over even when both addresses are left
  // out. Its 7 bytes make length 11, padded to 12.
  payload = Join({payload, Attribute(IFA_LABEL, {'e', 't', 'h', '0', ':', '1', 0})});
  return payload;
}

TEST(AddressRows, LocalAddressPrefixAndPeer) {
  auto plain = ParseAddressMessage(AddressRow(AF_INET, 24, RT_SCOPE_UNIVERSE, 7, {192, 0, 2, 1}, {192, 0, 2, 1}));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->interfaceIndex, 7u);
  EXPECT_EQ(plain->local, (IPv4Bytes{192, 0, 2, 1}));
  EXPECT_EQ(plain->prefixLength, 24);
  EXPECT_FALSE(plain->hasPeer);

  // On a point-to-point link IFA_ADDRESS is the far end. hasPeer is expected only here, where both
  // attributes are present and differ; in the plain row they are equal.
  auto peer = ParseAddressMessage(AddressRow(AF_INET, 32, RT_SCOPE_UNIVERSE, 7, {10, 8, 0, 1}, {10, 8, 0, 2}));
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->local, (IPv4Bytes{10, 8, 0, 1}));
  EXPECT_TRUE(peer->hasPeer);

  // Without IFA_LOCAL the one address is the interface's own.
  auto addressOnly = ParseAddressMessage(AddressRow(AF_INET, 16, RT_SCOPE_UNIVERSE, 7, {}, {172, 16, 0, 1}));
  ASSERT_TRUE(addressOnly);
  EXPECT_EQ(addressOnly->local, (IPv4Bytes{172, 16, 0, 1}));
  EXPECT_FALSE(addressOnly->hasPeer);

  // A loopback address is parsed like any other and its scope handed on; the parser does not
  // filter by scope.
  EXPECT_EQ(ParseAddressMessage(AddressRow(AF_INET, 8, RT_SCOPE_HOST, 1, {127, 0, 0, 1}, {127, 0, 0, 1}))->scope,
            RT_SCOPE_HOST);
  // Three refusals: a family other than AF_INET, a prefix longer than the 32 bits of an IPv4
  // address, and a row with neither address attribute.
  EXPECT_FALSE(ParseAddressMessage(AddressRow(AF_INET6, 64, RT_SCOPE_UNIVERSE, 7, {}, Bytes(16, 0x20))));
  EXPECT_FALSE(ParseAddressMessage(AddressRow(AF_INET, 33, RT_SCOPE_UNIVERSE, 7, {192, 0, 2, 1}, {})));
  EXPECT_FALSE(ParseAddressMessage(AddressRow(AF_INET, 24, RT_SCOPE_UNIVERSE, 7, {}, {})));
}

}  // namespace
