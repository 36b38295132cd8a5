#!/usr/bin/env bash
# End-to-end runs of SETUP.EXE and the gallery under Wine on a virtual X
# screen, driven through the real keyboard with xdotool. Screenshots go to
# $SHOTS for people to look at.
#
# Usage: setup_wine_test.sh CASE [NAME TITLE KEYS EXPECTED]
#   dialog NAME CLASS TITLE KEYS EXPECTED: the gallery shows window NAME (of
#   form class CLASS, its title starting with TITLE), KEYS are pressed in turn
#   (F1 opens help, which is then closed with Return), and its output must
#   contain EXPECTED.
# Environment: SETUP_EXE GALLERY_EXE HOLD_MUTEX_EXE WINE_RUN WINDOWS_EXE SHOTS WORK
set -uo pipefail
case_name=$1
: "${SETUP_EXE:?}" "${GALLERY_EXE:?}" "${WINE_RUN:?}" "${SHOTS:?}" "${WORK:?}"
# One prefix for these tests: a mutex held by one program is seen by another
# only within the same Wine server (screen_lib.sh puts it under $WORK).
. "$(dirname "${BASH_SOURCE[0]}")/../screen_lib.sh"
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  stop_own_session
  rm -rf "$tmp"
}
trap cleanup EXIT

session_screen

# The whole screen, frames included; a moment first for the window to paint.
shot() {
  sleep 1
  import -window root "$SHOTS/$1.png" 2>/dev/null || xwd -root -silent > "$SHOTS/$1.xwd"
}
# A drive letter of the prefix pointing at a host folder.
map_drive() {
  ln -sfn "$2" "$WINEPREFIX/dosdevices/$1:"
}

case "$case_name" in
  setup-esc)
    start "$tmp/out" "$SETUP_EXE"
    shown Tsetupfrm
    ready
    shot setup-window
    keys "$xid" Escape
    wait_exit "$last_pid" || fail "SETUP.EXE did not end after Esc"
    [ "$rc" = 0 ] || fail "exit code $rc"
    ;;
  setup-args)
    # SETUP.EXE reads no command line: the options of the unattended
    # installer change nothing, no log appears, the exit code stays 0.
    log_host="$WINEPREFIX/drive_c/setup-args.log"
    rm -f "$log_host"
    start "$tmp/out" "$SETUP_EXE" /DRIVE:Q '/LOG:C:\setup-args.log' /NOLOG /? --help
    shown Tsetupfrm
    ready
    keys "$xid" Escape
    wait_exit "$last_pid" || fail "SETUP.EXE did not end after Esc"
    [ "$rc" = 0 ] || fail "exit code $rc"
    [ ! -e "$log_host" ] || fail "SETUP.EXE wrote a log"
    [ ! -s "$tmp/out" ] || fail "SETUP.EXE wrote to standard output: $(head -3 "$tmp/out")"
    ;;
  running-KORVELT|running-BRAXOLIN)
    name=${case_name#running-}
    : "${HOLD_MUTEX_EXE:?}"
    start "$tmp/hold" "$HOLD_MUTEX_EXE" "$name.EXE" --ready "$(windows_path "$tmp/ready")" \
      --until "$(windows_path "$tmp/release")"
    holder=$last_pid
    for _ in $(seq 300); do [ -e "$tmp/ready" ] && break; sleep 0.1; done
    [ -e "$tmp/ready" ] || fail "hold-mutex did not take $name.EXE"
    start "$tmp/out" "$SETUP_EXE"
    shown MessageBox KORVELT-Setup
    "$WINE_RUN" "$WINDOWS_EXE" 2>/dev/null | cut -f2 | grep -qx Tsetupfrm && fail "setup window shown although $name runs"
    ready
    shot "running-$name"
    keys "$xid" Return
    wait_exit "$last_pid" || fail "SETUP.EXE did not end after the message"
    [ "$rc" = 0 ] || fail "exit code $rc"
    touch "$tmp/release"
    wait_exit "$holder" 10 || true
    ;;
  chooser)
    mkdir -p "$tmp/p/WKORVELTD" "$tmp/r/WKORVELTD"
    map_drive p "$tmp/p"
    map_drive r "$tmp/r"
    start "$tmp/out" "$GALLERY_EXE" setup
    shown Tsetupfrm
    setup_win=$win setup_xid=$xid
    shown Tsetupzeiglwsfrm
    chooser_xid=$xid
    ready
    shot chooser
    # The keys close the chooser: the setup window below holds the X focus.
    keys "$setup_xid" Down Down Tab Return   # the second drive, then the close button
    gone "$chooser_xid" || fail "the chooser did not close"
    # The setup window has been on the screen since before the chooser
    # opened: it takes keys only once the program has handed them back.
    ready "$setup_win"
    shot setup-after-chooser
    keys "$setup_xid" Escape
    wait_exit "$last_pid" || fail "gallery did not end"
    rm -f "$WINEPREFIX/dosdevices/p:" "$WINEPREFIX/dosdevices/r:"
    grep -q "edit=R" "$tmp/out" || fail "pick did not reach Edit1: $(cat "$tmp/out")"
    ;;
  dialog)
    name=$2 class=$3 title=$4 keyseq=$5 expected=$6
    start "$tmp/out" "$GALLERY_EXE" "$name"
    shown "$class" "$title"
    dialog_win=$win dialog_xid=$xid
    ready
    shot "dialog-$name-$(echo "$keyseq" | tr ' ' '_')"
    for k in $keyseq; do
      if [ "$k" = F1 ]; then
        keys "$dialog_xid" F1
        shown Thilfefrm "Hilfe "
        help_xid=$xid
        ready
        shot "help-from-$name"
        keys "$dialog_xid" Return   # closes the help window: the dialog holds the X focus
        gone "$help_xid" || fail "Return did not close the help window"
        # Back to the dialog once the help window has handed it the keyboard.
        ready "$dialog_win"
      else
        keys "$dialog_xid" "$k"
      fi
    done
    wait_exit "$last_pid" || fail "gallery $name did not end"
    grep -q -- "$expected" "$tmp/out" || fail "expected '$expected', got: $(cat "$tmp/out")"
    ;;
  endscreen)
    start "$tmp/out" "$GALLERY_EXE" endscreen
    shown Tendebildfrm "" 30
    shot endscreen
    wait_exit "$last_pid" 20 || fail "end screen did not close by itself"
    ;;
  *) fail "unknown case $case_name" ;;
esac
echo "ok $case_name"
