// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What `listen` prints for each wake packet it hears: a tab-separated line,
// or with --json one JSON object per line (JSON Lines), so that a script can
// read each packet as it comes.

#include "net/wake/wake_listener.h"

#include <string>

// time (local, to the millisecond: "2025-06-01 12:34:56.789"), how it came
// (udp/PORT or ether/INTERFACE), source address or MAC, source port, target
// MAC, SecureOn password; "-" for what is absent. Ends with a line break.
std::string HeardWakeText(const HeardWake& wake);

// {"time": "2025-06-01T12:34:56.789+02:00", "via": "udp" or "ether",
// "port", "interface", "source", "sourcePort", "mac", "password"}, null for
// what is absent, on one line ending with a line break.
std::string HeardWakeJson(const HeardWake& wake);
