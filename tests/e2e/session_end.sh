#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The end of a desktop session, as a user meets it: a computer added through
# the dialog, a question still open on the screen, and then the SIGTERM that
# the end of a session sends. The program must save the list as its close
# box does, release its lock and end with exit status 0 without waiting for
# an answer; checked by the bytes of MAC.ini.
#
# usage: session_end.sh <build-dir>. Exit 77 = skipped (not root, no
# namespaces, a tool missing outside CI).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.bash"

e2e_init "${1:?usage: session_end.sh <build-dir>}" session-end
e2e_start_x
e2e_start_kelvano

# The add dialog's button lies in its group box (8, 6) at 14, 120, 243 x 25.
readonly ADD_BUTTON_X=$((8 + 14 + 243 / 2)) ADD_BUTTON_Y=$((6 + 120 + 25 / 2))

main=$(e2e_wait_window '^Kelvano V0\.1$') || e2e_fail "the main window did not appear"
[[ -f "$E2E_WORK/MAC.ini.lock" ]] || e2e_fail "no MAC.ini.lock while the window is open"

e2e_keys "$main" Insert
dialog=$(e2e_wait_window '^Hinzuf') || e2e_fail "Ins did not open the add dialog"
e2e_type "$dialog" "PC-2"
e2e_x key Tab
e2e_x type --delay 30 "Büro 2"
e2e_x key Tab
e2e_x type --delay 30 "00-11-22-33-44-55"
e2e_click "$dialog" "$ADD_BUTTON_X" "$ADD_BUTTON_Y"
e2e_wait_gone '^Hinzuf'

# Del asks whether to delete the selected computer (or says that none is
# selected): a box that nobody will answer.
e2e_keys "$main" Delete
e2e_wait_window '^(Einträge löschen|Kelvano)$' >/dev/null || e2e_fail "Del showed no box"
e2e_screenshot session_end_question

kill -TERM "$E2E_KELVANO_PID"
for ((i = 0; i < 100; i++)); do
  kill -0 "$E2E_KELVANO_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$E2E_KELVANO_PID" 2>/dev/null && e2e_fail "the program did not end at SIGTERM"
wait "$E2E_KELVANO_PID"
status=$?
E2E_KELVANO_PID=""
((status == 0)) || e2e_fail "exit status $status after SIGTERM"

printf 'LISTVIEW01\x00'\
'\x04\x00\x01''\x04\x00PC-2''\x06\x00B\xfcro 2''\x11\x0000-11-22-33-44-55''\x01\x00 ' >"$E2E_WORK/expected.ini"
[[ -f "$E2E_WORK/MAC.ini" ]] || e2e_fail "no MAC.ini after SIGTERM"
if ! cmp "$E2E_WORK/MAC.ini" "$E2E_WORK/expected.ini"; then
  od -A d -t x1 "$E2E_WORK/MAC.ini" >&2
  e2e_fail "MAC.ini bytes"
fi
[[ -e "$E2E_WORK/MAC.ini.lock" ]] && e2e_fail "MAC.ini.lock stayed behind"
grep '^kelvano:' "$E2E_WORK/kelvano.log" && e2e_fail "the program complained"
echo "PASS: SIGTERM with a box open saved the added computer and released the lock"
