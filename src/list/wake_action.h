#pragma once
// Waking the selected computers.

class ComputerList;
class UdpSender;

// Sends one magic packet per selected entry, in list order, through `sender`.
// Stops at the first error (which propagates); nothing is sent for an entry
// whose packet cannot be built.
void WakeSelectedEntries(const ComputerList& list, UdpSender& sender);
