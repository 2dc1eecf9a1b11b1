#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tools/package warns (through tools/package-settings) when the package would
# name the example maintainer, homepage or screenshot that the sources ship
# with, and stays silent for real ones. Each case is a build folder's
# CMakeCache.txt with the four settings.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d /tmp/kelvano-settings.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# name | author | mail | homepage | screenshot | warnings expected (maintainer, homepage, screenshot)
cases=(
  "the defaults|Jan Beispiel|jan@example.org|https://www.example.org/|https://www.example.org/main-window.png|maintainer homepage screenshot"
  "all set|Eva Muster|eva@muster.de|https://kelvano.muster.de/|https://kelvano.muster.de/main-window.png|"
  "a real name with the example mail|Eva Muster|eva@EXAMPLE.net|https://kelvano.muster.de/|https://kelvano.muster.de/s.png|maintainer"
  "the example name with a real mail|Jan Beispiel|jan@muster.de|https://kelvano.muster.de/|https://kelvano.muster.de/s.png|maintainer"
  "the homepage set, the screenshot left|Eva Muster|eva@muster.de|https://kelvano.muster.de/|http://shots.example/main-window.png|screenshot"
  "a homepage at example.com with a port|Eva Muster|eva@muster.de|https://example.com:8080/kelvano|https://kelvano.muster.de/s.png|homepage"
  "example only inside a name|Eva Muster|eva@example.org.muster.de|https://myexample.org/|https://example.org.muster.de/s.png|"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name author mail homepage screenshot expected <<<"$row"
  mkdir -p "$work/build"
  printf 'KELVANO_AUTHOR_NAME:STRING=%s\nKELVANO_AUTHOR_MAIL:STRING=%s\nKELVANO_HOMEPAGE:STRING=%s\nKELVANO_SCREENSHOT_URL:STRING=%s\n' \
    "$author" "$mail" "$homepage" "$screenshot" >"$work/build/CMakeCache.txt"
  warnings=$("$root/tools/package-settings" "$work/build" 2>&1 >/dev/null)
  status=$?
  [[ $status -eq 0 ]] || { echo "FAIL: $name: ended with $status" >&2; failures=$((failures + 1)); }
  seen=""
  for kind in maintainer homepage screenshot; do
    grep -q "warning: the $kind is still the example" <<<"$warnings" && seen+="${seen:+ }$kind"
  done
  if [[ "$seen" != "$expected" ]]; then
    echo "FAIL: $name: warned about '$seen', expected '$expected':" >&2
    echo "$warnings" >&2
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
done
[[ $failures -eq 0 ]] && echo PASS
exit $((failures > 0))
