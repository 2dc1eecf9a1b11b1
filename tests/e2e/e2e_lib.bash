# Shared setup of the end-to-end scripts (sourced, not a test itself: only
# tests/e2e/*.sh are tests).
#
# The program runs under Xvfb inside a network namespace that the script
# makes, in a temporary working directory, driven by xdotool. Name lookups
# inside the namespace see only its own hosts file, so no name ever reaches
# a real nameserver.
#
#   e2e_init <build-dir> <name>   checks, namespace, working dir, cleanup trap
#   e2e_start_x                   Xvfb inside the namespace
#   e2e_in_ns <command...>        a command in the namespace on that display
#   e2e_start_kelvano             the program in the working dir
#   e2e_wait_window <regex>       id of the first window whose name matches
#                                 (fails with 1: call as id=$(...) || e2e_fail ...)
#   e2e_wait_exit                 waits for the program to end
#   e2e_fail <message>            reports and ends the script with 1
#   e2e_skip <reason>             ends the script with 77

E2E_NS=""
E2E_WORK=""
E2E_DISPLAY=""
E2E_XVFB_PID=""
E2E_KELVANO_PID=""

e2e_skip() {
  echo "SKIP: $*"
  exit 77
}

e2e_fail() {
  echo "FAIL: $*" >&2
  local log
  for log in kelvano xvfb; do
    if [[ -n "$E2E_WORK" && -s "$E2E_WORK/$log.log" ]]; then
      echo "--- $log output (display $E2E_DISPLAY) ---" >&2
      cat "$E2E_WORK/$log.log" >&2
    fi
  done
  exit 1
}

e2e_cleanup() {
  [[ -n "$E2E_KELVANO_PID" ]] && kill "$E2E_KELVANO_PID" 2>/dev/null
  [[ -n "$E2E_XVFB_PID" ]] && kill "$E2E_XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  if [[ -n "$E2E_NS" ]]; then
    ip netns delete "$E2E_NS" 2>/dev/null
    rm -rf "/etc/netns/$E2E_NS"
  fi
  [[ -n "$E2E_WORK" ]] && rm -rf "$E2E_WORK"
}

e2e_init() {
  local build_dir="$1" name="$2"
  E2E_BIN="$(cd "$build_dir" 2>/dev/null && pwd)/src/kelvano"
  [[ $(id -u) -eq 0 ]] || e2e_skip "needs root to make a network namespace"
  local tool
  for tool in ip Xvfb xdotool xclip; do
    command -v "$tool" >/dev/null || e2e_skip "$tool is not installed"
  done
  [[ -x "$E2E_BIN" ]] || e2e_fail "no program at $E2E_BIN"

  trap e2e_cleanup EXIT
  E2E_NS="kelvano-$name-$$"
  ip netns add "$E2E_NS" 2>/dev/null || e2e_skip "cannot make a network namespace here"
  ip -n "$E2E_NS" link set lo up
  # Lookups inside the namespace: the hosts file only, nothing else.
  mkdir -p "/etc/netns/$E2E_NS"
  printf '127.0.0.1 localhost\n' >"/etc/netns/$E2E_NS/hosts"
  printf 'nameserver 127.0.0.1\n' >"/etc/netns/$E2E_NS/resolv.conf"
  printf 'hosts: files\n' >"/etc/netns/$E2E_NS/nsswitch.conf"

  E2E_WORK=$(mktemp -d /tmp/kelvano-e2e.XXXXXX)
  mkdir -m 700 "$E2E_WORK/runtime"
}

e2e_in_ns() {
  ip netns exec "$E2E_NS" env DISPLAY="$E2E_DISPLAY" "$@"
}

# Display numbers from a range of their own, clear of the low numbers other
# X servers on the machine pick; a number whose server does not come up
# (taken meanwhile) is given up for the next one.
e2e_start_x() {
  local display i
  command -v xdpyinfo >/dev/null || e2e_skip "xdpyinfo is not installed"
  for ((display = 400 + $$ % 200; display < 700 + $$ % 200; display += 7)); do
    [[ -e "/tmp/.X$display-lock" ]] && continue
    ip netns exec "$E2E_NS" Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp \
      >"$E2E_WORK/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    E2E_DISPLAY=":$display"
    for ((i = 0; i < 50; i++)); do
      kill -0 "$E2E_XVFB_PID" 2>/dev/null || break
      e2e_in_ns xdpyinfo >/dev/null 2>&1 && return 0
      sleep 0.1
    done
    kill "$E2E_XVFB_PID" 2>/dev/null
    wait "$E2E_XVFB_PID" 2>/dev/null
    E2E_XVFB_PID=""
  done
  e2e_fail "Xvfb did not start: $(cat "$E2E_WORK/xvfb.log")"
}

# German locale for the program (its code page follows the locale); the
# C library may lack the locale, Qt reads the name from LANG.
e2e_start_kelvano() {
  (cd "$E2E_WORK" && exec ip netns exec "$E2E_NS" env -i PATH="$PATH" HOME="$E2E_WORK" \
    XDG_RUNTIME_DIR="$E2E_WORK/runtime" DISPLAY="$E2E_DISPLAY" QT_QPA_PLATFORM=xcb \
    LANG=de_DE.UTF-8 "$E2E_BIN") >"$E2E_WORK/kelvano.log" 2>&1 &
  E2E_KELVANO_PID=$!
}

e2e_wait_window() {
  local pattern="$1" id i
  for ((i = 0; i < 100; i++)); do
    id=$(e2e_in_ns xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1)
    if [[ -n "$id" ]]; then
      echo "$id"
      return 0
    fi
    if ! kill -0 "$E2E_KELVANO_PID" 2>/dev/null; then
      echo "the program ended while waiting for '$pattern'" >&2
      return 1
    fi
    sleep 0.2
  done
  echo "no window named '$pattern'" >&2
  return 1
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
