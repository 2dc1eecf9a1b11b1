#include "wake_action.h"

#include "computer_list.h"
#include "magic_packet.h"
#include "text_codec.h"
#include "udp_sender.h"

std::string MagicPacketFor(const ComputerList& list, int position) {
  const QByteArray mac = list.SubItem(position, kSubItemMac);
  try {
    return BuildMagicPacket(mac.toStdString());
  } catch (const MacTextError& error) {
    // The packet builder quotes the MAC text without knowing the list's code
    // page; here it is known, so the user sees the characters as typed.
    const QByteArray quoted(error.Text().data(), static_cast<qsizetype>(error.Text().size()));
    const QByteArray utf8 = TextCodec::System().Decode(quoted).toUtf8();
    throw MacTextError(error.Reason(), error.Text(), utf8.toStdString());
  }
}

void WakeSelectedEntries(const ComputerList& list, UdpSender& sender) {
  // Counted once: the loop neither adds nor removes entries.
  const int count = list.Count();
  for (int position = 0; position < count; ++position) {
    if (list.IsSelected(position)) sender.SendDatagram(MagicPacketFor(list, position));
  }
}
