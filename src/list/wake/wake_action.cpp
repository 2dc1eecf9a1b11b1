// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/wake/wake_action.h"

#include "list/model/computer_list.h"
#include "list/texts/runtime_errors.h"
#include "list/texts/text_codec.h"
#include "net/wake/udp_sender.h"

namespace {

// The packet builder knows no code page; here it is known, so the user sees
// the quoted characters as typed.
std::string MessageFor(const MacTextFault& fault) {
  const QByteArray quote = QByteArray::fromStdString(fault.quote);
  const std::string utf8 = TextCodec::System().Decode(quote).toStdString();
  switch (fault.kind) {
    case MacTextFault::Kind::NotAnInteger: return NotAnIntegerMessage(utf8);
    case MacTextFault::Kind::TooShort: return MacTooShortMessage(utf8);
  }
  return {};
}

}  // namespace

MacTextError::MacTextError(const MacTextFault& fault) : KelvanoError(MessageFor(fault)), fault_(fault) {}

std::string BuildMagicPacket(const std::string& macText) {
  MagicPacketResult result = MakeMagicPacket(macText);
  if (result.fault) throw MacTextError(*result.fault);
  return std::move(result.packet);
}

std::string MagicPacketFor(const ComputerEntry& entry) {
  if (entry.SubItemCount() <= kSubItemMac) throw ListIndexError(kSubItemMac);
  const QByteArrayView mac = entry.SubItem(kSubItemMac);
  return BuildMagicPacket(std::string(mac.begin(), mac.end()));
}

void WakeSelectedEntries(const ComputerList& list, UdpSender& sender, const std::function<void(int position)>& sent) {
  // Counted once: the loop neither adds nor removes entries.
  const int count = list.Count();
  for (int position = 0; position < count; ++position) {
    if (!list.IsSelected(position)) continue;
    sender.SendDatagram(MagicPacketFor(list.Entry(position)));
    if (sent) sent(position);
  }
}
