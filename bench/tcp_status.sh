#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# kelvano-cli status with TCP checks beside the echo request, as an ordinary
# user, on 254 addresses of which 200 are silent, in network namespaces this
# script makes and removes itself; beside `nmap -sn -PS22` as the same user
# where nmap is installed. Nothing leaves the namespaces.
#
#   cli 198.18.9.1 --- pcs 198.18.9.2        198.18.8.1-27 answer echo requests and
#                                             refuse port 22; the rest of 198.18.8.0/24
#                                             is routed here and dropped (no forwarding)
#   cli 198.18.9.5 --- firewalled 198.18.9.6  198.18.8.28-54 ignore echo requests and
#                                             serve port 22 (refuse it without python3)
#
# Usage: bench/tcp_status.sh [BUILD_DIR] [RUNS]   (as root; needs iproute2
# and setpriv; python3 for the listener, nmap for the comparison)
# Goal: status of the 254 addresses <= one timeout (1000 ms) + 200 ms.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
cli=$(readlink -f "$build/src/cli/kelvano-cli")
[[ $(id -u) == 0 ]] || { echo "needs root (network namespaces)" >&2; exit 77; }
for tool in ip setpriv; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 77; }
done
[[ -x $cli ]] || { echo "no kelvano-cli in $build (build it first)" >&2; exit 1; }

tag=kvt$$
ns_cli=$tag-cli ns_pcs=$tag-pcs ns_fw=$tag-fw
work=$(mktemp -d)
chmod 755 "$work"
listener=
cleanup() {
  [[ -n $listener ]] && kill "$listener" 2>/dev/null || true
  for ns in "$ns_cli" "$ns_pcs" "$ns_fw"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

for ns in "$ns_cli" "$ns_pcs" "$ns_fw"; do
  ip netns add "$ns"
  ip -n "$ns" link set lo up
done
ip link add "${tag}a" netns "$ns_cli" type veth peer name "${tag}b" netns "$ns_pcs"
ip link add "${tag}c" netns "$ns_cli" type veth peer name "${tag}d" netns "$ns_fw"
ip -n "$ns_cli" addr add 198.18.9.1/30 dev "${tag}a"
ip -n "$ns_pcs" addr add 198.18.9.2/30 dev "${tag}b"
ip -n "$ns_cli" addr add 198.18.9.5/30 dev "${tag}c"
ip -n "$ns_fw" addr add 198.18.9.6/30 dev "${tag}d"
for pair in "$ns_cli ${tag}a" "$ns_cli ${tag}c" "$ns_pcs ${tag}b" "$ns_fw ${tag}d"; do
  set -- $pair
  ip -n "$1" link set "$2" up
done
ip -n "$ns_cli" route add 198.18.8.0/24 via 198.18.9.2
ip -n "$ns_pcs" route add default via 198.18.9.1
ip -n "$ns_fw" route add default via 198.18.9.5
for i in $(seq 1 27); do ip -n "$ns_pcs" addr add "198.18.8.$i/32" dev lo; done
for i in $(seq 28 54); do
  ip -n "$ns_fw" addr add "198.18.8.$i/32" dev lo
  ip -n "$ns_cli" route add "198.18.8.$i/32" via 198.18.9.6
done
ip netns exec "$ns_fw" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
ip netns exec "$ns_cli" sysctl -qw net.ipv4.ping_group_range='0 2147483647'
if command -v python3 >/dev/null; then
  ip netns exec "$ns_fw" python3 -c '
import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", 22)); s.listen(1024)
while True: time.sleep(3600)' &
  listener=$!
  for _ in $(seq 100); do
    ip netns exec "$ns_fw" ss -Hltn 'sport = :22' | grep -q . && break
    sleep 0.05
  done
else
  echo "no python3: port 22 of 198.18.8.28-54 refuses instead of accepting"
fi

hosts=()
for i in $(seq 1 254); do hosts+=("198.18.8.$i"); done
as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all)

in_cli() { (cd "$work" && ip netns exec "$ns_cli" "$@"); }
# One run as user 65534: wall milliseconds, from the shell's own clock.
run_ms() {
  in_cli "${as_user[@]}" bash -c 's=$EPOCHREALTIME; "$@" >/dev/null 2>&1; e=$EPOCHREALTIME; echo "$s $e"' _ "$@" |
    awk '{ printf "%.1f\n", ($2 - $1) * 1000 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "== correctness (user 65534)"
echo "kelvano-cli status --tcp 22: on $(in_cli "${as_user[@]}" "$cli" status --tcp 22 "${hosts[@]}" | grep -c $'\ton\t' || true) of ${#hosts[@]} (54 expected)"
echo "kelvano-cli status (echo):   on $(in_cli "${as_user[@]}" "$cli" status "${hosts[@]}" | grep -c $'\ton\t' || true) of ${#hosts[@]} (27 expected)"
have_nmap=
if command -v nmap >/dev/null; then
  have_nmap=1
  echo "nmap -sn -PS22:              up $(in_cli "${as_user[@]}" nmap -n -sn -PS22 "${hosts[@]}" | grep -c 'Host is up' || true) of ${#hosts[@]}"
else
  echo "nmap is not installed: no comparison"
fi

echo "== status of ${#hosts[@]} addresses (200 silent), timeout 1000 ms, user 65534, $runs runs, wall ms"
tcp=() echo_only=() nmap_runs=()
for _ in $(seq "$runs"); do
  tcp+=("$(run_ms "$cli" status --timeout 1000 --tcp 22 "${hosts[@]}")")
  echo_only+=("$(run_ms "$cli" status --timeout 1000 "${hosts[@]}")")
  [[ -n $have_nmap ]] && nmap_runs+=("$(run_ms nmap -n -sn -PS22 "${hosts[@]}")")
done
report() { printf '%-30s %s  median %s\n' "$1" "$(printf '%s ' "${@:2}")" "$(printf '%s\n' "${@:2}" | median)"; }
report "kelvano-cli status --tcp 22" "${tcp[@]}"
report "kelvano-cli status" "${echo_only[@]}"
[[ -n $have_nmap ]] && report "nmap -sn -PS22" "${nmap_runs[@]}"
echo "goal: --tcp 22 median <= 1200 ms$([[ -n $have_nmap ]] && echo ' and <= 0.5 x nmap')"
