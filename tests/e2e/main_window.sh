#!/usr/bin/env bash
# The real kelvano under Xvfb, driven by keys and clicks, inside a network
# namespace of its own joined to a peer namespace that stays silent to echo
# requests and listens for wake datagrams on UDP port 80.
#
#   app namespace   198.51.100.1/24, default route to the peer (so the
#                   limited broadcast leaves through the link), hosts file
#                   with "silent-pc"; Xvfb, kelvano and xdotool run here
#   peer namespace  198.51.100.2/24, echo requests ignored, a UDP listener
#
# The list starts as three entries: 127.0.0.1 (answers), silent-pc (silent)
# and gone-pc (a name nobody knows). Checked: the first refresh's box comes
# before the main window is mapped, the wake datagram the peer receives, F5,
# Ins (add dialog), Del and its OK box, the language submenu, F9, Beenden,
# and the bytes of MAC.ini after the close.
#
# Usage: main_window.sh <build-dir>. Exit 77 = skipped (not root, no
# namespaces, a tool missing). A screenshot goes to <build-dir>/e2e/.
set -u

BUILD_DIR=$(cd "${1:-build}" && pwd)
KELVANO="$BUILD_DIR/src/kelvano"
SHOTS="$BUILD_DIR/e2e"

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

[ "$(id -u)" = 0 ] || skip "network namespaces need root"
for tool in ip Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || skip "'$tool' is not installed"
done
[ -x "$KELVANO" ] || fail "no program at $KELVANO"

SUFFIX=$$
NS_APP="kve2e-app-$SUFFIX"
NS_PEER="kve2e-peer-$SUFFIX"
WORK=$(mktemp -d /tmp/kelvano-e2e.XXXXXX)
PIDS=()

cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  # The background jobs are subshells; what they started inside the
  # namespaces (Xvfb, the listener, the program) is ended here.
  ip netns pids "$NS_APP" 2>/dev/null | xargs -r kill -9 2>/dev/null
  ip netns pids "$NS_PEER" 2>/dev/null | xargs -r kill -9 2>/dev/null
  ip netns del "$NS_APP" 2>/dev/null
  ip netns del "$NS_PEER" 2>/dev/null
  rm -rf "/etc/netns/$NS_APP" "/etc/netns/$NS_PEER" "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

ip netns add "$NS_APP" 2>/dev/null || skip "cannot make a network namespace here"
ip netns add "$NS_PEER" || fail "cannot make the peer namespace"

# --- The two hosts ------------------------------------------------------------
in_app() { ip netns exec "$NS_APP" "$@"; }
in_peer() { ip netns exec "$NS_PEER" "$@"; }

mkdir -p "/etc/netns/$NS_APP"
printf '127.0.0.1 localhost\n198.51.100.2 silent-pc\n' >"/etc/netns/$NS_APP/hosts"
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"/etc/netns/$NS_APP/resolv.conf"
printf 'hosts: files\n' >"/etc/netns/$NS_APP/nsswitch.conf"

VETH_APP="kvea$((SUFFIX % 100000))"
VETH_PEER="kvep$((SUFFIX % 100000))"
ip link add "$VETH_APP" netns "$NS_APP" type veth peer name "$VETH_PEER" netns "$NS_PEER" || fail "veth"
ip -n "$NS_APP" link set lo up
ip -n "$NS_PEER" link set lo up
ip -n "$NS_APP" addr add 198.51.100.1/24 dev "$VETH_APP"
ip -n "$NS_PEER" addr add 198.51.100.2/24 dev "$VETH_PEER"
ip -n "$NS_APP" link set "$VETH_APP" up
ip -n "$NS_PEER" link set "$VETH_PEER" up
ip -n "$NS_APP" route add default via 198.51.100.2
in_peer sysctl -q -w net.ipv4.icmp_echo_ignore_all=1 || fail "cannot make the peer silent"

# The peer writes every datagram it receives on port 80 as one hex line.
DATAGRAMS="$WORK/datagrams.txt"
: >"$DATAGRAMS"
in_peer python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 80))
with open(sys.argv[1], "a") as out:
    while True:
        data, _ = s.recvfrom(4096)
        out.write(data.hex() + "\n")
        out.flush()
' "$DATAGRAMS" &
PIDS+=($!)

# --- The display -----------------------------------------------------------------
DISPLAY_NUMBER=""
for n in $(seq 150 199); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { DISPLAY_NUMBER=$n; break; }
done
[ -n "$DISPLAY_NUMBER" ] || skip "no free X display number"
export DISPLAY=":$DISPLAY_NUMBER"
in_app Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)

# Polls a command (up to $1 tenths of a second) until it succeeds.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
wait_for 100 in_app xdotool getmouselocation || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"

# Windows are found by their exact caption, visible ones only.
window() { in_app xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
has_window() { [ -n "$(window "$1")" ]; }
no_window() { [ -z "$(window "$1")" ]; }
# Gives the window the keyboard focus (there is no window manager) and types.
keys_to() {
  local id
  id=$(window "$1") || return 1
  [ -n "$id" ] || fail "no window '$1' for keys $*"
  shift
  in_app xdotool windowfocus --sync "$id"
  sleep 0.2
  in_app xdotool key --delay 80 "$@"
}
screenshot() {
  mkdir -p "$SHOTS"
  if command -v import >/dev/null; then
    in_app import -window root "$1" 2>/dev/null || echo "note: screenshot failed"
  elif command -v xwd >/dev/null && command -v convert >/dev/null; then
    in_app xwd -root -silent | convert xwd:- "$1" || echo "note: screenshot failed"
  else
    echo "note: no screenshot tool (imagemagick) installed"
  fi
}

MAIN="Kelvano V0.1"
BOX="Kelvano"

# --- The list file: three entries in the newer format ---------------------------
# text: 2-byte little-endian length + bytes; entry: count 4, flags 01, 4 texts
text() { printf "\\x$(printf %02x "${#1}")\\x00%s" "$1"; }
{
  printf 'LISTVIEW01\x00'
  printf '\x04\x00\x01'; text "127.0.0.1"; text "Lokal"; text "00-11-22-33-44-55"; text " "
  printf '\x04\x00\x01'; text "silent-pc"; printf '\x04\x00B\xfcro'; text "00-AA-BB-CC-DD-EE"; text " "
  printf '\x04\x00\x01'; text "gone-pc"; text "Flur"; text "00-11-22-33-44-77"; text " "
} >"$WORK/MAC.ini"

# --- Start: the first refresh's box comes before the main window ---------------
(cd "$WORK" && exec ip netns exec "$NS_APP" "$KELVANO" >"$WORK/kelvano.log" 2>&1) &
KELVANO_PID=$!
PIDS+=($KELVANO_PID)

wait_for 150 has_window "$BOX" || fail "no box for the unknown host at start"
has_window "$MAIN" && fail "the main window was mapped before the first refresh ended"
keys_to "$BOX" Return
wait_for 100 has_window "$MAIN" || fail "the main window did not appear"
MAIN_ID=$(window "$MAIN")
echo "main window: $(in_app xdotool getwindowgeometry "$MAIN_ID" | tr '\n' ' ')"

# --- Wake the silent computer ---------------------------------------------------
# The first entry is selected; Down selects silent-pc, whose status reads
# "NA (Aus)", so the wake button is enabled.
keys_to "$MAIN" Down
sleep 0.3
screenshot "$SHOTS/main_window.png"
eval "$(in_app xdotool getwindowgeometry --shell "$MAIN_ID")"
MENU_HEIGHT=$((HEIGHT - 249))
in_app xdotool mousemove --sync $((X + 220)) $((Y + MENU_HEIGHT + 228)) click 1
wait_for 30 test -s "$DATAGRAMS" || fail "the peer received no wake datagram"
EXPECTED_PACKET=$(python3 -c 'print("ff" * 6 + "00aabbccddee" * 16)')
[ "$(head -1 "$DATAGRAMS")" = "$EXPECTED_PACKET" ] || fail "wrong wake datagram: $(head -1 "$DATAGRAMS")"
[ "$(wc -l <"$DATAGRAMS")" = 1 ] || fail "more than one datagram: $(cat "$DATAGRAMS")"
echo "ok: wake datagram received by the peer"

# --- Delete gone-pc: Del, then OK in the question ---------------------------------
# The click left the focus on the button; Shift+Tab takes it back to the list.
keys_to "$MAIN" shift+Tab Down Delete
wait_for 30 has_window "Einträge löschen" || fail "Del asked nothing"
keys_to "Einträge löschen" Return
wait_for 30 no_window "Einträge löschen" || fail "question stayed"
echo "ok: Del with OK"

# --- Ins: add neu-pc through the dialog -----------------------------------------
keys_to "$MAIN" Insert
wait_for 30 has_window "Hinzufügen..." || fail "Ins opened no add dialog"
ADD_ID=$(window "Hinzufügen...")
in_app xdotool windowfocus --sync "$ADD_ID"
sleep 0.2
in_app xdotool type --delay 40 "neu-pc"
in_app xdotool key Tab
in_app xdotool type --delay 40 "Neu"
in_app xdotool key Tab
in_app xdotool type --delay 40 "00-12-34-56-78-9A"
in_app xdotool key Tab space
wait_for 30 no_window "Hinzufügen..." || fail "add dialog stayed open"
echo "ok: Ins added an entry"

# --- The language submenu: Programm > Sprache > English ----------------------------
# The bar's first title starts at the window's left edge.
in_app xdotool mousemove --sync $((X + 25)) $((Y + MENU_HEIGHT / 2)) click 1
sleep 0.5
in_app xdotool key --delay 120 Down Down Down Down Right Down Return
sleep 0.3

# --- F5 in English: the new name is unknown -------------------------------------
keys_to "$MAIN" F5
wait_for 80 has_window "$BOX" || fail "F5 showed no box for the unknown host"
keys_to "$BOX" Return
wait_for 30 no_window "Kelvano" || fail "box stayed"
screenshot "$SHOTS/main_window_english.png"
echo "ok: F5 refreshed"

# --- F9: the about box --------------------------------------------------------------
keys_to "$MAIN" F9
wait_for 30 has_window "Info..." || fail "F9 opened no about box"
keys_to "Info..." Escape
wait_for 30 no_window "Info..." || fail "about box stayed"
echo "ok: F9"

# --- Beenden: Programm > Beenden, then the file --------------------------------------
in_app xdotool mousemove --sync $((X + 25)) $((Y + MENU_HEIGHT / 2)) click 1
sleep 0.5
in_app xdotool key --delay 120 Down Down Down Down Down Return
for _ in $(seq 50); do kill -0 "$KELVANO_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$KELVANO_PID" 2>/dev/null && fail "the program did not end after Beenden"
echo "ok: Beenden ended the program"

python3 - "$WORK/MAC.ini" <<'EOF' || fail "MAC.ini after close: see above"
import re, struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:11] == b"LISTVIEW01\x00", data[:11]
entries, at = [], 11
while at < len(data):
    count, flags = struct.unpack_from("<hB", data, at)
    at += 3
    texts = []
    for _ in range(count):
        (length,) = struct.unpack_from("<H", data, at)
        texts.append(data[at + 2 : at + 2 + length])
        at += 2 + length
    entries.append((flags, texts))
print("MAC.ini:", entries)
assert [t[0] for _, t in entries] == [b"127.0.0.1", b"silent-pc", b"neu-pc"], entries
assert all(flags == 1 for flags, _ in entries)
assert entries[0][1][1:3] == [b"Lokal", b"00-11-22-33-44-55"]
assert re.fullmatch(rb"\d+ ms \(On\)", entries[0][1][3]), entries[0][1][3]
assert entries[1][1][1:] == [b"B\xfcro", b"00-AA-BB-CC-DD-EE", b"NA (Off)"], entries[1]
assert entries[2][1][1:] == [b"Neu", b"00-12-34-56-78-9A", b"Error"], entries[2]
EOF
echo "ok: MAC.ini holds the three entries with their English statuses"
echo "PASS"
