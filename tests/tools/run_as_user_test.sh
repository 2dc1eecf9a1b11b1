#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tools/run on a fresh clone, as an ordinary user (65534) who may use sudo,
# in a network namespace where the unprivileged ICMP socket is not allowed
# (ping_group_range "1 0"): before it nothing can ping there, after it the
# program pings, because tools/run gave the build's ping helper its
# capability with one sudo setcap. And the clone's git status stays clean.
#
# What would take minutes or reach outside stands in: apt-get and
# dpkg-query record what would be installed (every package is "missing", so
# the call names the whole set tools/run installs), cmake records the build
# it is asked for, and the build folder is a copy of kelvano-cli and the
# ping helper of this build, mounted over it inside the namespace (the
# programs find their helper by their own path), with a stand-in for the
# window that probes loopback with that kelvano-cli and leaves what the
# window leaves in its folder. sudo is the real one, with a sudoers of the
# test's own mounted in the namespace: it allows that user nothing but the
# apt-get calls and the setcap on that helper.
#
# Argument: the build folder. Exit status 77 (skipped) where the test
# cannot run.
set -u
build=$(cd "${1:?the build folder}" && pwd -P)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
user=65534

skip() {
  echo "SKIP: $*"
  exit 77
}
[[ $(id -u) -eq 0 ]] || skip "needs root: a network namespace, mounts and a sudoers of its own"
for tool in ip setpriv sudo setcap getcap git mount; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (tools/debian-packages-test has it)"
done
git -C "$root" rev-parse --verify -q HEAD >/dev/null || skip "$root is no git checkout to clone"
helper=$build/src/pinghelper/kelvano-ping-helper
cli=$build/src/cli/kelvano-cli
[[ -x $helper && -x $cli ]] || skip "build kelvano-cli and kelvano-ping-helper first"
setpriv --reuid="$user" --regid="$user" --clear-groups test -x "$cli" || skip "user $user may not reach $build"

# The copy of the build lies in the build folder, where a file capability
# counts (/tmp may be mounted nosuid); the rest lies outside it, so that it
# stays in sight when the copy is mounted over the build folder.
work=$(mktemp -d /tmp/kelvano-run-as-user.XXXXXX)
copy=$(mktemp -d "$build/run-as-user.XXXXXX")
ns=kvrun$$
cleanup() {
  ip netns del "$ns" 2>/dev/null
  rm -rf "/etc/netns/$ns" "$work" "$copy"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

chmod 755 "$work" "$copy"
mkdir -p "$work/bin" "$work/home" "$work/out" "$copy/src/cli" "$copy/src/pinghelper" "$copy/src/window"
cp -p "$cli" "$copy/src/cli/"
cp -p "$helper" "$copy/src/pinghelper/"
cat >"$copy/src/window/kelvano" <<'SH'
#!/bin/sh
# Stands in for the window tools/run starts: probes loopback with the same
# build's kelvano-cli, which finds the ping helper as the window does, and
# leaves what a window leaves in the folder it starts in.
"$(dirname "$0")/../cli/kelvano-cli" status 127.0.0.1 >"$KELVANO_TEST_OUT/status" 2>&1
echo $? >"$KELVANO_TEST_OUT/status-exit"
: >MAC.ini
: >MAC.ini.lock
SH
chmod 755 "$copy/src/window/kelvano"

cat >"$work/bin/dpkg-query" <<'SH'
#!/bin/sh
exit 1
SH
cat >"$work/bin/apt-get" <<SH
#!/bin/sh
echo "\$*" >>"$work/out/apt-get"
SH
cat >"$work/bin/cmake" <<SH
#!/bin/sh
echo "\$*" >>"$work/out/cmake"
SH
chmod 755 "$work/bin/"*
chown "$user:$user" "$work/out" "$work/home"

sudoers=$work/sudoers
cat >"$sudoers" <<EOF
Defaults secure_path="$work/bin:/usr/sbin:/usr/bin:/sbin:/bin"
Defaults !fqdn, !syslog, !lecture
#$user ALL=(root) NOPASSWD: /usr/bin/env DEBIAN_FRONTEND=noninteractive LC_ALL=C apt-get *, /usr/sbin/setcap cap_net_raw+ep $helper
EOF
chmod 440 "$sudoers"

git clone -q "$root" "$work/clone" || fail "git clone $root"
chown -R "$user:$user" "$work/clone"

ip netns add "$ns" || skip "cannot make a network namespace"
mkdir -p "/etc/netns/$ns"
printf '127.0.0.1 localhost\n' >"/etc/netns/$ns/hosts"
printf 'nameserver 127.0.0.1\n' >"/etc/netns/$ns/resolv.conf"
ip netns exec "$ns" ip link set lo up
ip netns exec "$ns" sysctl -qw net.ipv4.ping_group_range="1 0"

# Runs `$@` as the user inside the namespace, with the copy over the build
# folder and the test's sudoers in place.
as_user() {
  ip netns exec "$ns" bash -c '
    mount --bind "$3" /etc/sudoers && mount --bind "$1" "$2" || exit 125
    cd "$4" || exit 125
    shift 4
    exec setpriv --reuid='"$user"' --regid='"$user"' --clear-groups --inh-caps=-all \
      env -i PATH="'"$work/bin"':/usr/bin:/bin" HOME="'"$work/home"'" LANG=C.UTF-8 KELVANO_BUILD="'"$build"'" \
      KELVANO_TEST_OUT="'"$work/out"'" "$@"' _ "$copy" "$build" "$sudoers" "$work/clone" "$@"
}

# Nothing can ping there yet: not the socket, not the helper as it was built.
as_user "$cli" status --quiet 127.0.0.1 2>"$work/out/before"
status=$?
[[ $status -eq 2 ]] || fail "before tools/run: kelvano-cli status ended with $status, not 2: $(cat "$work/out/before")"
grep -q 'cannot probe' "$work/out/before" || fail "before tools/run: $(cat "$work/out/before")"

as_user ./tools/run >"$work/out/run" 2>&1
status=$?
[[ $status -eq 0 ]] || fail "tools/run ended with $status: $(cat "$work/out/run")"
grep -qF "sudo setcap cap_net_raw+ep $helper" "$work/out/run" || fail "tools/run did not say what it runs with sudo"
grep -q 'Ping works now' "$work/out/run" || fail "tools/run did not make ping work: $(cat "$work/out/run")"
[[ $(cat "$work/out/status-exit" 2>/dev/null) == 0 ]] || fail "the window could not ping: $(cat "$work/out/status" 2>/dev/null)"
grep -qP '^127\.0\.0\.1\t127\.0\.0\.1\ton\t' "$work/out/status" || fail "loopback not on: $(cat "$work/out/status")"
getcap "$copy/src/pinghelper/kelvano-ping-helper" | grep -q 'cap_net_raw=ep' ||
  fail "the helper has no capability: $(getcap "$copy/src/pinghelper/kelvano-ping-helper")"

# What was installed and built: the run set alone, without the tests.
run_set=$(grep -v '^#' "$root/tools/debian-packages" | xargs)
[[ $(grep -c ' update$' "$work/out/apt-get") -eq 1 ]] || fail "apt-get update: $(cat "$work/out/apt-get")"
grep -qxF -- "-o DPkg::Lock::Timeout=600 install -y --no-install-recommends $run_set" "$work/out/apt-get" ||
  fail "tools/run installed something else than tools/debian-packages: $(cat "$work/out/apt-get")"
for package in $(grep -v '^#' "$root/tools/debian-packages-test"); do
  grep -qw -- "$package" "$work/out/apt-get" && fail "tools/run installed $package, which only the tests need"
done
grep -q -- '-DKELVANO_BUILD_TESTS=OFF -DKELVANO_BUILD_BENCHMARKS=OFF' "$work/out/cmake" ||
  fail "tools/run built the tests: $(cat "$work/out/cmake")"

# The window's list and lock are left in the clone, and git does not see them.
[[ -e $work/clone/MAC.ini && -e $work/clone/MAC.ini.lock ]] || fail "the stand-in window left no list"
changes=$(as_user git status --porcelain 2>&1)
[[ -z $changes ]] || fail "git status after tools/run: $changes"

# A second start finds ping working and asks nothing.
as_user ./tools/run >"$work/out/again" 2>&1 || fail "tools/run again: $(cat "$work/out/again")"
! grep -q 'setcap' "$work/out/again" || fail "tools/run asked again for a helper that works: $(cat "$work/out/again")"

[[ $failures -eq 0 ]] && echo PASS
exit $((failures > 0))
