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
# Environment: GALLERY_EXE WINE_RUN SHOTS WORK
set -uo pipefail
case_name=$1
. "$(dirname "${BASH_SOURCE[0]}")/../screen_lib.sh"
own_session=
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -f "$WINEPREFIX/dosdevices/p:" "$WINEPREFIX/dosdevices/q:" "$WINEPREFIX/dosdevices/r:"
  if [ -n "$own_session" ]; then "$WINE_RUN" --stop >/dev/null 2>&1; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# The prefix's screen: the one of the ctest session, else one of our own.
if ! display=$("$WINE_RUN" --display 2>/dev/null); then
  own_session=1
  "$WINE_RUN" --start >/dev/null || fail "no Wine session"
  display=$("$WINE_RUN" --display) || fail "no screen"
fi
export DISPLAY=$display

# Windows whose title matches $1, visible; with $2 the one whose size is (or, with "!SIZE", is not) that.
find_window() {
  local pattern=$1 size=${2:-} w
  for w in $(xdotool search --onlyvisible --name "$pattern" 2>/dev/null); do
    if [ -z "$size" ]; then echo "$w"; return 0; fi
    local g; g=$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: //p')
    if [ "${size#!}" != "$size" ]; then
      [ "$g" != "${size#!}" ] && { echo "$w"; return 0; }
    else
      [ "$g" = "$size" ] && { echo "$w"; return 0; }
    fi
  done
  return 1
}
wait_window() {
  local limit=${3:-60} id
  for _ in $(seq $((limit * 5))); do
    id=$(find_window "$1" "${2:-}") && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
shot() { import -window root "$SHOTS/$1.png" 2>/dev/null || xwd -root -silent > "$SHOTS/$1.xwd"; }
# The chooser has no title: the visible untitled window owned by another.
find_chooser() {
  local w
  for w in $(xdotool search --onlyvisible --name "^$" 2>/dev/null); do
    xprop -id "$w" WM_TRANSIENT_FOR 2>/dev/null | grep -q "window id" && { echo "$w"; return 0; }
  done
  return 1
}
map_drive() { mkdir -p "$2"; ln -sfn "$2" "$WINEPREFIX/dosdevices/$1:"; }

title="^Datensicherung einlesen"
info="^Hinweis"
restore_size=549x231

# The final message of a restore: shot, Enter, the program ends.
finish_restore() {
  local id
  id=$(wait_window "$info" "" 120) || fail "no final message"
  shot "$1"
  ready "Hinweis"
  keys "$id" Return
  wait_exit "$last_pid" 60 || fail "gallery did not end"
  [ "$rc" = 0 ] || fail "exit code $rc"
}

case "$case_name" in
  window)
    map_drive p "$tmp/p"
    map_drive q "$tmp/q"
    start "$tmp/out" "$GALLERY_EXE" restore P Q 1 600 150
    wait_window "$title" "" 120 >/dev/null || fail "restore window did not show"
    # Every look that differs from the one before is kept: the window before
    # the bar moves, then the bar on its way.
    prev=
    distinct=0
    for _ in $(seq 80); do
      find_window "$info" >/dev/null && break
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
    id=$(wait_window "$title" "!$restore_size" 180) || fail "table view did not show"
    ready "Datensicherung einlesen"
    if [ "$case_name" = table ]; then
      shot table-three-sets
      keys "$id" Up
      shot table-three-sets-up
      keys "$id" Return
      expected=2
    else
      shot table-many-sets
      # The wheel over the grid is ignored: the newest stays selected.
      eval "$(xdotool getwindowgeometry --shell "$id")"
      xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
      xdotool click --repeat 5 --delay 100 5
      sleep 0.5
      shot table-many-sets-after-wheel
      keys "$id" Return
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
    id=$(wait_window "^Sicherungslaufwerk") || fail "drive dialog did not show"
    ready "Sicherungslaufwerk"
    shot drive-dialog-one
    keys "$id" Return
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
    dialog=$(wait_window "^Sicherungslaufwerk") || fail "drive dialog did not show"
    for _ in $(seq 150); do find_chooser >/dev/null && break; sleep 0.2; done
    find_chooser >/dev/null || fail "chooser not found"
    ready ""
    shot drive-chooser
    # The keys close the chooser: the dialog below holds the X focus.
    keys "$dialog" Down Down Tab Return   # the second drive, then the close button
    for _ in $(seq 100); do find_chooser >/dev/null || break; sleep 0.2; done
    find_chooser >/dev/null && fail "the chooser did not close"
    # The dialog has been on the screen since before the chooser opened: it
    # takes keys only once the program has handed the keyboard back to it.
    id=$(wait_window "^Sicherungslaufwerk") || fail "drive dialog did not follow the chooser"
    ready "Sicherungslaufwerk"
    shot drive-dialog-after-chooser
    keys "$id" Return
    wait_exit "$last_pid" || fail "gallery did not end"
    grep -q "answer_key=0 letter=R" "$tmp/out" || fail "unexpected result: $(cat "$tmp/out")"
    ;;
  *) fail "unknown case $case_name" ;;
esac
echo "ok $case_name"
