#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real kelvano starting with a list of ten computers that are switched
# off: the window is on screen long before ten timeouts have passed (the
# probes run together, about one second in all, not one second each; how
# fast exactly is bench_refresh's to measure, not this test's), every entry reads
# "NA (Aus)", and Qt's own German texts are loaded for the German desktop.
#
# The ten hosts are 198.18.0.1 to 198.18.0.10, two of them by name. The
# program's namespace routes them to the peer (its default route), which
# forwards nothing and so drops every request without a word.
#
# Usage: startup_silent.sh <build-dir>. Exit 77 = skipped (not root, no
# namespaces, a tool missing outside CI). Screenshots go to <build-dir>/e2e/.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.bash"

e2e_init "${1:?usage: startup_silent.sh <build-dir>}" startup-silent python3
e2e_in_peer sysctl -q -w net.ipv4.ip_forward=0 || e2e_fail "cannot make the peer drop what is not its own"
e2e_add_host 198.18.0.4 keller-pc
e2e_add_host 198.18.0.9 lager-pc

MAIN='^Kelvano V0\.1$'
# Far below the ten seconds of one probe after another, and far enough above
# the one second of probes run together that a loaded machine still passes.
readonly LIMIT_MS=5000

# --- The list file: ten entries in the newer format ------------------------------
text() { e2e_list_text "$1"; }
{
  printf 'LISTVIEW01\x00'
  for i in $(seq 1 10); do
    case $i in 4) host=keller-pc ;; 9) host=lager-pc ;; *) host=198.18.0.$i ;; esac
    printf '\x04\x00\x01'; text "$host"; text "Rechner $i"; text "00-11-22-33-44-$(printf %02d "$i")"; text " "
  done
} >"$E2E_WORK/MAC.ini"

e2e_start_x

# --- Start: the window within the limit -----------------------------------------------
started=$EPOCHREALTIME
e2e_start_kelvano
main=$(e2e_wait_window "$MAIN") || e2e_fail "the main window did not appear"
shown=$EPOCHREALTIME
elapsed_ms=$(awk -v a="$started" -v b="$shown" 'BEGIN { printf "%d", (b - a) * 1000 }')
echo "main window after $elapsed_ms ms"
((elapsed_ms < LIMIT_MS)) || e2e_fail "the window took $elapsed_ms ms (limit $LIMIT_MS ms) for ten silent computers"
echo "ok: ten silent computers, window in $elapsed_ms ms"
e2e_screenshot startup_silent "$main"

# Qt's German texts (the message boxes' "Abbrechen") for LANG=de_DE.UTF-8.
grep -q 'qtbase_de\.qm' "/proc/$E2E_KELVANO_PID/maps" || e2e_fail "Qt's German translation is not loaded"
echo "ok: qtbase_de.qm loaded"

# --- Beenden: Programm > Beenden, then the statuses in the file -------------------------
e2e_program_menu "$main" Beenden1 Return
e2e_wait_exit

e2e_check_list '
statuses = [texts[3] for _, texts in entries]
assert statuses == [b"NA (Aus)"] * 10, statuses
'
echo "ok: every entry reads NA (Aus)"
echo "PASS"
