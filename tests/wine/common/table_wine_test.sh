#!/usr/bin/env bash
# The table view (gallery table-3 / table-many) under Wine on a virtual X
# screen, driven through the real keyboard and mouse with xdotool.
# Screenshots go to $SHOTS for people to look at.
#
# Usage: table_wine_test.sh CASE
#   three     three rows: F1 opens help 962, Down moves the selection, Enter chooses
#   wheel     sixty rows: the wheel over the grid scrolls nothing, Enter takes the preselected row
#   dblclick  sixty rows: a double click on a row chooses it
#   beenden   a click on Beenden leaves without a choice
#   wide      a table wider than the screen: both scroll bars; End and the
#             sideways bar reach the far corner, Enter takes the last row
# Environment: GALLERY_EXE WINE_RUN WINDOWS_EXE SHOTS WORK
set -uo pipefail
case_name=$1
. "$(dirname "${BASH_SOURCE[0]}")/../screen_lib.sh"
xvfb_pid=
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# A screen of our own; the server picks a free display number itself, so
# that no other run (another build's tests) shares it.
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 7 -screen 0 1280x1024x24 -nolisten tcp 7>"$tmp/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$tmp/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$tmp/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$tmp/display")"
fi

"$WINE_RUN" cmd /c exit 0 >/dev/null 2>&1 || true

shot() { import -window root "$SHOTS/$1.png" 2>/dev/null || fail "no screenshot $1"; }
# The gallery's "grid ..." line: where the first data row shown and Beenden are.
read_places() {
  local line
  for _ in $(seq 100); do
    line=$(grep -m1 '^grid ' "$tmp/out" 2>/dev/null) && break
    sleep 0.1
  done
  [ -n "${line:-}" ] || fail "the gallery told no grid place"
  eval "$(echo "$line" | tr -d '\r' | sed 's/^grid //')"
}
expect() { grep -q -- "$1" "$tmp/out" || fail "expected '$1', got: $(grep -v '^grid ' "$tmp/out")"; }

case "$case_name" in
  three)
    start "$tmp/out" "$GALLERY_EXE" table-3
    shown Tbtabfrm "Einlesen der Daten"
    table_win=$win id=$xid
    ready
    shot table-three
    keys "$id" F1
    shown Thilfefrm "Hilfe "
    help_xid=$xid
    ready
    shot table-three-help
    keys "$id" Return   # closes the help window: the table view holds the X focus
    gone "$help_xid" 10 || fail "Return did not close the help window"
    ready "$table_win"
    keys "$id" Down
    shot table-three-down
    keys "$id" Return
    wait_exit "$last_pid" || fail "Enter did not close the table view"
    expect "answer_key=13 answer_yes=0 help_number=962 "
    expect " row=3 key=1003"
    ;;
  wheel)
    start "$tmp/out" "$GALLERY_EXE" table-many
    shown Tbtabfrm "Einlesen der Daten"
    table_win=$win id=$xid
    ready
    read_places
    xdotool mousemove "$row1_x" "$((row1_y + 5 * row_h))"
    sleep 1
    shot table-many
    # Down and up over the grid: neither the rows shown nor the selection move.
    xdotool click --repeat 6 --delay 120 5
    sleep 0.5
    xdotool click --repeat 2 --delay 120 4
    sleep 1
    shot table-many-wheel
    diff_px=$(compare -metric AE "$SHOTS/table-many.png" "$SHOTS/table-many-wheel.png" null: 2>&1) || true
    [ "$diff_px" = 0 ] || fail "the wheel changed the screen ($diff_px pixels)"
    keys "$id" Return
    wait_exit "$last_pid" || fail "Enter did not close the table view"
    expect "answer_key=13 "
    expect " row=2 key=1002"
    ;;
  dblclick)
    start "$tmp/out" "$GALLERY_EXE" table-many
    shown Tbtabfrm "Einlesen der Daten"
    table_win=$win id=$xid
    ready
    read_places
    # The view opens with row 2 as its top row: the fourth row shown is row 5.
    xdotool mousemove "$row1_x" "$((row1_y + 3 * row_h))"
    sleep 0.3
    xdotool click 1
    sleep 0.5
    shot table-many-click
    # The two clicks must reach the screen within the double-click time
    # (500 ms); on a loaded machine xdotool must not be put off between them.
    nice -n -10 xdotool click --repeat 2 --delay 80 1
    wait_exit "$last_pid" || fail "the double click did not close the table view"
    expect "answer_key=13 "
    expect " row=5 key=1005"
    ;;
  beenden)
    start "$tmp/out" "$GALLERY_EXE" table-3
    shown Tbtabfrm "Einlesen der Daten"
    table_win=$win id=$xid
    ready
    read_places
    xdotool mousemove "$ende_x" "$ende_y"
    sleep 0.3
    xdotool click 1
    wait_exit "$last_pid" || fail "Beenden did not close the table view"
    expect "answer_key=27 "
    expect " row=2 key=0"
    ;;
  wide)
    start "$tmp/out" "$GALLERY_EXE" table-wide
    shown Tbtabfrm "Einlesen der Daten"
    table_win=$win id=$xid
    ready
    shot table-wide
    read_places
    keys "$id" End
    shot table-wide-end
    # The sideways bar's right arrow, clicked until the far end shows.
    xdotool mousemove "$right_x" "$right_y"
    sleep 0.3
    # One click at a time: 8 pixels each, ten of them reach the far end.
    for _ in $(seq 10); do xdotool click 1; sleep 0.4; done
    sleep 1
    shot table-wide-right
    # The rows now show exactly what stood hmax pixels further right before.
    [ "$hmax" -gt 0 ] || fail "the table is not wider than its grid"
    left=$((row1_x - 60)) top=$((row1_y - 30))
    convert "$SHOTS/table-wide-end.png" -crop "500x220+$((left + hmax))+$top" +repage "$tmp/before.png"
    convert "$SHOTS/table-wide-right.png" -crop "500x220+$left+$top" +repage "$tmp/after.png"
    diff_px=$(compare -metric AE "$tmp/before.png" "$tmp/after.png" null: 2>&1) || true
    [ "$diff_px" = 0 ] || fail "the grid is not scrolled to its far end ($diff_px pixels differ)"
    keys "$id" Return
    wait_exit "$last_pid" || fail "Enter did not close the table view"
    expect "answer_key=13 "
    expect " row=60 key=1060"
    ;;
  *) fail "unknown case $case_name" ;;
esac
echo "ok $case_name"
