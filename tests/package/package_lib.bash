# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the package tests (sourced). Each test gets the build folder as
# its argument; package.build makes <build-dir>/package/kelvano_*.deb first.
#
#   pkg_init <build-dir> [tool...]  the build folder, the tools the test needs,
#                                   a scratch folder removed at exit
#   pkg_deb                         the package's path, or fails
#   pkg_fail <message>              ends the test with 1
#   pkg_skip <reason>               ends the test with 77 (skipped)
#
# As with the end-to-end tests, a tool missing in CI is a failure: CI
# installs every tool (tools/debian-packages-test), so a skip there would hide a
# missing install step.

PKG_BUILD=""
PKG_WORK=""

pkg_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

pkg_skip() {
  echo "SKIP: $*"
  exit 77
}

pkg_init() {
  local tool
  PKG_BUILD=$(cd "${1:?usage: $0 <build-dir>}" 2>/dev/null && pwd) || pkg_fail "no build dir $1"
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    [[ -n "${CI:-}" ]] && pkg_fail "$tool is not installed (CI installs it: see tools/debian-packages-test)"
    pkg_skip "$tool is not installed"
  done
  PKG_WORK=$(mktemp -d /tmp/kelvano-package.XXXXXX)
  trap 'rm -rf "$PKG_WORK"' EXIT
  trap 'exit 1' INT TERM HUP
}

pkg_deb() {
  local debs=("$PKG_BUILD"/package/kelvano_*.deb)
  [[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || pkg_fail "expected one package in $PKG_BUILD/package, found: ${debs[*]}"
  echo "${debs[0]}"
}
