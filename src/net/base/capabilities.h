// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Capabilities are never kept by a Kelvano program.
//
// Neither kelvano nor kelvano-cli needs a capability: echo requests that
// need CAP_NET_RAW are sent by kelvano-ping-helper (ping_helper_client.h),
// the one program the package gives cap_net_raw+ep. Someone may still give
// a program a capability by hand (setcap, or ambient capabilities from a
// service manager). Kept, it would belong to whatever code the process ends
// up running: Qt loads plugins from folders named in the environment
// (QT_PLUGIN_PATH, QT_QPA_PLATFORM_PLUGIN_PATH, ...), and such a plugin could
// open raw or packet sockets, forge datagrams and read the machine's
// traffic. So the very first thing main() does is DropAllCapabilities().

// Call as the first statement of main(), before anything that may load
// code. Clears the permitted, effective, inheritable and ambient sets of a
// process that is not root. Root is left alone: without capabilities it is
// still root, and it opens its raw socket itself. Aborts rather than go on
// holding a capability should the kernel refuse (it never refuses lowering).
void DropAllCapabilities();

// Clears all four sets, whoever the process is; false when the kernel
// refused. The helper uses this once its raw socket is open.
bool ClearCapabilities();

// Whether the permitted, effective and inheritable sets are all empty.
bool HoldsNoCapabilities();
