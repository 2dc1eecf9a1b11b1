# SPDX-License-Identifier: GPL-3.0-or-later
# Shared setup of the end-to-end scripts (sourced, not a test itself: only
# tests/e2e/*.sh are tests).
#
# The program runs under Xvfb inside a network namespace that the script
# makes ("app"), joined by a veth pair to a second one ("peer"), in a
# temporary working directory, driven by xdotool:
#
#   app    198.51.100.1/24, default route to the peer, so a limited broadcast
#          leaves through the link; Xvfb, the program and xdotool run here
#   peer   198.51.100.2/24; whatever the script starts there
#
# Name lookups in both see only their own hosts file, so no name ever reaches
# a real nameserver.
#
# Setting up
#   e2e_init <build-dir> <name> [tool...]   root, tools, namespaces, working
#                                 dir, cleanup trap; the tools beyond the
#                                 common ones are those the script needs
#   e2e_add_host <address> <name> a line in the app's hosts file
#   e2e_add_peer <short> <app-cidr> <peer-cidr>
#                                 one more namespace, joined to the app by a
#                                 veth pair of its own (no route beyond it);
#                                 its name is left in E2E_LAST_PEER, its end
#                                 of the link in E2E_LAST_PEER_LINK
#   e2e_record_datagrams <ns> <port> <file>
#                                 every UDP datagram to <port> in <ns> as a
#                                 line "<payload hex> <source address>
#                                 <source port>"; returns once it listens
#   e2e_start_x                   Xvfb in the app, German keyboard layout
#   e2e_start_accessibility       a D-Bus session bus in the app, on which the
#                                 accessibility bus starts when first asked;
#                                 the program then serves its accessibility
#                                 tree there (after e2e_start_x)
#   e2e_start_kelvano             the program in the working dir, German locale
# Running commands
#   e2e_in_app <command...>       a command in the app on the display
#   e2e_in_peer <command...>      a command in the peer
#   e2e_x <xdotool arguments...>  xdotool in the app on the display
#   e2e_atspi <python>            Python in the app with pyatspi imported, on
#                                 the session bus of e2e_start_accessibility;
#                                 `program()` is the program's accessible
#                                 application, `find(node, role, name)` the
#                                 first node below with that role name and
#                                 name (a regular expression), `nodes(node)`
#                                 every node below, `states(node)` its state
#                                 names ("checkable", "checked", ...)
#   e2e_poll <tenths> <command...>  polls until the command succeeds
# Windows (patterns are extended regular expressions on visible windows' titles)
#   e2e_window <regex>            id of the first match, empty when none
#   e2e_wait_window <regex>       waits for one; prints its id, or returns 1
#                                 (call as id=$(...) || e2e_fail ...)
#   e2e_wait_gone <regex>         waits until none is left, or fails
#   e2e_focus <id>                pointer into the window and keyboard focus
#   e2e_keys <id> <key...>        focus, then the keys
#   e2e_type <id> <text>          focus, then the text
#   e2e_click <id> <x> <y>        a left click at a place inside the window
#   e2e_screenshot <name> [<id>]  the screen, or only window <id>, as
#                                 <build-dir>/e2e/<name>.png
#   e2e_wait_exit                 waits for the program to end, or fails
#   e2e_menu_height <id>          the height of the main window's menu bar
#                                 (the client area below it is 249 high)
#   e2e_program_menu <id> <item> [key...]
#                                 opens the main window's Programm menu with
#                                 a click and goes down to <item> (an entry of
#                                 E2E_PROGRAM_MENU) by keys, then the keys
# The list file
#   e2e_list_text <text>          one text as the list file holds it (under
#                                 256 bytes): 2-byte little-endian length, bytes
#   e2e_check_list <python>       reads $E2E_WORK/MAC.ini (newer format) into
#                                 `entries`, a list of (flags, [texts]) with
#                                 texts as bytes, prints it and runs the given
#                                 Python assertions on it; fails the script
#                                 when the file or an assertion is wrong
# Ending
#   e2e_fail <message>            reports with the logs and a screenshot
#                                 (<name>-failure.png), ends the script with 1
#   e2e_skip <reason>             ends the script with 77
#
# Every exit path runs e2e_cleanup: it ends everything running inside the two
# namespaces and removes them, their /etc/netns files and the working dir.

E2E_NAME=""
E2E_BUILD=""
E2E_BIN=""
E2E_SHOTS=""
E2E_WORK=""
E2E_NS_APP=""
E2E_NS_PEER=""
E2E_DISPLAY=""
E2E_KELVANO_PID=""
E2E_SESSION_BUS=""
E2E_NS_EXTRA=()
E2E_LAST_PEER=""
E2E_LAST_PEER_LINK=""

# The items of the main window's Programm menu in order, as the keys reach
# them (the separator is passed over).
readonly E2E_PROGRAM_MENU=(NeuerEintrag1 Eintragloeschen2 Listeaktualisieren2 ComputerSuchen1 Zeitplan1 Sprache1 Beenden1)

readonly E2E_APP_ADDRESS=198.51.100.1
readonly E2E_PEER_ADDRESS=198.51.100.2
readonly E2E_PREFIX_LENGTH=24
# What every script needs: namespaces, the X server, the keys and a check
# that the server is up. Screenshots (import) are no check: without import a
# script runs on and only notes it, except in CI.
readonly E2E_COMMON_TOOLS=(ip Xvfb xdpyinfo setxkbmap xdotool)

e2e_skip() {
  echo "SKIP: $*"
  exit 77
}

e2e_fail() {
  echo "FAIL: $*" >&2
  local log
  # What the screen showed when it went wrong, for whoever reads the log.
  if [[ -n "$E2E_DISPLAY" ]] && command -v import >/dev/null; then
    mkdir -p "$E2E_SHOTS"
    e2e_in_app import -window root "$E2E_SHOTS/$E2E_NAME-failure.png" 2>/dev/null &&
      echo "screen at the failure: $E2E_SHOTS/$E2E_NAME-failure.png" >&2
  fi
  if [[ -n "$E2E_WORK" ]]; then
    for log in "$E2E_WORK"/*.log; do
      [[ -s "$log" ]] || continue
      echo "--- $(basename "$log" .log) output (display $E2E_DISPLAY) ---" >&2
      cat "$log" >&2
    done
  fi
  exit 1
}

# CI installs every tool (tools/test); a skip there would hide a missing
# install step, so there a missing tool is a failure.
e2e_missing_tool() {
  if [[ -n "${CI:-}" ]]; then
    e2e_fail "$1 is not installed (CI installs it: see tools/debian-packages-test)"
  fi
  e2e_skip "$1 is not installed"
}

# Processes in a namespace, asked to end first (Xvfb then removes its lock
# file), killed when they do not.
e2e_end_namespace_processes() {
  local ns="$1" i pids
  mapfile -t pids < <(ip netns pids "$ns" 2>/dev/null)
  ((${#pids[@]} == 0)) && return 0
  kill "${pids[@]}" 2>/dev/null
  for ((i = 0; i < 30; i++)); do
    mapfile -t pids < <(ip netns pids "$ns" 2>/dev/null)
    ((${#pids[@]} == 0)) && return 0
    sleep 0.1
  done
  kill -9 "${pids[@]}" 2>/dev/null
}

e2e_cleanup() {
  local ns
  # The background jobs are subshells or `ip netns exec` itself; what they
  # started lives in the namespaces and is ended there.
  for ns in "$E2E_NS_APP" "$E2E_NS_PEER" "${E2E_NS_EXTRA[@]}"; do
    [[ -n "$ns" ]] && e2e_end_namespace_processes "$ns"
  done
  wait 2>/dev/null
  for ns in "$E2E_NS_APP" "$E2E_NS_PEER" "${E2E_NS_EXTRA[@]}"; do
    [[ -n "$ns" ]] || continue
    ip netns delete "$ns" 2>/dev/null
    rm -rf "/etc/netns/$ns"
  done
  [[ -n "$E2E_WORK" ]] && rm -rf "$E2E_WORK"
}

# Lookups inside a namespace: its hosts file only, and a nameserver nobody
# runs should anything ask for one.
e2e_write_netns_files() {
  local ns="$1"
  mkdir -p "/etc/netns/$ns"
  printf '127.0.0.1 localhost\n' >"/etc/netns/$ns/hosts"
  printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"/etc/netns/$ns/resolv.conf"
  printf 'hosts: files\n' >"/etc/netns/$ns/nsswitch.conf"
}

e2e_add_host() {
  printf '%s %s\n' "$1" "$2" >>"/etc/netns/$E2E_NS_APP/hosts"
}

e2e_make_namespaces() {
  local name="$1"
  # The process id keeps names apart when scripts run side by side; an
  # interface name has at most 15 characters.
  local veth_app="kve$$a" veth_peer="kve$$p"
  E2E_NS_APP="kve2e-$name-$$-app"
  ip netns add "$E2E_NS_APP" 2>/dev/null || {
    E2E_NS_APP=""
    e2e_skip "cannot make a network namespace here"
  }
  E2E_NS_PEER="kve2e-$name-$$-peer"
  ip netns add "$E2E_NS_PEER" || {
    E2E_NS_PEER=""
    e2e_fail "cannot make the peer namespace"
  }
  e2e_write_netns_files "$E2E_NS_APP"
  e2e_write_netns_files "$E2E_NS_PEER"

  ip link add "$veth_app" netns "$E2E_NS_APP" type veth peer name "$veth_peer" netns "$E2E_NS_PEER" \
    || e2e_fail "cannot make the veth pair"
  if ! {
    ip -n "$E2E_NS_APP" link set lo up &&
      ip -n "$E2E_NS_PEER" link set lo up &&
      ip -n "$E2E_NS_APP" addr add "$E2E_APP_ADDRESS/$E2E_PREFIX_LENGTH" dev "$veth_app" &&
      ip -n "$E2E_NS_PEER" addr add "$E2E_PEER_ADDRESS/$E2E_PREFIX_LENGTH" dev "$veth_peer" &&
      ip -n "$E2E_NS_APP" link set "$veth_app" up &&
      ip -n "$E2E_NS_PEER" link set "$veth_peer" up &&
      ip -n "$E2E_NS_APP" route add default via "$E2E_PEER_ADDRESS"
  }; then
    e2e_fail "cannot set up the link between the namespaces"
  fi
}

e2e_add_peer() {
  local short="$1" app_cidr="$2" peer_cidr="$3"
  local ns="kve2e-$E2E_NAME-$$-$short" veth_app="kve$$${short:0:3}a" veth_peer="kve$$${short:0:3}p"
  ip netns add "$ns" || e2e_fail "cannot make the namespace $ns"
  E2E_NS_EXTRA+=("$ns")
  e2e_write_netns_files "$ns"
  if ! {
    ip link add "$veth_app" netns "$E2E_NS_APP" type veth peer name "$veth_peer" netns "$ns" &&
      ip -n "$ns" link set lo up &&
      ip -n "$E2E_NS_APP" addr add "$app_cidr" dev "$veth_app" &&
      ip -n "$ns" addr add "$peer_cidr" dev "$veth_peer" &&
      ip -n "$E2E_NS_APP" link set "$veth_app" up &&
      ip -n "$ns" link set "$veth_peer" up
  }; then
    e2e_fail "cannot link $ns to the app"
  fi
  E2E_LAST_PEER="$ns"
  E2E_LAST_PEER_LINK="$veth_peer"
}

e2e_record_datagrams() {
  local ns="$1" port="$2" file="$3" ready="$3.ready"
  : >"$file"
  ip netns exec "$ns" python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", int(sys.argv[1])))
open(sys.argv[3], "w").close()
with open(sys.argv[2], "a") as out:
    while True:
        data, (address, port) = s.recvfrom(4096)
        out.write("%s %s %d\n" % (data.hex(), address, port))
        out.flush()
' "$port" "$file" "$ready" >"$file.log" 2>&1 </dev/null &
  e2e_poll 50 test -e "$ready" || e2e_fail "the datagram recorder in $ns did not start"
}

e2e_init() {
  local build_dir="$1" tool
  E2E_NAME="$2"
  shift 2
  E2E_BUILD=$(cd "$build_dir" 2>/dev/null && pwd) || e2e_fail "no build dir $build_dir"
  E2E_BIN="$E2E_BUILD/src/window/kelvano"
  E2E_SHOTS="$E2E_BUILD/e2e"
  [[ $(id -u) -eq 0 ]] || e2e_skip "needs root to make network namespaces"
  for tool in "${E2E_COMMON_TOOLS[@]}" "$@"; do
    command -v "$tool" >/dev/null || e2e_missing_tool "$tool"
  done
  [[ -x "$E2E_BIN" ]] || e2e_fail "no program at $E2E_BIN"

  trap e2e_cleanup EXIT
  trap 'exit 1' INT TERM HUP
  E2E_WORK=$(mktemp -d /tmp/kelvano-e2e.XXXXXX)
  mkdir -m 700 "$E2E_WORK/runtime"
  e2e_make_namespaces "$E2E_NAME"
}

e2e_in_app() {
  ip netns exec "$E2E_NS_APP" env DISPLAY="$E2E_DISPLAY" "$@"
}

e2e_in_peer() {
  ip netns exec "$E2E_NS_PEER" "$@"
}

e2e_x() {
  e2e_in_app xdotool "$@"
}

e2e_poll() {
  local tenths="$1" i
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# True when the server on display number $1 is the one with process id $2:
# an X client in the namespace falls back to the socket file, which a server
# of another namespace may own, so answering is not enough.
e2e_x_is_ours() {
  local lock="/tmp/.X$1-lock" pid="$2"
  [[ -r "$lock" && $(tr -d ' \n' <"$lock") == "$pid" ]] && e2e_in_app xdpyinfo >/dev/null 2>&1
}

# Display numbers from a range of their own, clear of the low numbers other
# X servers on the machine pick; a number whose server does not come up
# (taken meanwhile) is given up for the next one.
e2e_start_x() {
  local display i pid
  for ((display = 400 + $$ % 200; display < 700 + $$ % 200; display += 7)); do
    [[ -e "/tmp/.X$display-lock" || -e "/tmp/.X11-unix/X$display" ]] && continue
    E2E_DISPLAY=":$display"
    # A plain command in the background: $! is Xvfb itself. Without
    # -noreset the server starts over whenever its last client leaves: the
    # keyboard layout is lost and a client connecting meanwhile is refused.
    ip netns exec "$E2E_NS_APP" Xvfb "$E2E_DISPLAY" -screen 0 1024x768x24 -nolisten tcp -noreset \
      >"$E2E_WORK/xvfb.log" 2>&1 </dev/null &
    pid=$!
    for ((i = 0; i < 100; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      if e2e_x_is_ours "$display" "$pid"; then
        # A German keyboard has a key for "ü": xdotool then types it with
        # that key instead of remapping a spare one for a moment, which the
        # program may read after the mapping is gone.
        e2e_in_app setxkbmap de || e2e_fail "cannot set the German keyboard layout"
        e2e_in_app setxkbmap -query | grep -q '^layout: *de$' || e2e_fail "the German keyboard layout did not stay"
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  E2E_DISPLAY=""
  e2e_fail "Xvfb did not start"
}

# A session bus of the test's own, its socket in the working dir; the
# accessibility bus (at-spi-bus-launcher) and its registry start on it when
# the program first asks, as on a desktop. All of them live in the app
# namespace, so the cleanup ends them.
e2e_start_accessibility() {
  local address="unix:path=$E2E_WORK/session-bus"
  command -v dbus-daemon >/dev/null || e2e_missing_tool dbus-daemon
  [[ -x /usr/libexec/at-spi-bus-launcher ]] || e2e_missing_tool at-spi-bus-launcher
  "$E2E_SYSTEM_PYTHON" -c 'import pyatspi' 2>/dev/null || e2e_missing_tool "pyatspi (python3-pyatspi)"
  ip netns exec "$E2E_NS_APP" env -i PATH="$PATH" HOME="$E2E_WORK" XDG_RUNTIME_DIR="$E2E_WORK/runtime" \
    DISPLAY="$E2E_DISPLAY" dbus-daemon --session --nofork --nopidfile --address="$address" \
    >"$E2E_WORK/dbus.log" 2>&1 </dev/null &
  e2e_poll 50 test -S "$E2E_WORK/session-bus" || e2e_fail "the session bus did not start"
  E2E_SESSION_BUS="$address"
}

# German locale for the program (its code page follows the locale); the
# C library may lack the locale, Qt reads the name from LANG. With
# e2e_start_accessibility, it serves its accessibility tree whatever the
# desktop's settings say.
e2e_start_kelvano() {
  local accessibility=()
  [[ -n "$E2E_SESSION_BUS" ]] &&
    accessibility=(DBUS_SESSION_BUS_ADDRESS="$E2E_SESSION_BUS" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
  (cd "$E2E_WORK" && exec ip netns exec "$E2E_NS_APP" env -i PATH="$PATH" HOME="$E2E_WORK" \
    XDG_RUNTIME_DIR="$E2E_WORK/runtime" DISPLAY="$E2E_DISPLAY" QT_QPA_PLATFORM=xcb \
    LANG=de_DE.UTF-8 "${accessibility[@]}" "$E2E_BIN") >"$E2E_WORK/kelvano.log" 2>&1 </dev/null &
  E2E_KELVANO_PID=$!
}

# pyatspi is a module of the system's Python (python3-pyatspi), whichever
# python3 comes first in PATH.
readonly E2E_SYSTEM_PYTHON=/usr/bin/python3

e2e_atspi() {
  ip netns exec "$E2E_NS_APP" env -i PATH="$PATH" HOME="$E2E_WORK" XDG_RUNTIME_DIR="$E2E_WORK/runtime" \
    DISPLAY="$E2E_DISPLAY" DBUS_SESSION_BUS_ADDRESS="$E2E_SESSION_BUS" "$E2E_SYSTEM_PYTHON" - "$1" <<'EOF'
import re, sys, time, pyatspi

def nodes(node, depth=0):
    if node is None or depth > 14:
        return
    yield node
    for i in range(node.childCount):
        yield from nodes(node.getChildAtIndex(i), depth + 1)

def find(node, role, name):
    for n in nodes(node):
        if n.getRoleName() == role and re.fullmatch(name, n.name or ""):
            return n
    raise AssertionError("no %s named %r" % (role, name))

def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}

# The accessibility bus and its registry start when first asked: the
# program may take a moment to be listed.
def program():
    for _ in range(100):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "Kelvano":
                return app
        time.sleep(0.1)
    raise AssertionError("Kelvano is not on the accessibility bus")

exec(sys.argv[1])
EOF
}

# Titles are compared as the user sees them (_NET_WM_NAME, UTF-8), not as
# xdotool's search reads them: that goes by WM_NAME, which holds the UTF-8
# bytes as Latin-1 when the C library lacks the program's locale.
e2e_window() {
  local pattern="$1" id name
  for id in $(e2e_x search --onlyvisible --name . 2>/dev/null); do
    name=$(e2e_x getwindowname "$id" 2>/dev/null) || continue
    if [[ $name =~ $pattern ]]; then
      echo "$id"
      return 0
    fi
  done
}

e2e_wait_window() {
  local pattern="$1" id i
  for ((i = 0; i < 150; i++)); do
    id=$(e2e_window "$pattern")
    if [[ -n "$id" ]]; then
      echo "$id"
      return 0
    fi
    if ! kill -0 "$E2E_KELVANO_PID" 2>/dev/null; then
      echo "the program ended while waiting for '$pattern'" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "no window named '$pattern'" >&2
  return 1
}

e2e_wait_gone() {
  local pattern="$1" i
  for ((i = 0; i < 50; i++)); do
    [[ -z $(e2e_window "$pattern") ]] && return 0
    sleep 0.1
  done
  e2e_fail "window '$pattern' stayed open"
}

# There is no window manager: the keyboard goes to the window under the
# pointer unless one is given the focus, so both point at the target.
e2e_focus() {
  local id="$1" WIDTH HEIGHT
  eval "$(e2e_x getwindowgeometry --shell "$id" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
  [[ -n "${WIDTH:-}" ]] || e2e_fail "no window $id to focus"
  e2e_x mousemove --window "$id" $((WIDTH / 2)) $((HEIGHT / 2))
  e2e_x windowfocus --sync "$id"
  sleep 0.2
}

e2e_keys() {
  local id="$1"
  shift
  e2e_focus "$id"
  e2e_x key --delay 80 "$@"
}

e2e_type() {
  e2e_focus "$1"
  e2e_x type --delay 30 "$2"
}

# No --sync on the moves: xdotool then waits for a motion that never comes
# when the pointer is there already (15 s each). The server handles the
# move before the click all the same.
e2e_click() {
  e2e_x mousemove --window "$1" "$2" "$3" click 1
}

e2e_screenshot() {
  local file="$E2E_SHOTS/$1.png" window="${2:-root}"
  if ! command -v import >/dev/null; then
    [[ -n "${CI:-}" ]] && e2e_fail "import is not installed (imagemagick)"
    echo "note: no screenshot, import (imagemagick) is not installed"
    return 0
  fi
  mkdir -p "$E2E_SHOTS"
  e2e_in_app import -window "$window" "$file" 2>>"$E2E_WORK/screenshot.log" || e2e_fail "screenshot $file failed"
  echo "screenshot: $file"
}

e2e_wait_exit() {
  local i
  for ((i = 0; i < 100; i++)); do
    if ! kill -0 "$E2E_KELVANO_PID" 2>/dev/null; then
      wait "$E2E_KELVANO_PID" 2>/dev/null
      E2E_KELVANO_PID=""
      return 0
    fi
    sleep 0.1
  done
  e2e_fail "the program did not end"
}

e2e_menu_height() {
  local HEIGHT
  eval "$(e2e_x getwindowgeometry --shell "$1" | grep -E '^HEIGHT=[0-9]+$')"
  echo $((HEIGHT - 249))
}

# The bar's first title starts at the window's left edge.
e2e_program_menu() {
  local id="$1" item="$2" name downs=()
  shift 2
  for name in "${E2E_PROGRAM_MENU[@]}"; do
    downs+=(Down)
    [[ $name == "$item" ]] && break
  done
  [[ $name == "$item" ]] || e2e_fail "no item $item in the Programm menu"
  e2e_click "$id" 25 $(($(e2e_menu_height "$id") / 2))
  sleep 0.5
  e2e_x key --delay 120 "${downs[@]}" "$@"
}

e2e_list_text() {
  printf "\\x$(printf %02x "${#1}")\\x00%s" "$1"
}

e2e_check_list() {
  python3 - "$E2E_WORK/MAC.ini" "$1" <<'EOF' || e2e_fail "MAC.ini after close: see above"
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
exec(sys.argv[2])
EOF
}
