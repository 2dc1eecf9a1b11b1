// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings the window works with and kelvano-cli starts from, named once
// so that the two cannot drift apart. kelvano-cli's options may change them
// for one run; the window has no settings of its own.

#include "net/base/ipv4_bytes.h"

#include <chrono>

// Wake datagrams go to the limited broadcast address (kLimitedBroadcastAddress),
// port 80.
inline constexpr int kWakePort = 80;

// How long an echo request waits for its answer, in milliseconds.
inline constexpr int kEchoTimeoutMs = 1000;

// After a wake: how long a woken computer is watched for its first answer,
// counted from the wake (the window, and `wake --wait` without a number), and
// how often it is probed meanwhile.
inline constexpr std::chrono::seconds kWakeWaitTime{120};
inline constexpr std::chrono::seconds kWakeProbeInterval{1};
