#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Adding computers through the dialog, sorting by a header click and copying
# the list with Ctrl+C, as a user does it on a real X display; checked by the
# clipboard's text and by the bytes of MAC.ini after the program closes.
#
# usage: add_and_copy.sh <build-dir>. Exit 77 = skipped (not root, no
# namespaces, a tool missing outside CI). A screenshot of the list goes to
# <build-dir>/e2e/.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.bash"

e2e_init "${1:?usage: add_and_copy.sh <build-dir>}" add-copy xclip
e2e_start_x
e2e_start_kelvano

# Places inside the windows. The add dialog's button lies in its group box
# (8, 6) at 14, 120, 243 x 25. The main window's menu bar sits above the list,
# so its header and rows are reached with some room for the bar's height.
readonly ADD_BUTTON_X=$((8 + 14 + 243 / 2)) ADD_BUTTON_Y=$((6 + 120 + 25 / 2))
readonly HEADER_HOST_X=58 HEADER_Y=27
readonly LIST_EMPTY_X=100 LIST_EMPTY_Y=190
readonly MENU_PROGRAM_X=25 MENU_PROGRAM_Y=10

main=$(e2e_wait_window '^Kelvano V0\.1$') || e2e_fail "the main window did not appear"
e2e_focus "$main"

add_entry() {
  local host="$1" description="$2" mac="$3" dialog
  e2e_keys "$main" Insert
  dialog=$(e2e_wait_window '^Hinzuf') || e2e_fail "Ins did not open the add dialog"
  e2e_type "$dialog" "$host"
  e2e_x key Tab
  e2e_x type --delay 30 "$description"
  e2e_x key Tab
  e2e_x type --delay 30 "$mac"
  e2e_click "$dialog" "$ADD_BUTTON_X" "$ADD_BUTTON_Y"
  e2e_wait_gone '^Hinzuf'
  e2e_focus "$main"
}

# Ctrl (and the other modifiers given) held down around a press and release
# of C: the list copies when C comes up while Ctrl is still down.
# (xdotool's "key ctrl+c" lets Ctrl up first and so copies nothing.)
press_copy() {
  local modifier downs=() ups=()
  for modifier in ctrl "$@"; do
    downs+=(keydown "$modifier")
    ups=(keyup "$modifier" "${ups[@]}")
  done
  e2e_x "${downs[@]}" key c "${ups[@]}"
}

# The clipboard's text (UTF-8 as X carries it) must become `expected`; the
# copy happens when the program handles the key, so look a few times.
expect_clipboard() {
  local expected="$1" what="$2" i
  printf '%s' "$expected" >"$E2E_WORK/expected.txt"
  for ((i = 0; i < 50; i++)); do
    e2e_in_app xclip -o -selection clipboard -t UTF8_STRING >"$E2E_WORK/clipboard.txt" 2>/dev/null
    cmp -s "$E2E_WORK/clipboard.txt" "$E2E_WORK/expected.txt" && return 0
    sleep 0.1
  done
  echo "expected:" >&2; od -c "$E2E_WORK/expected.txt" >&2
  echo "clipboard:" >&2; od -c "$E2E_WORK/clipboard.txt" >&2
  e2e_fail "clipboard after $what"
}

add_entry "PC-2" "Büro 2" "00-11-22-33-44-55"
add_entry "PC-1" "Office" "00-AA-BB-CC-DD-EE"
e2e_screenshot add_and_copy

# A click on the empty part of the list gives it the focus and leaves nothing
# selected, so Ctrl+C copies every entry.
e2e_click "$main" "$LIST_EMPTY_X" "$LIST_EMPTY_Y"

readonly HEADER=$'Computer\tBeschreibung\tMAC-Adresse\tPing\t\r\n'
readonly LINE_PC1=$'PC-1\tOffice\t00-AA-BB-CC-DD-EE\t \r\n'
readonly LINE_PC2=$'PC-2\tBüro 2\t00-11-22-33-44-55\t \r\n'

press_copy
expect_clipboard "$HEADER$LINE_PC2$LINE_PC1" "Ctrl+C in list order"

e2e_click "$main" "$HEADER_HOST_X" "$HEADER_Y"
press_copy shift
expect_clipboard "$HEADER$LINE_PC1$LINE_PC2" "sorting by host"

e2e_click "$main" "$HEADER_HOST_X" "$HEADER_Y"
press_copy
expect_clipboard "$HEADER$LINE_PC2$LINE_PC1" "sorting by host the other way"

# Programm -> Beenden, the menu's last item; closing writes MAC.ini.
e2e_click "$main" "$MENU_PROGRAM_X" "$MENU_PROGRAM_Y"
sleep 0.5
e2e_x key Up Return
e2e_wait_exit

# The list as it stood: PC-2 before PC-1, texts in windows-1252 (ü is FC).
printf 'LISTVIEW01\x00'\
'\x04\x00\x01''\x04\x00PC-2''\x06\x00B\xfcro 2''\x11\x0000-11-22-33-44-55''\x01\x00 '\
'\x04\x00\x01''\x04\x00PC-1''\x06\x00Office''\x11\x0000-AA-BB-CC-DD-EE''\x01\x00 ' >"$E2E_WORK/expected.ini"
[[ -f "$E2E_WORK/MAC.ini" ]] || e2e_fail "no MAC.ini after closing"
if ! cmp "$E2E_WORK/MAC.ini" "$E2E_WORK/expected.ini"; then
  od -A d -t x1 "$E2E_WORK/MAC.ini" >&2
  e2e_fail "MAC.ini bytes"
fi
echo "PASS: added two computers, sorted, copied and saved"
