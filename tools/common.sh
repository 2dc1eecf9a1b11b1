# Shared by tools/run and tools/test: install what is missing, then build.
set -euo pipefail
KELVANO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KELVANO_BUILD=${KELVANO_BUILD:-$KELVANO_ROOT/build}

kelvano_install_packages() {
  local wanted missing=()
  wanted=$(grep -v '^#' "$KELVANO_ROOT/tools/debian-packages" | xargs)
  for package in $wanted; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

kelvano_build() {
  cmake -S "$KELVANO_ROOT" -B "$KELVANO_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$KELVANO_BUILD" --parallel "$(nproc)"
}
