#pragma once
// Waking computers of the list.

#include <string>

class ComputerList;
class UdpSender;

// The magic packet for the entry at `position`, built from its MAC sub-item.
// Throws the list's error for an entry without one, and MacTextError for a
// MAC text that gives no packet, its message quoting the text in the list's
// code page as the user typed it.
std::string MagicPacketFor(const ComputerList& list, int position);

// Sends one magic packet per selected entry, in list order, through `sender`.
// Stops at the first error (which propagates); nothing is sent for an entry
// whose packet cannot be built.
void WakeSelectedEntries(const ComputerList& list, UdpSender& sender);
