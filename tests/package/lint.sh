#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the built package as a distribution would: lintian finds no error
# and no warning, the package depends on Qt's translations, the menu entry
# (one main category, no hint either) and the AppStream metadata in the
# package validate, the licence (GPL-3.0-or-later) is the same in
# debian/copyright, which points to the system's copy of the GPL, in the
# AppStream metadata, in COPYING and at the top of every source file, each
# icon has the size its folder names, kelvano-cli's bash completion is where
# bash looks for it,
# kelvano-ping-helper links no Qt, and the postinst gives the raw-socket
# capability to the helper alone; when it cannot, it ends well and tells the
# administrator how to allow the unprivileged ICMP socket instead.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/package_lib.bash"
pkg_init "$1" lintian desktop-file-validate appstreamcli dpkg-deb python3 readelf
deb=$(pkg_deb)

# --- lintian --------------------------------------------------------------------
lintian --fail-on error,warning --display-info "$deb" 2>&1 | grep -v 'running with root privileges' \
  | tee "$PKG_WORK/lintian.txt"
[[ ${PIPESTATUS[0]} -eq 0 ]] || pkg_fail "lintian found errors or warnings (above)"
echo "ok: lintian"

# --- What the package installs ----------------------------------------------------
root="$PKG_WORK/root"
dpkg-deb -x "$deb" "$root" || pkg_fail "cannot unpack $deb"
dpkg-deb -e "$deb" "$PKG_WORK/control" || pkg_fail "cannot unpack the control files of $deb"
helper=usr/libexec/kelvano/kelvano-ping-helper
for file in usr/bin/kelvano usr/bin/kelvano-cli $helper usr/share/man/man1/kelvano.1.gz \
  usr/share/man/man1/kelvano-cli.1.gz usr/share/man/man5/kelvano-list.5.gz usr/share/doc/kelvano/copyright \
  usr/share/bash-completion/completions/kelvano-cli; do
  [[ -f "$root/$file" ]] || pkg_fail "the package lacks /$file"
done
# The one program that holds a capability loads no Qt and no plugins.
needed=$(readelf -d "$root/$helper" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | xargs)
echo "kelvano-ping-helper needs: $needed"
[[ -n "$needed" && "$needed" != *Qt* ]] || pkg_fail "kelvano-ping-helper links $needed"
echo "ok: the helper links no Qt"

# Qt's own translations give the message boxes' buttons the desktop's language.
depends=$(dpkg-deb --field "$deb" Depends)
[[ ", $depends," == *", qt6-translations-l10n,"* ]] || pkg_fail "Depends lacks qt6-translations-l10n: $depends"
echo "ok: Depends: $depends"

desktop=("$root"/usr/share/applications/*.desktop)
[[ ${#desktop[@]} -eq 1 && -f "${desktop[0]}" ]] || pkg_fail "expected one .desktop file: ${desktop[*]}"
hints=$(desktop-file-validate "${desktop[0]}") || pkg_fail "desktop-file-validate: $(basename "${desktop[0]}"): $hints"
[[ -z "$hints" ]] || pkg_fail "desktop-file-validate has hints (two main categories show the program twice): $hints"
grep -qx 'Exec=kelvano %f' "${desktop[0]}" || pkg_fail "the menu entry does not start kelvano with the file it is given"
grep -qx 'Categories=Network;RemoteAccess;' "${desktop[0]}" || pkg_fail "the menu entry is not in Network alone"
grep -q '^GenericName\[de\]=' "${desktop[0]}" || pkg_fail "the menu entry has no German name"
echo "ok: $(basename "${desktop[0]}")"

metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
[[ ${#metainfo[@]} -eq 1 && -f "${metainfo[0]}" ]] || pkg_fail "expected one metainfo file: ${metainfo[*]}"
appstreamcli validate --no-net "${metainfo[0]}" || pkg_fail "appstreamcli: $(basename "${metainfo[0]}")"
grep -q 'MAC.ini' "${metainfo[0]}" || pkg_fail "the description does not say where the list is kept"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "${metainfo[0]}" ||
  pkg_fail "the AppStream metadata does not name GPL-3.0-or-later"
echo "ok: $(basename "${metainfo[0]}")"

# One licence everywhere: debian/copyright in the machine-readable format,
# its text from the system's common licences, and COPYING beside the sources.
copyright="$root/usr/share/doc/kelvano/copyright"
python3 - "$copyright" <<'PY' || pkg_fail "debian/copyright: see above"
import sys
paragraphs = [p for p in open(sys.argv[1], encoding="utf-8").read().split("\n\n") if p.strip()]
def fields(paragraph):
    result = {}
    for line in paragraph.splitlines():
        if line and not line[0].isspace():
            key, _, value = line.partition(":")
            result[key] = value.strip()
    return result
header, *rest = map(fields, paragraphs)
assert header.get("Format") == "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/", header
assert header.get("Upstream-Name") == "Kelvano", header
files = [p for p in rest if "Files" in p]
assert [p["Files"] for p in files] == ["*"] and files[0]["License"] == "GPL-3+", files
assert files[0].get("Copyright"), files
licence = [p for p in paragraphs if p.startswith("License: GPL-3+")]
assert len(licence) == 1 and "/usr/share/common-licenses/GPL-3" in licence[0], licence
assert "any later version" in licence[0], licence
print("ok: debian/copyright: GPL-3+ for all files, pointing to /usr/share/common-licenses/GPL-3")
PY
cmp -s "$(dirname "${BASH_SOURCE[0]}")/../../COPYING" /usr/share/common-licenses/GPL-3 ||
  pkg_fail "COPYING is not the text of /usr/share/common-licenses/GPL-3"
echo "ok: COPYING"

# Every source file names the same licence in its first two lines (after a
# #! line at most), where tools that read SPDX identifiers look.
unnamed=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." &&
  find src tests bench fuzz tools dist .ci CMakeLists.txt -type f -not -path 'fuzz/corpus/*' \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.h.in' -o -name '*.sh' -o -name '*.bash' -o -name '*.py' \
       -o -name '*.[15]' -o -name CMakeLists.txt -o -name '*.bash-completion' -o -path 'tools/*' -o -path '.ci/*' \
       -o -path dist/debian/postinst \) |
  while read -r file; do
    head -n 2 "$file" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || echo "$file"
  done)
[[ -z "$unnamed" ]] || pkg_fail "source files that do not name GPL-3.0-or-later at the top:" $unnamed
echo "ok: every source file names GPL-3.0-or-later"

# The icon the menu entry names, in every size, each PNG as large as its folder says.
icon=$(sed -n 's/^Icon=//p' "${desktop[0]}")
python3 - "$root/usr/share/icons/hicolor" "$icon" <<'PY' || pkg_fail "icons: see above"
import pathlib, struct, sys
theme, name = pathlib.Path(sys.argv[1]), sys.argv[2]
sizes = []
for png in sorted(theme.glob(f"*x*/apps/{name}.png")):
    data = png.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", png
    width, height = struct.unpack(">II", data[16:24])
    folder = png.parent.parent.name
    assert folder == f"{width}x{height}", f"{png}: {width}x{height}"
    sizes.append(width)
assert {16, 32, 48, 64, 128, 256} <= set(sizes), sizes

import xml.etree.ElementTree as ET
svg = ET.parse(theme / "scalable" / "apps" / f"{name}.svg").getroot()
assert svg.tag == "{http://www.w3.org/2000/svg}svg", svg.tag
assert svg.get("viewBox") == "0 0 16 16", svg.get("viewBox")
shapes = [e for e in svg.iter() if e.tag.split("}")[1] in ("path", "rect", "ellipse", "circle", "polyline")]
assert len(shapes) >= 5, f"the SVG draws only {len(shapes)} shapes"
print("ok: icons", sorted(sizes), "and an SVG of", len(shapes), "shapes")
PY

# --- postinst -------------------------------------------------------------------------
postinst="$PKG_WORK/control/postinst"
[[ -x "$postinst" ]] || pkg_fail "the package has no executable postinst"

# With setcap, the capability goes to the helper and to nothing else.
mkdir -p "$PKG_WORK/recording"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$PKG_WORK/setcap.log" >"$PKG_WORK/recording/setcap"
chmod +x "$PKG_WORK/recording/setcap"
PATH="$PKG_WORK/recording:/usr/sbin:/usr/bin:/sbin:/bin" sh "$postinst" configure ||
  pkg_fail "postinst ended with $? where setcap works"
granted=$(cat "$PKG_WORK/setcap.log" 2>/dev/null)
echo "postinst ran: setcap $granted"
[[ "$granted" == "cap_net_raw+ep /$helper" ]] || pkg_fail "postinst should run setcap on /$helper alone, ran: '$granted'"
echo "ok: postinst gives the capability to the helper alone"

# A setcap that fails (a file system without extended attributes), and no
# setcap at all: both end with 0 and tell how to allow the ICMP socket.
mkdir -p "$PKG_WORK/failing" "$PKG_WORK/empty"
printf '#!/bin/sh\necho "Failed to set capabilities on file $2" >&2\nexit 1\n' >"$PKG_WORK/failing/setcap"
chmod +x "$PKG_WORK/failing/setcap"
for case in failing empty; do
  output=$(PATH="$PKG_WORK/$case:/usr/bin:/bin" sh "$postinst" configure 2>&1)
  status=$?
  echo "$output"
  [[ $status -eq 0 ]] || pkg_fail "postinst ($case setcap) ended with $status"
  grep -q "ping_group_range" <<<"$output" || pkg_fail "postinst ($case setcap) did not explain the ICMP socket"
done
echo "ok: postinst without the capability"
echo "PASS"
