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

kelvano_install_packages() {
  local wanted missing=()
  wanted=$(grep -v '^#' "$KELVANO_ROOT/tools/debian-packages" | xargs)
  for package in $wanted; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  kelvano_apt_update
  kelvano_apt_get install -y --no-install-recommends "${missing[@]}"
}

kelvano_build() {
  cmake -S "$KELVANO_ROOT" -B "$KELVANO_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$KELVANO_BUILD" --parallel "$(nproc)"
}
