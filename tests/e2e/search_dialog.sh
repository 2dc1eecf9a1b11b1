#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real kelvano finding the computers of its network: Ctrl+F opens the
# search dialog, the computers it finds are ticked and added once; a second
# search shows every one of them as present, so nothing can be added twice;
# MAC.ini after the close holds each once.
#
# Ticking is done as a keyboard user and a screen reader user do it, and
# checked from outside the program through the accessibility bus (AT-SPI,
# as Orca reads it): the list is a table whose new computers' name cells are
# check boxes, unchecked until ticked; Space ticks the row whose address
# cell was clicked, Ctrl+A ticks every new one, a screen reader's Toggle
# ticks and unticks, and the add button says how many it will add.
#
#   app 198.51.100.1/24 --- peer: a bridge, itself 198.51.100.2   02:00:00:00:51:02
#                                  pc11  198.51.100.11  02:00:00:00:51:11 ("drucker" in the app's hosts file)
#                                  pc12  198.51.100.12  02:00:00:00:51:12 (in the list already)
#
# Usage: search_dialog.sh <build-dir>. Exit 77 = skipped (not root, no
# namespaces, a tool missing outside CI). Screenshots go to <build-dir>/e2e/.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.bash"

e2e_init "${1:?usage: search_dialog.sh <build-dir>}" search-dialog python3
# The peer becomes the network's switch: its end of the link and a veth
# pair to each further computer are ports of a bridge that holds the
# peer's own address.
PEER_LINK=$(ip -n "$E2E_NS_PEER" -o link show | awk -F': ' '$2 ~ /^kve/ { sub(/@.*/, "", $2); print $2 }')
[[ -n $PEER_LINK ]] || e2e_fail "no link in the peer"
{
  ip -n "$E2E_NS_PEER" addr flush dev "$PEER_LINK" &&
    ip -n "$E2E_NS_PEER" link add br0 address 02:00:00:00:51:02 type bridge &&
    ip -n "$E2E_NS_PEER" link set "$PEER_LINK" master br0 &&
    ip -n "$E2E_NS_PEER" addr add "$E2E_PEER_ADDRESS/$E2E_PREFIX_LENGTH" dev br0 &&
    ip -n "$E2E_NS_PEER" link set br0 up
} || e2e_fail "cannot make the peer a bridge"
for i in 11 12; do
  ns="kve2e-$E2E_NAME-$$-pc$i"
  ip netns add "$ns" || e2e_fail "cannot make $ns"
  E2E_NS_EXTRA+=("$ns")
  {
    ip link add "kve$$c$i" netns "$ns" address "02:00:00:00:51:$i" type veth peer name "kve$$b$i" netns "$E2E_NS_PEER" &&
      ip -n "$E2E_NS_PEER" link set "kve$$b$i" master br0 up &&
      ip -n "$ns" addr add "198.51.100.$i/$E2E_PREFIX_LENGTH" dev "kve$$c$i" &&
      ip -n "$ns" link set lo up &&
      ip -n "$ns" link set "kve$$c$i" up
  } || e2e_fail "cannot plug $ns into the peer's bridge"
done
e2e_add_host 198.51.100.11 drucker

MAIN='^Kelvano V0\.1$'
SEARCH='^Computer im Netz suchen$'
# A /24 is searched in about 1.5 s; names come from the hosts file at once
# (and would be given up on after 2 s).
readonly SEARCH_SECONDS=5

# --- The list file: the computer at .12, its MAC written with colons ------------------
text() { e2e_list_text "$1"; }
{
  printf 'LISTVIEW01\x00'
  printf '\x04\x00\x01'; text "198.51.100.12"; text "Keller"; text "02:00:00:00:51:12"; text " "
} >"$E2E_WORK/MAC.ini"

e2e_start_x
e2e_start_accessibility
e2e_start_kelvano
main=$(e2e_wait_window "$MAIN") || e2e_fail "the main window did not appear"

# The found list through AT-SPI: `cell(row, column)`, and `row_states(row)`
# as (role of the name cell, whether it is checked); `button()` is the add
# button's (name, enabled); `wait_for(what, check)` waits for a bounded
# while until check() is true.
readonly FOUND='
table = find(program(), "table", "Computer im Netz suchen")
def cell(row, column):
    return table.queryTable().getAccessibleAt(row, column)
def row_states(row):
    name = cell(row, 0)
    return (name.getRoleName(), "checked" in states(name))
def button():
    node = find(program(), "push button", "(Hinzufügen|Add|Dodaj).*")
    return (node.name, "enabled" in states(node))
def wait_for(what, check):
    for _ in range(100):
        if check():
            return
        time.sleep(0.1)
    raise AssertionError("no " + what + ": rows %s, button %s" % ([row_states(r) for r in range(3)], button()))
'

# --- The first search: tick by keyboard and by screen reader, add -------------------------
e2e_keys "$main" ctrl+f
search=$(e2e_wait_window "$SEARCH") || e2e_fail "Ctrl+F opened no search dialog"
sleep "$SEARCH_SECONDS"
e2e_screenshot search_dialog "$search"
# The rows: .2, .11 (drucker), .12 (present: no check box, nothing to tick).
e2e_atspi "$FOUND"'
assert table.queryTable().nRows == 3, table.queryTable().nRows
assert [cell(r, 1).name for r in range(3)] == ["198.51.100.2", "198.51.100.11", "198.51.100.12"]
assert cell(1, 0).name == "drucker", cell(1, 0).name
assert [row_states(r) for r in range(3)] == [("check box", False), ("check box", False), ("table cell", False)], \
    [row_states(r) for r in range(3)]
assert button() == ("Hinzufügen", False), button()
' || e2e_fail "the screen reader's view of the found computers (above)"
echo "ok: a screen reader finds a check box, unchecked, in each new row and none in the present one"

# A click on drucker's address makes that cell current; Space ticks its row.
eval "$(e2e_atspi "$FOUND"'
x, y, w, h = cell(1, 1).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
print("ADDRESS_X=%d ADDRESS_Y=%d" % (x + w // 2, y + h // 2))
')"
[[ -n "${ADDRESS_X:-}" ]] || e2e_fail "no place for drucker's address cell"
e2e_focus "$search"
e2e_x mousemove "$ADDRESS_X" "$ADDRESS_Y" click 1
e2e_x key --delay 80 space
e2e_atspi "$FOUND"'
wait_for("tick of drucker by Space", lambda: row_states(1) == ("check box", True))
assert row_states(0) == ("check box", False) and button() == ("Hinzufügen (1)", True), (row_states(0), button())
' || e2e_fail "Space on drucker's address (above)"
# Ctrl+A ticks every new one; the present one stays as it is.
e2e_x key --delay 80 ctrl+a
e2e_atspi "$FOUND"'
wait_for("tick of every new computer by Ctrl+A", lambda: button() == ("Hinzufügen (2)", True))
assert [row_states(r) for r in range(3)] == [("check box", True), ("check box", True), ("table cell", False)]
' || e2e_fail "Ctrl+A (above)"
# The screen reader's own action: Toggle unticks .2 and ticks it again.
e2e_atspi "$FOUND"'
cell(0, 0).queryAction().doAction(0)
wait_for("untick of .2 by Toggle", lambda: row_states(0) == ("check box", False) and button() == ("Hinzufügen (1)", True))
cell(0, 0).queryAction().doAction(0)
wait_for("tick of .2 by Toggle", lambda: row_states(0) == ("check box", True) and button() == ("Hinzufügen (2)", True))
' || e2e_fail "a screen reader's Toggle (above)"
e2e_screenshot search_dialog_ticked "$search"
echo "ok: Space on the address, Ctrl+A and Toggle tick, and the button says how many it adds"
# Return presses the default button, Hinzufügen.
e2e_keys "$search" Return
e2e_wait_gone "$SEARCH"
echo "ok: the two new computers added"

# --- The second search: every row present, nothing to add ----------------------------------
e2e_keys "$main" ctrl+f
search=$(e2e_wait_window "$SEARCH") || e2e_fail "Ctrl+F opened no search dialog the second time"
sleep "$SEARCH_SECONDS"
e2e_screenshot search_dialog_again "$search"
e2e_keys "$search" Home space Down space Down space ctrl+a Return
sleep 0.5
[[ -n $(e2e_window "$SEARCH") ]] || e2e_fail "the second search added something: every computer is in the list"
e2e_atspi "$FOUND"'
assert [row_states(r) for r in range(3)] == [("table cell", False)] * 3, [row_states(r) for r in range(3)]
assert button() == ("Hinzufügen", False), button()
' || e2e_fail "the second search to a screen reader (above)"
e2e_keys "$search" Escape
e2e_wait_gone "$SEARCH"
echo "ok: the second search offered nothing to add"

# --- Beenden, then the file ----------------------------------------------------------------
e2e_program_menu "$main" Beenden1 Return
e2e_wait_exit

e2e_check_list '
texts = [t for _, t in entries]
assert len(texts) == 3, texts
assert texts[0][:3] == [b"198.51.100.12", b"Keller", b"02:00:00:00:51:12"], texts[0]
assert texts[1] == [b"198.51.100.2", b"198.51.100.2", b"02-00-00-00-51-02", b" "], texts[1]
assert texts[2] == [b"drucker", b"drucker", b"02-00-00-00-51-11", b" "], texts[2]
'
echo "ok: MAC.ini holds each computer once"
echo "PASS"
