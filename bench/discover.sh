#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# kelvano-cli discover and status --verify-mac on a LAN of network namespaces
# that this script makes and removes itself: a bridge, kelvano-cli at
# 198.18.6.1/24, and 50 computers (each a namespace with its own MAC address)
# at 198.18.6.11-60; for the status runs each also takes 198.18.6.111-160.
#   discover of the /24, names from the hosts file       goal: <= 3 s
#   discover with a name server that never answers       (bounded by the 2 s limit)
#   status of 20 names with a name server that never answers (timeout:2 attempts:1)
#                                                        goal: <= one resolver timeout + 1.2 s
#   status of 100 answering hosts, with and without --verify-mac
#                                                        goal: --verify-mac adds <= 5 ms
# Everything runs inside those namespaces; nothing leaves them.
#
# Usage: bench/discover.sh [BUILD_DIR] [RUNS]   (as root; needs iproute2)
set -euo pipefail

build=${1:-build}
runs=${2:-5}
cli=$(readlink -f "$build/src/cli/kelvano-cli")
[[ $(id -u) == 0 ]] || { echo "needs root (network namespaces)" >&2; exit 77; }
command -v ip >/dev/null || { echo "needs ip (iproute2)" >&2; exit 77; }
[[ -x $cli ]] || { echo "no kelvano-cli in $build (build it first)" >&2; exit 1; }

peers=50
source "$(dirname "${BASH_SOURCE[0]}")/lan.bash"
lan_init kvd$$ cli
tag=$LAN_TAG ns_cli=$LAN_SELF work=$LAN_WORK
ip netns exec "$ns_cli" sysctl -qw net.ipv4.ping_group_range='0 2147483647'
# The cli namespace resolves from its own files: half the computers have names.
lan_add_computers

in_cli() { ip netns exec "$ns_cli" "$@"; }
# Wall milliseconds of one run, from the shell's own clock.
run_ms() {
  in_cli bash -c 's=$EPOCHREALTIME; "$@" >/dev/null 2>&1; e=$EPOCHREALTIME; echo "$s $e"' _ "$@" |
    awk '{ printf "%.1f\n", ($2 - $1) * 1000 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
flush() { in_cli ip neigh flush dev "${tag}c" 2>/dev/null || true; }

echo "== correctness"
flush
found=$(cd "$work" && in_cli "$cli" discover)
echo "discover found $(grep -c . <<<"$found") computers (expected $peers), named: $(grep -vc $'\t-\t' <<<"$found" || true) (expected $((peers / 2)))"

echo "== discover of 198.18.6.0/24 ($peers computers), $runs runs, ms (neighbour table flushed before each)"
discover=()
for _ in $(seq "$runs"); do
  flush
  discover+=("$(cd "$work" && run_ms "$cli" discover)")
done
echo "runs: ${discover[*]}  median: $(printf '%s\n' "${discover[@]}" | median)   goal <= 3000"

echo "== discover with a name server that never answers (timeout:5 attempts:2 per query), 1 run, ms"
ip -n "$ns_cli" route add 198.18.8.0/24 via 198.18.6.11
echo "hosts: files dns" > "/etc/netns/$ns_cli/nsswitch.conf"
printf 'nameserver 198.18.8.53\noptions timeout:5 attempts:2\n' > "/etc/netns/$ns_cli/resolv.conf"
flush
echo "$(cd "$work" && run_ms "$cli" discover)   (one after another, the $((peers / 2)) computers without a name in the hosts file would wait 10 s each)"

echo "== status of 20 names with a name server that never answers (timeout:2 attempts:1), $runs runs, ms"
printf 'nameserver 198.18.8.53\noptions timeout:2 attempts:1\n' > "/etc/netns/$ns_cli/resolv.conf"
dark=()
for i in $(seq 1 20); do dark+=("dark$i"); done
# A NAME that is no address is looked for in the list first, and without a
# list status refuses at once: an empty list makes it a host to look up.
: > "$work/MAC.ini"
reported=$(cd "$work" && in_cli "$cli" status "${dark[@]}" 2>/dev/null | grep -c $'\terror\t' || true)
echo "names reported as errors: $reported (expected 20)"
silent=()
for _ in $(seq "$runs"); do
  silent+=("$(cd "$work" && run_ms "$cli" status "${dark[@]}")")
done
echo "runs: ${silent[*]}  median: $(printf '%s\n' "${silent[@]}" | median)   goal <= 3200 (one resolver timeout of 2000 + 1200)"
echo "hosts: files" > "/etc/netns/$ns_cli/nsswitch.conf"
echo "nameserver 127.0.0.1" > "/etc/netns/$ns_cli/resolv.conf"

hosts=()
for i in $(seq 11 60); do
  ip -n "$tag-p$i" addr add "198.18.6.$((i + 100))/24" dev "${tag}p$i"
  hosts+=("198.18.6.$i" "198.18.6.$((i + 100))")
done
(cd "$work" && in_cli "$cli" status "${hosts[@]}" >/dev/null) || true  # the neighbour table filled
echo "== status of ${#hosts[@]} answering hosts, $((4 * runs)) runs each, ms"
plain=() verified=()
for _ in $(seq $((4 * runs))); do
  plain+=("$(cd "$work" && run_ms "$cli" status "${hosts[@]}")")
  verified+=("$(cd "$work" && run_ms "$cli" status --verify-mac "${hosts[@]}")")
done
p=$(printf '%s\n' "${plain[@]}" | median)
v=$(printf '%s\n' "${verified[@]}" | median)
echo "status:              median $p"
echo "status --verify-mac: median $v"
echo "added by --verify-mac: $(awk -v a="$v" -v b="$p" 'BEGIN { printf "%.1f", a - b }') ms   goal <= 5 (bench_neighbour_table measures it alone)"
echo "other-device lines: $(cd "$work" && in_cli "$cli" status --verify-mac "${hosts[@]}" | grep -c other-device || true) (expected 0)"
