#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real kelvano finding the computers of its network: Ctrl+F opens the
# search dialog, the computers it finds are ticked by keyboard and added
# once; a second search shows every one of them as present, so nothing can
# be added twice; MAC.ini after the close holds each once.
#
#   app 198.51.100.1/24 --- peer: a bridge, itself 198.51.100.2   02:00:00:00:51:02
#                                  pc11  198.51.100.11  02:00:00:00:51:11 ("drucker" in the app's hosts file)
#                                  pc12  198.51.100.12  02:00:00:00:51:12 (in the list already)
#
# Usage: search_dialog.sh <build-dir>. Exit 77 = skipped (not root, no
# namespaces, a tool missing outside CI). Screenshots go to <build-dir>/e2e/.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.bash"

e2e_init "${1:?usage: search_dialog.sh <build-dir>}" search-dialog python3
# The peer becomes the network's switch: its end of the link and a veth
# pair to each further computer are ports of a bridge that holds the
# peer's own address.
PEER_LINK=$(ip -n "$E2E_NS_PEER" -o link show | awk -F': ' '$2 ~ /^kve/ { sub(/@.*/, "", $2); print $2 }')
[[ -n $PEER_LINK ]] || e2e_fail "no link in the peer"
{
  ip -n "$E2E_NS_PEER" addr flush dev "$PEER_LINK" &&
    ip -n "$E2E_NS_PEER" link add br0 address 02:00:00:00:51:02 type bridge &&
    ip -n "$E2E_NS_PEER" link set "$PEER_LINK" master br0 &&
    ip -n "$E2E_NS_PEER" addr add "$E2E_PEER_ADDRESS/$E2E_PREFIX_LENGTH" dev br0 &&
    ip -n "$E2E_NS_PEER" link set br0 up
} || e2e_fail "cannot make the peer a bridge"
for i in 11 12; do
  ns="kve2e-$E2E_NAME-$$-pc$i"
  ip netns add "$ns" || e2e_fail "cannot make $ns"
  E2E_NS_EXTRA+=("$ns")
  {
    ip link add "kve$$c$i" netns "$ns" address "02:00:00:00:51:$i" type veth peer name "kve$$b$i" netns "$E2E_NS_PEER" &&
      ip -n "$E2E_NS_PEER" link set "kve$$b$i" master br0 up &&
      ip -n "$ns" addr add "198.51.100.$i/$E2E_PREFIX_LENGTH" dev "kve$$c$i" &&
      ip -n "$ns" link set lo up &&
      ip -n "$ns" link set "kve$$c$i" up
  } || e2e_fail "cannot plug $ns into the peer's bridge"
done
e2e_add_host 198.51.100.11 drucker

MAIN='^Kelvano V0\.1$'
SEARCH='^Computer im Netz suchen$'
# A /24 is searched in about 1.5 s; names come from the hosts file at once
# (and would be given up on after 2 s).
readonly SEARCH_SECONDS=5

# --- The list file: the computer at .12, its MAC written with colons ------------------
text() { e2e_list_text "$1"; }
{
  printf 'LISTVIEW01\x00'
  printf '\x04\x00\x01'; text "198.51.100.12"; text "Keller"; text "02:00:00:00:51:12"; text " "
} >"$E2E_WORK/MAC.ini"

e2e_start_x
e2e_start_kelvano
main=$(e2e_wait_window "$MAIN") || e2e_fail "the main window did not appear"

# --- The first search: tick every row, add ------------------------------------------------
e2e_keys "$main" ctrl+f
search=$(e2e_wait_window "$SEARCH") || e2e_fail "Ctrl+F opened no search dialog"
sleep "$SEARCH_SECONDS"
e2e_screenshot search_dialog "$search"
# The rows: .2, .11 (drucker), .12 (present: Space does nothing there).
# Return presses the default button, Hinzufügen.
e2e_keys "$search" Home space Down space Down space Return
e2e_wait_gone "$SEARCH"
echo "ok: the two new computers added"

# --- The second search: every row present, nothing to add ----------------------------------
e2e_keys "$main" ctrl+f
search=$(e2e_wait_window "$SEARCH") || e2e_fail "Ctrl+F opened no search dialog the second time"
sleep "$SEARCH_SECONDS"
e2e_screenshot search_dialog_again "$search"
e2e_keys "$search" Home space Down space Down space Return
sleep 0.5
[[ -n $(e2e_window "$SEARCH") ]] || e2e_fail "the second search added something: every computer is in the list"
e2e_keys "$search" Escape
e2e_wait_gone "$SEARCH"
echo "ok: the second search offered nothing to add"

# --- Beenden, then the file ----------------------------------------------------------------
e2e_program_menu "$main" Beenden1 Return
e2e_wait_exit

e2e_check_list '
texts = [t for _, t in entries]
assert len(texts) == 3, texts
assert texts[0][:3] == [b"198.51.100.12", b"Keller", b"02:00:00:00:51:12"], texts[0]
assert texts[1] == [b"198.51.100.2", b"198.51.100.2", b"02-00-00-00-51-02", b" "], texts[1]
assert texts[2] == [b"drucker", b"drucker", b"02-00-00-00-51-11", b" "], texts[2]
'
echo "ok: MAC.ini holds each computer once"
echo "PASS"
