#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the built package into this machine with apt-get, as a user would,
# and checks the installed programs as an ordinary user (uid 65534). Only
# kelvano-ping-helper carries the raw-socket capability; kelvano and
# kelvano-cli carry none. `kelvano-cli --version` answers and `kelvano-cli
# status 127.0.0.1` sees the loopback answer through the helper. That probe
# runs in a network namespace of the test's own, where (as on a fresh Debian)
# the unprivileged ICMP socket is not allowed, so only the helper's
# capability can make it work; with CAP_NET_RAW taken out of the bounding
# set, so that the helper's capability cannot apply, the same command must
# fail there. The installed window starts for that user with a list that
# makes it ping, holds no capability, and the helper it starts holds none
# either once its socket is open. The package is removed again at the end,
# also when a check fails.
#
# It changes the machine, so it runs only as root and only in CI or with
# KELVANO_TEST_INSTALL=1, and never over a kelvano package installed before.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/package_lib.bash"

[[ $(id -u) -eq 0 ]] || pkg_skip "installing a package needs root"
[[ -n "${CI:-}" || "${KELVANO_TEST_INSTALL:-}" == 1 ]] ||
  pkg_skip "installs into this machine; runs in CI, or here with KELVANO_TEST_INSTALL=1"
pkg_init "$1" apt-get dpkg-query getcap ip setpriv pgrep
deb=$(pkg_deb)
if dpkg-query -W -f='${Status}' kelvano 2>/dev/null | grep -q 'installed'; then
  pkg_skip "a kelvano package is installed here already; not touching it"
fi

NS="kvpkg-$$"
USER_ARGS=(setpriv --reuid=65534 --regid=65534 --clear-groups)
cleanup() {
  ip netns delete "$NS" 2>/dev/null
  if dpkg-query -W -f='${Status}' kelvano 2>/dev/null | grep -q 'installed'; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y --purge kelvano >"$PKG_WORK/remove.log" 2>&1 ||
      { echo "removing kelvano failed:" >&2; cat "$PKG_WORK/remove.log" >&2; }
  fi
  rm -rf "$PKG_WORK"
}
trap cleanup EXIT

# --- Install ------------------------------------------------------------------------
DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" 2>&1 | tee "$PKG_WORK/install.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || pkg_fail "apt-get install $deb failed"
HELPER=/usr/libexec/kelvano/kelvano-ping-helper
caps=$(getcap "$HELPER")
echo "$caps"
[[ "$caps" == *cap_net_raw=ep* ]] || pkg_fail "$HELPER did not get cap_net_raw+ep: '$caps'"
for program in /usr/bin/kelvano /usr/bin/kelvano-cli; do
  caps=$(getcap "$program")
  [[ -z "$caps" ]] || pkg_fail "$program carries a capability: '$caps'"
done
for file in /usr/share/applications/org.kelvano.Kelvano.desktop /usr/share/metainfo/org.kelvano.Kelvano.metainfo.xml \
  /usr/share/icons/hicolor/48x48/apps/org.kelvano.Kelvano.png /usr/share/man/man1/kelvano.1.gz \
  /usr/share/man/man1/kelvano-cli.1.gz /usr/share/man/man5/kelvano-list.5.gz; do
  [[ -f "$file" ]] || pkg_fail "not installed: $file"
done
echo "ok: installed; the helper alone carries the capability"

# --- As an ordinary user ---------------------------------------------------------------
version=$("${USER_ARGS[@]}" kelvano-cli --version) || pkg_fail "kelvano-cli --version failed"
[[ "$version" =~ ^kelvano-cli\ [0-9] ]] || pkg_fail "kelvano-cli --version printed '$version'"
echo "ok: $version"

ip netns add "$NS" || pkg_fail "cannot make a network namespace"
ip -n "$NS" link set lo up || pkg_fail "cannot bring up loopback in $NS"
range=$(ip netns exec "$NS" sysctl -n net.ipv4.ping_group_range)
echo "ping_group_range in the namespace: $range"
[[ "$range" == $'1\t0' || "$range" == "1 0" ]] || pkg_fail "the namespace allows the ICMP socket ($range): the check would prove nothing"

# An empty working folder: status reads no list when it is given names.
cd "$PKG_WORK" && chmod 755 "$PKG_WORK"
output=$(ip netns exec "$NS" "${USER_ARGS[@]}" kelvano-cli status 127.0.0.1 2>&1)
status=$?
echo "$output"
[[ $status -eq 0 && "$output" =~ ^127\.0\.0\.1$'\t'127\.0\.0\.1$'\t'on ]] ||
  pkg_fail "kelvano-cli status 127.0.0.1 as uid 65534 ended with $status"
echo "ok: the installed kelvano-cli pings as an ordinary user, through the helper"

# Without CAP_NET_RAW in the bounding set the helper's file capability cannot
# apply, and the same command gets no socket in that namespace.
output=$(ip netns exec "$NS" "${USER_ARGS[@]}" --bounding-set=-net_raw kelvano-cli status 127.0.0.1 2>&1)
status=$?
echo "$output"
[[ $status -ne 0 && "$output" == *"kelvano-cli: cannot probe: no ICMP socket ("* ]] ||
  pkg_fail "without the capability, status should fail with \"cannot probe: no ICMP socket\" (ended with $status)"
echo "ok: without the capability there is no socket"

# The installed window starts for an ordinary user (in that namespace, on
# Qt's offscreen screen) with a list of one computer, 127.0.0.1, so that it
# pings at start-up and starts its helper. It holds no capability itself,
# and the helper holds none either once its socket is open.
capabilities() { sed -n "s/^$2:\t*//p" "/proc/$1/status"; }
mkdir -m 755 "$PKG_WORK/home"
printf 'LISTVIEW01\x00\x04\x00\x00\x09\x00127.0.0.1\x04\x00test\x11\x0000-11-22-33-44-55\x00\x00' \
  >"$PKG_WORK/home/MAC.ini"
chmod 644 "$PKG_WORK/home/MAC.ini"
ip netns exec "$NS" "${USER_ARGS[@]}" env -i PATH=/usr/bin:/bin HOME="$PKG_WORK/home" \
  QT_QPA_PLATFORM=offscreen sh -c 'cd "$HOME" && exec kelvano' >"$PKG_WORK/kelvano.log" 2>&1 &
window=$!
helper=""
for ((i = 0; i < 100; i++)); do
  helper=$(pgrep -P "$window" | head -1)
  [[ -n "$helper" && "$(capabilities "$helper" NoNewPrivs)" == 1 ]] && break
  kill -0 "$window" 2>/dev/null || break
  sleep 0.1
done
[[ -n "$helper" ]] || { cat "$PKG_WORK/kelvano.log" >&2; pkg_fail "the installed kelvano started no helper"; }
helper_exe=$(readlink "/proc/$helper/exe")
window_caps="$(capabilities "$window" CapPrm) $(capabilities "$window" CapEff)"
helper_caps="$(capabilities "$helper" CapPrm) $(capabilities "$helper" CapEff)"
echo "kelvano: $window_caps; its helper $helper_exe: $helper_caps"
sleep 1
kill -0 "$window" 2>/dev/null || { cat "$PKG_WORK/kelvano.log" >&2; pkg_fail "the installed kelvano ended by itself"; }
kill "$window"
wait "$window" 2>/dev/null
[[ "$helper_exe" == "$HELPER" ]] || pkg_fail "kelvano started $helper_exe, not $HELPER"
[[ "$window_caps" == "0000000000000000 0000000000000000" ]] || pkg_fail "kelvano holds capabilities: $window_caps"
[[ "$helper_caps" == "0000000000000000 0000000000000000" ]] || pkg_fail "the helper kept capabilities: $helper_caps"
for ((i = 0; i < 50; i++)); do
  kill -0 "$helper" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$helper" 2>/dev/null && pkg_fail "the helper outlived the window"
echo "ok: the installed kelvano holds no capability, and its helper none once its socket is open"

# --- Remove -------------------------------------------------------------------------------
DEBIAN_FRONTEND=noninteractive apt-get remove -y --purge kelvano 2>&1 | tail -3
[[ ${PIPESTATUS[0]} -eq 0 ]] || pkg_fail "apt-get remove kelvano failed"
[[ ! -e /usr/bin/kelvano && ! -e /usr/bin/kelvano-cli && ! -e "$HELPER" ]] ||
  pkg_fail "the programs are still there after removal"
echo "ok: removed"
echo "PASS"
