// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waking computers of the list: the magic packet of an entry, with the
// message the user sees when its MAC text gives none, and the wake action.

#include "list/model/computer_entry.h"
#include "net/base/errors.h"
#include "net/wake/magic_packet.h"

#include <functional>
#include <string>

class ComputerList;
class UdpSender;

// A MAC text that gives no packet. The message quotes the text in the list's
// code page, as the user typed it: "'$xy' ist kein gültiger Integerwert" for
// a pair that is not hexadecimal, "MAC-Adresse '...' ist zu kurz" for a text
// that leaves fewer than twelve characters.
class MacTextError : public KelvanoError {
public:
  using Kind = MacTextFault::Kind;

  explicit MacTextError(const MacTextFault& fault);

  Kind Reason() const noexcept { return fault_.kind; }
  // The part of the MAC text that the message quotes, as the list's bytes.
  const std::string& Text() const noexcept { return fault_.quote; }

private:
  MacTextFault fault_;
};

// The magic packet for a MAC text (the list's bytes). Throws MacTextError.
std::string BuildMagicPacket(const std::string& macText);

// The magic packet for an entry, from its MAC sub-item. Throws the list's
// index error for an entry without one, and MacTextError.
std::string MagicPacketFor(const ComputerEntry& entry);

// Sends one magic packet per selected entry, in list order, through `sender`.
// Stops at the first error (which propagates); nothing is sent for an entry
// whose packet cannot be built. `sent` hears each position whose packet
// left, so the entries woken before an error are known too.
void WakeSelectedEntries(const ComputerList& list, UdpSender& sender,
                         const std::function<void(int position)>& sent = {});
