// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "net/wake/mac_address.h"
#include "net/wake/wake_payload.h"
#include "support/netns_lab.h"
#include "support/udp_receiver.h"

#include <algorithm>
#include <string>
#include <vector>

// The MACs of the magic packets that reached `receiver` (a listener inside
// `ns`) from `source`, sorted, each once.
inline std::vector<std::string> WokenMacsFrom(UdpReceiver& receiver, const std::string& ns, const std::string& source) {
  std::vector<ReceivedDatagram> received;
  {
    NetnsScope inside(ns);
    received = receiver.ReceiveAllSentBefore("127.0.0.1");
  }
  std::vector<std::string> macs;
  for (const auto& datagram : received) {
    const auto payload = RecognizeWakePayload(datagram.payload);
    if (payload && datagram.sourceAddress == source) macs.push_back(FormatMacColons(payload->target));
  }
  std::sort(macs.begin(), macs.end());
  macs.erase(std::unique(macs.begin(), macs.end()), macs.end());
  return macs;
}
