#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tools/run and tools/test install what is missing with apt-get (the
# functions of tools/common.sh). Another package manager at work must make
# them wait, not fail: apt-get is asked to wait for dpkg's lock, and an
# update that meets the lock of the package lists is tried again until the
# timeout. A stand-in apt-get records its calls; nothing is installed.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d /tmp/kelvano-apt-lock.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# Stand-ins: every package but cmake is installed; apt-get update fails
# $UPDATE_FAILURES times with $UPDATE_ERROR, then works; sudo just runs.
mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'SH'
#!/bin/sh
for last; do :; done
[ "$last" = cmake ] || printf 'install ok installed'
SH
cat >"$work/bin/apt-get" <<'SH'
#!/bin/sh
echo "$*" >>"$WORK/calls"
case " $* " in
  *" update "*)
    n=$(cat "$WORK/updates" 2>/dev/null || echo 0)
    echo $((n + 1)) >"$WORK/updates"
    if [ "$n" -lt "$UPDATE_FAILURES" ]; then
      echo "$UPDATE_ERROR" >&2
      exit 100
    fi ;;
esac
exit 0
SH
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# name | failed updates before one works | its error | lock timeout (s) | updates tried | install ends well
cases=(
  "no other apt|0|-|600|1|yes"
  "another update holds the lists' lock for a while|2|E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)|600|3|yes"
  "the lock outlasts the timeout|5|E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)|0|1|no"
  "no network: not tried again|5|E: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease|600|1|no"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name failures_before error timeout updates ends_well <<<"$row"
  rm -f "$work/calls" "$work/updates"
  output=$(cd "$work" && PATH="$work/bin:$PATH" WORK="$work" UPDATE_FAILURES="$failures_before" UPDATE_ERROR="$error" \
    KELVANO_APT_LOCK_TIMEOUT="$timeout" KELVANO_APT_RETRY_SECONDS=0 \
    bash -c 'source "$1/tools/common.sh" && kelvano_install_packages' _ "$root" 2>&1)
  status=$?
  calls=$(cat "$work/calls" 2>/dev/null)
  before=$failures
  tried=$(grep -cE '(^| )update$' <<<"$calls")
  [[ $tried -eq $updates ]] || fail "$name: apt-get update ran $tried times, not $updates"
  if [[ $ends_well == yes ]]; then
    [[ $status -eq 0 ]] || fail "$name: ended with $status: $output"
    grep -qx -- "-o DPkg::Lock::Timeout=$timeout install -y --no-install-recommends cmake" <<<"$calls" ||
      fail "$name: no install of the missing package that waits for dpkg's lock: $calls"
  else
    [[ $status -ne 0 ]] || fail "$name: ended well: $output"
    ! grep -q ' install ' <<<"$calls" || fail "$name: installed after a failed update: $calls"
  fi
  while read -r call; do
    [[ $call == "-o DPkg::Lock::Timeout=$timeout "* ]] || fail "$name: apt-get without the lock timeout: $call"
  done <<<"$calls"
  [[ $failures -eq $before ]] && echo "ok: $name"
done
[[ $failures -eq 0 ]] && echo PASS
exit $((failures > 0))
