#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real kelvano watches a computer it woke come up: the peer ignores echo
# requests until its magic packet has arrived and at least 2 seconds have
# passed (and the script has seen the window still show it off); then it
# answers. Without F5 the entry turns "N ms (An)", no box comes, and closing
# the window saves that status in MAC.ini.
#
#   app 198.51.100.1/24 --- peer 198.51.100.2 (silent until woken)
#
# The status on screen is read as the user would copy it: Ctrl+C in the
# list, then the clipboard.
#
# Usage: wake_watch.sh <build-dir>. Exit 77 = skipped (not root, no
# namespaces, a tool missing outside CI). Screenshots go to <build-dir>/e2e/.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.bash"

e2e_init "${1:?usage: wake_watch.sh <build-dir>}" wake-watch python3 xclip
e2e_in_peer sysctl -q -w net.ipv4.icmp_echo_ignore_all=1 || e2e_fail "cannot make the peer silent"

ARRIVED="$E2E_WORK/arrived"   # the peer has received the magic packet
GO="$E2E_WORK/go"             # the script has looked: the peer may come up
UP="$E2E_WORK/up"             # the peer answers echo requests from now on
# The computer: asleep until its magic packet comes, up at least 2 s later.
e2e_in_peer python3 -c '
import os, socket, sys, time
arrived, go, up = sys.argv[1:4]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 80))
open(arrived + ".ready", "w").close()
while True:
    data, source = s.recvfrom(4096)
    if len(data) == 102 and data[:6] == b"\xff" * 6:
        break
open(arrived, "w").write(data.hex())
time.sleep(2)
for _ in range(600):
    if os.path.exists(go):
        break
    time.sleep(0.05)
with open("/proc/sys/net/ipv4/icmp_echo_ignore_all", "w") as f:
    f.write("0")
open(up, "w").close()
' "$ARRIVED" "$GO" "$UP" >"$E2E_WORK/peer.log" 2>&1 </dev/null &
e2e_poll 50 test -e "$ARRIVED.ready" || e2e_fail "the sleeping peer did not start"

MAIN='^Kelvano V0\.1$'
BOX='^Kelvano$'
readonly LIST_EMPTY_X=100 LIST_EMPTY_Y=190

text() { e2e_list_text "$1"; }
{
  printf 'LISTVIEW01\x00'
  printf '\x04\x00\x01'; text "$E2E_PEER_ADDRESS"; text "Keller"; text "00-AA-BB-CC-DD-EE"; text " "
} >"$E2E_WORK/MAC.ini"

e2e_start_x
e2e_start_kelvano
main=$(e2e_wait_window "$MAIN") || e2e_fail "the main window did not appear"
MENU_HEIGHT=$(e2e_menu_height "$main")

# Ctrl held down around C: the list copies when C comes up with Ctrl down.
press_copy() {
  e2e_x keydown ctrl key c keyup ctrl
}
# The entry's line as Ctrl+C copies it, after a click on the list's empty
# part (which gives the list the focus and leaves nothing selected, so the
# one entry is copied).
copied_line() {
  e2e_click "$main" "$LIST_EMPTY_X" "$LIST_EMPTY_Y"
  press_copy
  local i
  for ((i = 0; i < 30; i++)); do
    e2e_in_app xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null | sed -n 2p | grep . && return 0
    sleep 0.1
  done
  return 1
}
readonly LINE_PREFIX=$'198.51.100.2\tKeller\t00-AA-BB-CC-DD-EE\t'
readonly ON_LINE="^${LINE_PREFIX//./\\.}[0-9]+ ms \\(An\\)"$'\r$'

# The first refresh found the peer silent; the entry is selected, so the
# wake button is enabled. Press it.
e2e_click "$main" 220 $((MENU_HEIGHT + 228))
e2e_poll 50 test -s "$ARRIVED" || e2e_fail "no magic packet reached the peer"
[[ $(cat "$ARRIVED") == "ffffffffffff$(printf '00aabbccddee%.0s' {1..16})" ]] || e2e_fail "wrong packet: $(cat "$ARRIVED")"

# While it sleeps the window shows it off, after some rounds of the watch.
sleep 2.5
line=$(copied_line) || e2e_fail "Ctrl+C copied nothing"
[[ $line == "${LINE_PREFIX}NA (Aus)"$'\r' ]] || e2e_fail "before the peer came up the list read: $line"
[[ -e $UP ]] && e2e_fail "the peer came up too early for the check"
touch "$GO"
e2e_poll 100 test -e "$UP" || e2e_fail "the peer did not come up"

# Up: the entry turns on by itself, within a second or two (a round a
# second); no F5 is pressed.
for ((i = 0; i < 50; i++)); do
  line=$(copied_line) || e2e_fail "Ctrl+C copied nothing"
  [[ $line =~ $ON_LINE ]] && break
  sleep 0.2
done
[[ $line =~ $ON_LINE ]] || e2e_fail "the woken peer still reads: $line"
[[ -z $(e2e_window "$BOX") ]] || e2e_fail "a box came"
echo "ok: the woken peer turned on without F5: ${line#"$LINE_PREFIX"}"
e2e_screenshot wake_watch "$main"

# Programm -> Beenden, the menu's last item; closing writes MAC.ini.
e2e_click "$main" 25 10
sleep 0.5
e2e_x key Up Return
e2e_wait_exit
e2e_check_list '
assert len(entries) == 1, entries
assert entries[0][1][:3] == [b"198.51.100.2", b"Keller", b"00-AA-BB-CC-DD-EE"], entries[0]
assert re.fullmatch(rb"[0-9]+ ms \(An\)", entries[0][1][3]), entries[0][1][3]
'
echo "PASS"
