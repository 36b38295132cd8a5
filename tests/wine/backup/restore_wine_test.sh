#!/usr/bin/env bash
# The restore's windows under Wine on a virtual X screen, driven through the
# real keyboard and mouse with xdotool. Screenshots go to $SHOTS for people
# to look at.
#
# Usage: restore_wine_test.sh CASE
#   window      one set: the restore window with its moving bar, then I 9415
#   table       three sets: the table view, Up, Enter takes the middle one
#   table-many  eighty sets: scroll bar; the mouse wheel moves nothing; Enter
#               takes the preselected newest
#   drive-one   the drive dialog with the one drive found filled in
#   drive-two   two drives found: the chooser, then the drive dialog
# Environment: GALLERY_EXE WINE_RUN WINDOWS_EXE SHOTS WORK
set -uo pipefail
case_name=$1
. "$(dirname "${BASH_SOURCE[0]}")/../screen_lib.sh"
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -f "$WINEPREFIX/dosdevices/p:" "$WINEPREFIX/dosdevices/q:" "$WINEPREFIX/dosdevices/r:"
  stop_own_session
  rm -rf "$tmp"
}
trap cleanup EXIT

session_screen

shot() { import -window root "$SHOTS/$1.png" 2>/dev/null || xwd -root -silent > "$SHOTS/$1.xwd"; }
map_drive() { mkdir -p "$2"; ln -sfn "$2" "$WINEPREFIX/dosdevices/$1:"; }

# The final message of a restore: shot, Enter, the program ends.
finish_restore() {
  shown Tinfofrm Hinweis 120
  shot "$1"
  ready
  keys "$xid" Return
  wait_exit "$last_pid" 60 || fail "gallery did not end"
  [ "$rc" = 0 ] || fail "exit code $rc"
}

case "$case_name" in
  window)
    map_drive p "$tmp/p"
    map_drive q "$tmp/q"
    start "$tmp/out" "$GALLERY_EXE" restore P Q 1 600 150
    shown Tdatensicherfrm "" 120
    # The final message, watched for beside the screenshots below.
    "$WINE_RUN" "$WINDOWS_EXE" --wait --class Tinfofrm --timeout 120 >"$tmp/final" 2>/dev/null &
    pids+=($!)
    # Every look that differs from the one before is kept: the window before
    # the bar moves, then the bar on its way.
    prev=
    distinct=0
    for _ in $(seq 80); do
      [ -s "$tmp/final" ] && break
      import -window root "$tmp/now.png" 2>/dev/null || break
      sum=$(md5sum < "$tmp/now.png")
      if [ "$sum" != "$prev" ]; then
        distinct=$((distinct + 1))
        cp "$tmp/now.png" "$SHOTS/restore-progress-$distinct.png"
        prev=$sum
      fi
      sleep 0.4
    done
    [ "$distinct" -ge 3 ] || fail "the restore window showed only $distinct different states while it worked"
    finish_restore restore-done
    grep -qE "run_ok=1 .* set=1[^0-9]*\$" "$tmp/out" || fail "unexpected result: $(cat "$tmp/out")"
    [ -s "$tmp/p/WKORVELTD/SEM/STAMM.DAT" ] || [ -s "$tmp/p/WKORVELTD/SEM/stamm.dat" ] || fail "no master file"
    ;;
  table|table-many)
    map_drive p "$tmp/p"
    map_drive q "$tmp/q"
    if [ "$case_name" = table ]; then sets=3; else sets=80; fi  # eighty do not fit the screen
    start "$tmp/out" "$GALLERY_EXE" restore P Q $sets 20 0
    shown Tbtabfrm "" 180
    ready
    if [ "$case_name" = table ]; then
      shot table-three-sets
      keys "$xid" Up
      shot table-three-sets-up
      keys "$xid" Return
      expected=2
    else
      shot table-many-sets
      # The wheel over the grid is ignored: the newest stays selected.
      eval "$(xdotool getwindowgeometry --shell "$xid")"
      xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
      xdotool click --repeat 5 --delay 100 5
      sleep 0.5
      shot table-many-sets-after-wheel
      keys "$xid" Return
      expected=$sets
    fi
    finish_restore "table-$case_name-done"
    grep -qE "run_ok=1 .* set=${expected}[^0-9]*\$" "$tmp/out" || fail "expected set $expected: $(cat "$tmp/out")"
    ;;
  drive-one)
    map_drive p "$tmp/p"
    map_drive q "$tmp/q"
    mkdir -p "$tmp/q/wsich-korveltd"
    start "$tmp/out" "$GALLERY_EXE" drive P
    shown Tdatensicherlwfrm
    ready
    shot drive-dialog-one
    keys "$xid" Return
    wait_exit "$last_pid" || fail "gallery did not end"
    grep -q "answer_key=0 letter=Q" "$tmp/out" || fail "unexpected result: $(cat "$tmp/out")"
    ;;
  drive-two)
    map_drive p "$tmp/p"
    map_drive q "$tmp/q"
    map_drive r "$tmp/r"
    mkdir -p "$tmp/q/WSICH-KORVELTD" "$tmp/r/WSICH-KORVELTD"
    start "$tmp/out" "$GALLERY_EXE" drive P
    # The dialog shows first and opens the chooser over itself.
    shown Tdatensicherlwfrm
    dialog_win=$win dialog_xid=$xid
    shown Tinputzeiglwsfrm "" 30
    chooser_xid=$xid
    ready
    shot drive-chooser
    # The keys close the chooser: the dialog below holds the X focus.
    keys "$dialog_xid" Down Down Tab Return   # the second drive, then the close button
    gone "$chooser_xid" || fail "the chooser did not close"
    # The dialog has been on the screen since before the chooser opened: it
    # takes keys only once the program has handed the keyboard back to it.
    ready "$dialog_win"
    shot drive-dialog-after-chooser
    keys "$dialog_xid" Return
    wait_exit "$last_pid" || fail "gallery did not end"
    grep -q "answer_key=0 letter=R" "$tmp/out" || fail "unexpected result: $(cat "$tmp/out")"
    ;;
  *) fail "unknown case $case_name" ;;
esac
echo "ok $case_name"
