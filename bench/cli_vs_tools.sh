#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# kelvano-cli against the usual command-line tools, on a LAN of network
# namespaces that this script makes and removes itself:
#   status of 100 hosts (50 answering, 50 silent)  vs  fping -c1 -t1000 -i1
#   wake of 1,000 MAC addresses                     vs  wakeonlan -f
# Every tool runs only inside those namespaces; nothing leaves them.
#
# Usage: bench/cli_vs_tools.sh [BUILD_DIR] [RUNS]   (as root; needs fping,
# wakeonlan and iproute2: apt-get install fping wakeonlan iproute2)
set -euo pipefail

build=${1:-build}
runs=${2:-5}
cli=$(readlink -f "$build/src/cli/kelvano-cli")
[[ $(id -u) == 0 ]] || { echo "needs root (network namespaces)" >&2; exit 77; }
for tool in ip fping wakeonlan; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 77; }
done
[[ -x $cli ]] || { echo "no kelvano-cli in $build (build it first)" >&2; exit 1; }

tag=kvb$$
ns_cli=$tag-cli ns_up=$tag-up ns_quiet=$tag-quiet
work=$(mktemp -d)
cleanup() {
  for ns in "$ns_cli" "$ns_up" "$ns_quiet"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# cli 198.18.1.1 --- up: 198.18.1.10-59 answer
# cli 198.18.2.1 --- quiet: 198.18.2.10-59 ignore echo requests
for ns in "$ns_cli" "$ns_up" "$ns_quiet"; do
  ip netns add "$ns"
  ip -n "$ns" link set lo up
done
ip link add "${tag}a" netns "$ns_cli" type veth peer name "${tag}b" netns "$ns_up"
ip link add "${tag}c" netns "$ns_cli" type veth peer name "${tag}d" netns "$ns_quiet"
ip -n "$ns_cli" addr add 198.18.1.1/24 dev "${tag}a"
ip -n "$ns_cli" addr add 198.18.2.1/24 dev "${tag}c"
for i in $(seq 10 59); do
  ip -n "$ns_up" addr add "198.18.1.$i/24" dev "${tag}b"
  ip -n "$ns_quiet" addr add "198.18.2.$i/24" dev "${tag}d"
done
for pair in "$ns_cli ${tag}a" "$ns_cli ${tag}c" "$ns_up ${tag}b" "$ns_quiet ${tag}d"; do
  set -- $pair
  ip -n "$1" link set "$2" up
done
ip netns exec "$ns_quiet" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
# The limited broadcast leaves on the link towards `up`.
ip -n "$ns_cli" route add default dev "${tag}a"

hosts=()
for i in $(seq 10 59); do hosts+=("198.18.1.$i" "198.18.2.$i"); done

macs_dash=() ; : > "$work/macs.wol"
for i in $(seq 0 999); do
  printf -v hi '%02x' $((i / 256)); printf -v lo '%02x' $((i % 256))
  macs_dash+=("02-00-00-00-$hi-$lo")
  echo "02:00:00:00:$hi:$lo" >> "$work/macs.wol"
done

# One run of a command inside the namespace: "<wall ms> <cpu ms>", wall from
# the shell's own clock (a `date` process would add its start-up), CPU the
# user and system time of the command and its children (fairer while other
# work shares the machine).
in_cli() { ip netns exec "$ns_cli" "$@"; }
run_ms() {
  in_cli bash -c 's=$EPOCHREALTIME; "$@" >/dev/null 2>&1; e=$EPOCHREALTIME; echo "$s $e"; times' _ "$@" |
    awk 'function sec(t,  m) { m = t; sub(/m.*/, "", m); sub(/^[0-9]+m/, "", t); sub(/s$/, "", t); return m * 60 + t }
         NR == 1 { wall = ($2 - $1) * 1000 } NR == 3 { cpu = (sec($1) + sec($2)) * 1000 }
         END { printf "%.1f %.1f\n", wall, cpu }'
}
wall() { cut -d' ' -f1; }
cpu() { cut -d' ' -f2; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Warm up the neighbour tables so neither tool pays for ARP alone.
in_cli fping -q -c1 -t1000 -i1 "${hosts[@]}" >/dev/null 2>&1 || true

echo "== correctness"
echo "kelvano-cli status answering: $(cd "$work" && in_cli "$cli" status "${hosts[@]}" | grep -c $'\ton\t' || true) of ${#hosts[@]}"
echo "fping answering:              $(in_cli fping -c1 -t1000 -i1 "${hosts[@]}" 2>/dev/null | grep -c bytes || true) of ${#hosts[@]}"

echo "== status of ${#hosts[@]} hosts (half silent), $runs runs each, ms (wall / cpu)"
cli_status=() fping_status=()
for _ in $(seq "$runs"); do
  cli_status+=("$(cd "$work" && run_ms "$cli" status --timeout 1000 "${hosts[@]}")")
  fping_status+=("$(run_ms fping -c1 -t1000 -i1 "${hosts[@]}")")
done

echo "== wake of ${#macs_dash[@]} MAC addresses to 255.255.255.255:9, $runs runs each, ms (wall / cpu)"
cli_wake=() wol=()
for _ in $(seq "$runs"); do
  cli_wake+=("$(cd "$work" && run_ms "$cli" wake --port 9 "${macs_dash[@]}")")
  wol+=("$(run_ms wakeonlan -f "$work/macs.wol")")
done

report() {  # name, runs...
  local name=$1; shift
  printf '%-20s wall %s  median %s | cpu median %s\n' "$name" "$(printf '%s\n' "$@" | wall | tr '\n' ' ')" \
    "$(printf '%s\n' "$@" | wall | median)" "$(printf '%s\n' "$@" | cpu | median)"
}
report "kelvano-cli status" "${cli_status[@]}"
report "fping" "${fping_status[@]}"
report "kelvano-cli wake" "${cli_wake[@]}"
report "wakeonlan -f" "${wol[@]}"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
m() { printf '%s\n' "${@:2}" | "$1" | median; }
echo "== ratios (goal: status <= 1100 ms and <= fping; wake <= 0.2 x wakeonlan)"
echo "status: kelvano-cli / fping     = $(ratio "$(m wall "${cli_status[@]}")" "$(m wall "${fping_status[@]}")") wall, $(ratio "$(m cpu "${cli_status[@]}")" "$(m cpu "${fping_status[@]}")") cpu"
echo "wake:   kelvano-cli / wakeonlan = $(ratio "$(m wall "${cli_wake[@]}")" "$(m wall "${wol[@]}")") wall, $(ratio "$(m cpu "${cli_wake[@]}")" "$(m cpu "${wol[@]}")") cpu"
