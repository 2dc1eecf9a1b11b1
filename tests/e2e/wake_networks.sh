#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real kelvano on a computer with two networks and no gateway: each
# press of the wake button puts exactly one magic packet on each network,
# from the one source port of the run, and no error box comes (the routing
# table alone has no way to 255.255.255.255 there: "Network is
# unreachable").
#
#   app 198.51.100.1/24 --- peer   198.51.100.2 (silent to echo requests)
#   app 192.0.2.1/24    --- second 192.0.2.2
#
# Both far ends record what arrives on UDP port 80.
#
# Usage: wake_networks.sh <build-dir>. Exit 77 = skipped (not root, no
# namespaces, a tool missing outside CI). Screenshots go to <build-dir>/e2e/.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.bash"

e2e_init "${1:?usage: wake_networks.sh <build-dir>}" wake-networks python3
ip -n "$E2E_NS_APP" route del default || e2e_fail "cannot remove the app's default route"
e2e_add_peer second 192.0.2.1/24 192.0.2.2/24
SECOND="$E2E_LAST_PEER"
e2e_in_peer sysctl -q -w net.ipv4.icmp_echo_ignore_all=1 || e2e_fail "cannot make the peer silent"

AT_PEER="$E2E_WORK/peer.txt"
AT_SECOND="$E2E_WORK/second.txt"
e2e_record_datagrams "$E2E_NS_PEER" 80 "$AT_PEER"
e2e_record_datagrams "$SECOND" 80 "$AT_SECOND"

MAIN='^Kelvano V0\.1$'
BOX='^Kelvano$'

# --- The list file: the silent peer ------------------------------------------------------
text() { e2e_list_text "$1"; }
{
  printf 'LISTVIEW01\x00'
  printf '\x04\x00\x01'; text "$E2E_PEER_ADDRESS"; text "Keller"; text "00-AA-BB-CC-DD-EE"; text " "
} >"$E2E_WORK/MAC.ini"

e2e_start_x
e2e_start_kelvano
main=$(e2e_wait_window "$MAIN") || e2e_fail "the main window did not appear"
MENU_HEIGHT=$(e2e_menu_height "$main")
EXPECTED_PACKET=$(python3 -c 'print("ff" * 6 + "00aabbccddee" * 16)')

lines() { wc -l <"$1"; }
# Both files hold <n> lines: the magic packet, each from its own network's
# address, all from one source port.
check_datagrams() {
  local n="$1" file source line port=""
  for file in "$AT_PEER" "$AT_SECOND"; do
    e2e_poll 30 test "$(lines "$file")" -ge "$n" || e2e_fail "$(basename "$file" .txt) received $(lines "$file") datagrams, not $n"
  done
  # Anything more would have come with the rest.
  sleep 0.5
  for file in "$AT_PEER" "$AT_SECOND"; do
    [[ $(lines "$file") == "$n" ]] || e2e_fail "$(basename "$file" .txt) received: $(cat "$file")"
    [[ $file == "$AT_PEER" ]] && source=$E2E_APP_ADDRESS || source=192.0.2.1
    while read -r line; do
      read -r -a fields <<<"$line"
      [[ ${fields[0]} == "$EXPECTED_PACKET" ]] || e2e_fail "wrong packet: ${fields[0]}"
      [[ ${fields[1]} == "$source" ]] || e2e_fail "from ${fields[1]}, not $source"
      [[ -z $port || ${fields[2]} == "$port" ]] || e2e_fail "source ports ${fields[2]} and $port in one run"
      port=${fields[2]}
    done <"$file"
  done
}

# The silent peer, first in the list and selected, reads "NA (Aus)": the
# wake button is enabled.
for press in 1 2; do
  e2e_click "$main" 220 $((MENU_HEIGHT + 228))
  check_datagrams "$press"
  [[ -z $(e2e_window "$BOX") ]] || e2e_fail "a box came after press $press"
  echo "ok: press $press put one packet on each network"
done
e2e_screenshot wake_networks "$main"
echo "PASS"
