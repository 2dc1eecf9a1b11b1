#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real kelvano under Xvfb, driven by keys and clicks, inside a network
# namespace of its own joined to a peer namespace that stays silent to echo
# requests and listens for wake datagrams on UDP port 80 (the namespaces and
# the display come from e2e_lib.bash; "silent-pc" is the peer's name in the
# app's hosts file).
#
# The list starts as three entries: 127.0.0.1 (answers), silent-pc (silent)
# and gone-pc (a name nobody knows). Checked: the first refresh's box comes
# before the main window is mapped, the wake datagram the peer receives, F5,
# Ins (add dialog), Del and its OK box, the language submenu, F9, Beenden,
# and the bytes of MAC.ini after the close.
#
# Usage: main_window.sh <build-dir>. Exit 77 = skipped (not root, no
# namespaces, a tool missing outside CI). Screenshots go to <build-dir>/e2e/.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.bash"

e2e_init "${1:?usage: main_window.sh <build-dir>}" main-window python3
e2e_add_host "$E2E_PEER_ADDRESS" silent-pc
e2e_in_peer sysctl -q -w net.ipv4.icmp_echo_ignore_all=1 || e2e_fail "cannot make the peer silent"

# The peer writes every datagram it receives on port 80 as one hex line; the
# ready file says its socket is bound.
DATAGRAMS="$E2E_WORK/datagrams.txt"
: >"$DATAGRAMS"
e2e_in_peer python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 80))
open(sys.argv[2], "w").close()
with open(sys.argv[1], "a") as out:
    while True:
        data, _ = s.recvfrom(4096)
        out.write(data.hex() + "\n")
        out.flush()
' "$DATAGRAMS" "$E2E_WORK/listener.ready" >"$E2E_WORK/listener.log" 2>&1 </dev/null &
e2e_poll 50 test -e "$E2E_WORK/listener.ready" || e2e_fail "the peer's listener did not start"

e2e_start_x

MAIN='^Kelvano V0\.1$'
BOX='^Kelvano$'
ADD='^Hinzufügen\.\.\.$'
QUESTION='^Einträge löschen$'
ABOUT='^Info\.\.\.$'

# --- The list file: three entries in the newer format ---------------------------
# entry: count 4, flags 01, 4 texts
text() { e2e_list_text "$1"; }
{
  printf 'LISTVIEW01\x00'
  printf '\x04\x00\x01'; text "127.0.0.1"; text "Lokal"; text "00-11-22-33-44-55"; text " "
  printf '\x04\x00\x01'; text "silent-pc"; printf '\x04\x00B\xfcro'; text "00-AA-BB-CC-DD-EE"; text " "
  printf '\x04\x00\x01'; text "gone-pc"; text "Flur"; text "00-11-22-33-44-77"; text " "
} >"$E2E_WORK/MAC.ini"

# --- Start: the first refresh's box comes before the main window ---------------
e2e_start_kelvano
box=$(e2e_wait_window "$BOX") || e2e_fail "no box for the unknown host at start"
[[ -n $(e2e_window "$MAIN") ]] && e2e_fail "the main window was mapped before the first refresh ended"
e2e_keys "$box" Return
main=$(e2e_wait_window "$MAIN") || e2e_fail "the main window did not appear"
echo "main window: $(e2e_x getwindowgeometry "$main" | tr '\n' ' ')"

# --- Wake the silent computer ---------------------------------------------------
# The first entry is selected; Down selects silent-pc, whose status reads
# "NA (Aus)", so the wake button is enabled.
e2e_keys "$main" Down
sleep 0.3
# The window alone: the README shows this picture (docs/main-window.png).
e2e_screenshot main_window "$main"
MENU_HEIGHT=$(e2e_menu_height "$main")
e2e_click "$main" 220 $((MENU_HEIGHT + 228))
e2e_poll 30 test -s "$DATAGRAMS" || e2e_fail "the peer received no wake datagram"
EXPECTED_PACKET=$(python3 -c 'print("ff" * 6 + "00aabbccddee" * 16)')
[[ "$(head -1 "$DATAGRAMS")" == "$EXPECTED_PACKET" ]] || e2e_fail "wrong wake datagram: $(head -1 "$DATAGRAMS")"
[[ "$(wc -l <"$DATAGRAMS")" == 1 ]] || e2e_fail "more than one datagram: $(cat "$DATAGRAMS")"
echo "ok: wake datagram received by the peer"

# --- Delete gone-pc: Del, then OK in the question ---------------------------------
# The click left the focus on the button; Shift+Tab takes it back to the list.
e2e_keys "$main" shift+Tab Down Delete
question=$(e2e_wait_window "$QUESTION") || e2e_fail "Del asked nothing"
e2e_keys "$question" Return
e2e_wait_gone "$QUESTION"
echo "ok: Del with OK"

# --- Ins: add neu-pc through the dialog -----------------------------------------
e2e_keys "$main" Insert
add=$(e2e_wait_window "$ADD") || e2e_fail "Ins opened no add dialog"
e2e_type "$add" "neu-pc"
e2e_x key Tab
e2e_x type --delay 40 "Neu"
e2e_x key Tab
e2e_x type --delay 40 "00-12-34-56-78-9A"
e2e_x key Tab space
e2e_wait_gone "$ADD"
echo "ok: Ins added an entry"

# --- The language submenu: Programm > Sprache > English ----------------------------
e2e_program_menu "$main" Sprache1 Right
sleep 0.3
e2e_screenshot main_window_language_menu
e2e_x key --delay 120 Down Return
sleep 0.3

# --- F5 in English: the new name is unknown -------------------------------------
e2e_keys "$main" F5
box=$(e2e_wait_window "$BOX") || e2e_fail "F5 showed no box for the unknown host"
e2e_keys "$box" Return
e2e_wait_gone "$BOX"
e2e_screenshot main_window_english
echo "ok: F5 refreshed"

# --- F9: the about box --------------------------------------------------------------
e2e_keys "$main" F9
about=$(e2e_wait_window "$ABOUT") || e2e_fail "F9 opened no about box"
e2e_keys "$about" Escape
e2e_wait_gone "$ABOUT"
echo "ok: F9"

# --- Beenden: Programm > Beenden, then the file --------------------------------------
e2e_program_menu "$main" Beenden1
sleep 0.3
e2e_screenshot main_window_program_menu
e2e_x key Return
e2e_wait_exit
echo "ok: Beenden ended the program"

e2e_check_list '
assert [t[0] for _, t in entries] == [b"127.0.0.1", b"silent-pc", b"neu-pc"], entries
assert all(flags == 1 for flags, _ in entries)
assert entries[0][1][1:3] == [b"Lokal", b"00-11-22-33-44-55"]
assert re.fullmatch(rb"\d+ ms \(On\)", entries[0][1][3]), entries[0][1][3]
assert entries[1][1][1:] == [b"B\xfcro", b"00-AA-BB-CC-DD-EE", b"NA (Off)"], entries[1]
assert entries[2][1][1:] == [b"Neu", b"00-12-34-56-78-9A", b"Error"], entries[2]
'
echo "ok: MAC.ini holds the three entries with their English statuses"
echo "PASS"
