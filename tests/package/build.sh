#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build folder with CPack, as a packager
# would: `cpack -G DEB` puts kelvano_<version>_<arch>.deb into
# <build-dir>/package/. The other package tests start from it.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/package_lib.bash"
pkg_init "$1" cpack dpkg-shlibdeps

rm -rf "$PKG_BUILD/package"
(cd "$PKG_BUILD" && cpack -G DEB) || pkg_fail "cpack failed"
deb=$(pkg_deb)
dpkg-deb --info "$deb" || pkg_fail "dpkg-deb cannot read $deb"
echo "PASS: $deb"
