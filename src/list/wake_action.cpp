// PLACEHOLDER until the wake action lands.
#include "wake_action.h"

#include "computer_list.h"
#include "errors.h"
#include "udp_sender.h"

void WakeSelectedEntries(const ComputerList&, UdpSender&) { throw KelvanoError("not built yet"); }
