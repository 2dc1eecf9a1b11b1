#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real kelvano's schedule dialog as a keyboard user and a screen reader
# meet it: Ctrl+T opens it for the selected computer; its parts, names and
# check states are read through AT-SPI; days, time and Enter add a schedule
# (the timer and service land in the unit folder of the script's own home,
# and systemd-analyze verifies them), and Tab and Space remove it after the
# question. No user manager runs here: a box says how to start it.
#
#   app 198.51.100.1/24 --- peer 198.51.100.2 (the one entry of the list)
#
# Usage: schedule_dialog.sh <build-dir>. Exit 77 = skipped (not root, no
# namespaces, a tool missing outside CI). Screenshots go to <build-dir>/e2e/.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.bash"

e2e_init "${1:?usage: schedule_dialog.sh <build-dir>}" schedule-dialog systemd-analyze
UNITS="$E2E_WORK/.config/systemd/user"
CLI="$E2E_BUILD/src/cli/kelvano-cli"

text() { e2e_list_text "$1"; }
{
  printf 'LISTVIEW01\x00'
  printf '\x04\x00\x01'; text "198.51.100.2"; text "Keller"; text "02-00-00-00-51-02"; text " "
} >"$E2E_WORK/MAC.ini"

# The dialog through AT-SPI: `find_all(node, role, name)` every node below
# with that role and name (any name for None), `exact(node, role, name)` the
# first with exactly that name, `dialog()` the dialog,
# `checked(node)`, and `wait_for(test, what)` for a bounded while.
readonly FIND='
def find_all(node, role, name=None):
    return [n for n in nodes(node) if n.getRoleName() == role and (name is None or n.name == name)]
def exact(node, role, name):
    return find(node, role, re.escape(name))
def checked(node):
    return "checked" in states(node)
def dialog():
    return find(program(), "dialog", "Zeitplan")
def wait_for(test, what):
    for _ in range(100):
        if test():
            return
        time.sleep(0.1)
    raise AssertionError(what)
'

e2e_start_x
e2e_start_accessibility
e2e_start_kelvano
main=$(e2e_wait_window '^Kelvano V0\.1$') || e2e_fail "the main window did not appear"

# --- Ctrl+T: the dialog for the selected entry, as a screen reader reads it ---------------
e2e_keys "$main" ctrl+t
dialog=$(e2e_wait_window '^Zeitplan$') || e2e_fail "Ctrl+T opened no schedule dialog"
e2e_atspi "$FIND"'
wait_for(lambda: find_all(dialog(), "label", "Kein Zeitplan für diese Computer."), "the schedules were not read")
d = dialog()
exact(d, "label", "Zeitpläne für: 198.51.100.2")
tree = exact(d, "tree", "Zeitplan")
assert [h.name for h in find_all(tree, "table column header")] == ["Zeitpunkt", "Nächster Termin", "Computer"]
days = ["Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"]
assert [checked(exact(d, "check box", day)) for day in days] == [True] * 5 + [False] * 2
exact(d, "spin button", "Uhrzeit")
exact(d, "text", "Kalenderausdruck (systemd)")
for button in ["Entfernen", "Hinzufügen", "Schließen"]:
    exact(d, "push button", button)
assert "enabled" not in states(exact(d, "push button", "Entfernen"))
' || e2e_fail "the screen reader's view of the dialog (above)"
echo "ok: every part of the dialog has its name and state for screen readers"
e2e_screenshot schedule_dialog "$dialog"

# --- By keyboard: Monday off, Saturday on, an hour later, Enter adds ----------------------
e2e_keys "$dialog" Tab space Tab Tab Tab Tab Tab space Tab Tab Up Return
box=$(e2e_wait_window '^Kelvano$') || e2e_fail "no box after adding"
e2e_atspi "$FIND"'
labels = [l.name for l in find_all(program(), "label")]
assert any(l.startswith("Der Zeitplan ist gespeichert, aber hier läuft kein systemd-Benutzerdienst. Er beginnt erst nach: "
                        "systemctl --user daemon-reload && systemctl --user enable --now kelvano-wake-") for l in labels), labels
' || e2e_fail "the box after adding (above)"
e2e_keys "$box" Return
e2e_wait_gone '^Kelvano$'
shopt -s nullglob
timers=("$UNITS"/kelvano-wake-*.timer)
((${#timers[@]} == 1)) || e2e_fail "not one timer in $UNITS: ${timers[*]}"
timer=${timers[0]}
service=${timer%.timer}.service
grep -qx 'OnCalendar=Tue..Sat \*-\*-\* 08:00:00' "$timer" || e2e_fail "the timer's calendar: $(cat "$timer")"
expected="ExecStart=\"$CLI\" \"wake\" \"--file\" \"$E2E_WORK/MAC.ini\" \"--\" \"198.51.100.2\""
grep -qxF "$expected" "$service" || e2e_fail "the service's command: $(cat "$service")"
HOME="$E2E_WORK" XDG_RUNTIME_DIR="$E2E_WORK/runtime" systemd-analyze --user verify "$timer" "$service" ||
  e2e_fail "systemd-analyze does not verify the units"
e2e_atspi "$FIND"'
wait_for(lambda: find_all(dialog(), "table cell", "Tue..Sat *-*-* 08:00:00"), "the new schedule is not listed")
assert any("hinzugefügt" in l.name for l in find_all(dialog(), "label")), "no word of the new schedule"
' || e2e_fail "the new schedule in the dialog (above)"
echo "ok: the schedule added by keyboard is written, verified and listed"

# --- Remove: from the list, where the new schedule is, Tab to Entfernen, Space, OK ---------
e2e_focus "$dialog"
e2e_atspi "$FIND"'
tree = exact(dialog(), "tree", "Zeitplan")
wait_for(lambda: "focused" in states(tree), "the list did not take the focus")
' || e2e_fail "the focus after adding (above)"
e2e_keys "$dialog" Tab space
question=$(e2e_wait_window '^Entfernen$') || e2e_fail "no question before removing"
e2e_keys "$question" Return
e2e_wait_gone '^Entfernen$'
e2e_poll 50 test ! -e "$timer" || e2e_fail "the timer is still there after removing"
[[ ! -e $service ]] || e2e_fail "the service is still there after removing"
e2e_atspi "$FIND"'
wait_for(lambda: not find_all(dialog(), "table cell", "Tue..Sat *-*-* 08:00:00"), "the schedule is still listed")
assert any(l.name.endswith(" entfernt.") for l in find_all(dialog(), "label"))
' || e2e_fail "the dialog after removing (above)"
echo "ok: the schedule is removed after the question"

# --- Escape closes the dialog; Beenden keeps the list ---------------------------------------
e2e_keys "$dialog" Escape
e2e_wait_gone '^Zeitplan$'
e2e_program_menu "$main" Beenden1 Return
e2e_wait_exit
e2e_check_list '
assert [t[:3] for _, t in entries] == [[b"198.51.100.2", b"Keller", b"02-00-00-00-51-02"]], entries
'
echo "PASS"
