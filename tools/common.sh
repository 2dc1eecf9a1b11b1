# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by tools/run and tools/test: install what is missing, then build.
set -euo pipefail
KELVANO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KELVANO_BUILD=${KELVANO_BUILD:-$KELVANO_ROOT/build}
# How long apt-get waits for another package manager (unattended upgrades, a
# software centre, a second apt-get) to let go of its lock, in seconds.
KELVANO_APT_LOCK_TIMEOUT=${KELVANO_APT_LOCK_TIMEOUT:-600}
KELVANO_APT_RETRY_SECONDS=${KELVANO_APT_RETRY_SECONDS:-5}

# apt-get as root, waiting for dpkg's lock rather than failing at once.
kelvano_apt_get() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive LC_ALL=C apt-get -o DPkg::Lock::Timeout="$KELVANO_APT_LOCK_TIMEOUT" "$@"
}

# apt-get update. apt (2.6) waits for dpkg's lock but not for the lock of the
# package lists, so an update that meets another one running is tried again
# until the same timeout has passed; any other failure ends it at once.
kelvano_apt_update() {
  local log status deadline=$((SECONDS + KELVANO_APT_LOCK_TIMEOUT))
  log=$(mktemp)
  while :; do
    status=0
    kelvano_apt_get update 2>&1 | tee "$log" || status=$?
    if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock' "$log" || [ "$SECONDS" -ge "$deadline" ]; then
      rm -f "$log"
      return "$status"
    fi
    echo "Another package manager is updating the package lists; trying again in ${KELVANO_APT_RETRY_SECONDS} s." >&2
    sleep "$KELVANO_APT_RETRY_SECONDS"
  done
}

# Installs what is missing of the packages in the given lists
# (tools/debian-packages when none is given).
kelvano_install_packages() {
  local wanted missing=() lists=("$@")
  [ ${#lists[@]} -gt 0 ] || lists=("$KELVANO_ROOT/tools/debian-packages")
  wanted=$(cat "${lists[@]}" | grep -v '^#' | xargs)
  for package in $wanted; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  kelvano_apt_update
  kelvano_apt_get install -y --no-install-recommends "${missing[@]}"
}

# Whether this user can ping from this build: kelvano-cli asks loopback once,
# the way the window probes (a raw socket as root, the unprivileged ICMP
# socket where the system allows it, otherwise the ping helper of the
# build). Exit status 0, or 1 for a loopback that does not answer, shows
# that probing works; 2 is "cannot probe".
kelvano_can_ping() {
  local status=0
  "$KELVANO_BUILD/src/cli/kelvano-cli" status --quiet --timeout 1000 127.0.0.1 >/dev/null 2>&1 || status=$?
  [ "$status" -le 1 ]
}

# Makes ping work for the user who runs this, where it does not yet: the
# ping helper of the build gets the capability for raw ICMP sockets, as the
# package gives its own, with the one sudo setcap that is said first (and
# asked for, at a terminal). The helper sends nothing but echo requests and
# drops the capability once its socket is open; Kelvano itself gets none.
# Writing the file drops a file capability, so each build that relinks the
# helper asks again. Where it cannot be done, says how else to allow ping
# and goes on: the window then shows why it cannot check the computers.
kelvano_allow_ping() {
  kelvano_can_ping && return 0
  local helper="$KELVANO_BUILD/src/pinghelper/kelvano-ping-helper" sudo="" answer=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Kelvano cannot ping as $(id -un 2>/dev/null || id -u) here: neither the unprivileged ICMP socket" \
    "(sysctl net.ipv4.ping_group_range) nor its ping helper is allowed."
  echo "Its ping helper, which sends only ICMP echo requests, can be given the capability" \
    "for raw ICMP sockets, as the Debian package gives its own:"
  echo "  ${sudo:+sudo }setcap cap_net_raw+ep $helper"
  if [ -t 0 ]; then
    read -r -p "Run this now? [Y/n] " answer || answer=n
  fi
  case $answer in
    [nN]*) ;;
    *) if $sudo setcap cap_net_raw+ep "$helper" && kelvano_can_ping; then
         echo "Ping works now (again after each build that changes the helper)."
         return 0
       fi ;;
  esac
  echo "Kelvano still cannot ping: every computer will show \"Fehler\". Either run the setcap" \
    "above (not on a file system mounted nosuid), or allow ping sockets for your groups:" \
    "sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"" >&2
}

# The generator for a new build folder: Ninja, which starts the next file as
# soon as a core is free. A folder made before keeps the one it was made with.
kelvano_generator() {
  [ -f "$1/CMakeCache.txt" ] || echo "-GNinja"
}

kelvano_build() {
  cmake -S "$KELVANO_ROOT" -B "$KELVANO_BUILD" $(kelvano_generator "$KELVANO_BUILD") -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$KELVANO_BUILD" --parallel "$(nproc)"
}
