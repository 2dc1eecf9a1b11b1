#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window on a machine with three local networks, in network namespaces
# that this script makes and removes itself, with bench_local_networks run
# inside them:
#
#   app 198.18.6.1/24   --- a bridge with 50 computers at 198.18.6.11-60, each
#                           a namespace with its own MAC address; half of
#                           them named in the app's hosts file
#   app 198.51.100.1/24 --- a peer
#   app 192.0.2.1/24    --- a peer
#
#   wake of 100 entries, three networks             goal: <= 20 ms
#     (before the 50 computers are plugged in: on a real network the
#     adapter, not this machine, hands a broadcast to every station, while
#     here each of them would be a network stack of this machine)
#   search of the /24 (the two peers' links removed
#   first), menu to the rows listed with names      goal: <= 3 s
#
# Everything runs inside those namespaces; nothing leaves them.
#
# Usage: bench/window_networks.sh [BUILD_DIR]   (as root; needs iproute2)
set -euo pipefail

build=${1:-build}
bench=$(readlink -f "$build/bench/bench_local_networks")
[[ $(id -u) == 0 ]] || { echo "needs root (network namespaces)" >&2; exit 77; }
command -v ip >/dev/null || { echo "needs ip (iproute2)" >&2; exit 77; }
[[ -x $bench ]] || { echo "no bench_local_networks in $build (build it first)" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/lan.bash"
lan_init kvw$$ app
tag=$LAN_TAG ns_app=$LAN_SELF work=$LAN_WORK
# The app resolves from its own files only.
echo "127.0.0.1 localhost" > "/etc/netns/$ns_app/hosts"

# The two further networks.
links=()
for net in 198.51.100 192.0.2; do
  ns=$tag-n${#links[@]}
  lan_add_namespace "$ns"
  link=${tag}n${#links[@]}
  ip link add "$link" netns "$ns_app" type veth peer name "${link}x" netns "$ns"
  ip -n "$ns_app" addr add "$net.1/24" dev "$link"
  ip -n "$ns" addr add "$net.2/24" dev "${link}x"
  ip -n "$ns_app" link set "$link" up
  ip -n "$ns" link set "${link}x" up
  links+=("$link")
done

run() {
  (cd "$work" && ip netns exec "$ns_app" env KELVANO_BENCH_NETNS=1 QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 \
    "$bench" "$@")
}

echo "== wake of 100 entries on three networks (goal <= 20 ms)"
run --benchmark_filter=BM_WakeHundredEntries

# One network with its 50 computers.
for link in "${links[@]}"; do ip -n "$ns_app" link del "$link"; done
lan_add_computers

echo "== search of 198.18.6.0/24 with 50 computers, menu to listed rows (goal <= 3000 ms)"
run --benchmark_filter=BM_SearchToListedRows
