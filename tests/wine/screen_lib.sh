# Shared by the Wine screen tests (sourced, after case_name=$1): the run's
# prefix and scratch folder, and the ways to start a program, type into its
# window, wait for its end and give up. Each test keeps its own cleanup,
# screen and window search, as they differ.
# Environment: GALLERY_EXE WINE_RUN READY_EXE SHOTS WORK. Sets tmp and pids;
# start sets last_pid, wait_exit sets rc.
: "${GALLERY_EXE:?}" "${WINE_RUN:?}" "${READY_EXE:?}" "${SHOTS:?}" "${WORK:?}"
mkdir -p "$SHOTS" "$WORK"
export KORVELT_WINEPREFIX="$WORK/wineprefix"
export WINEPREFIX="$KORVELT_WINEPREFIX"
tmp=$(mktemp -d "$WORK/run-$case_name-XXXXXX")
tmp=$(cd "$tmp" && pwd)
pids=()

fail() {
  echo "FAIL: $*" >&2
  # What the screen showed at the failure, and its windows.
  if [ -n "${DISPLAY:-}" ]; then
    import -window root "$SHOTS/FAILED-$case_name.png" 2>/dev/null &&
      echo "screen at the failure: $SHOTS/FAILED-$case_name.png" >&2
    for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
      echo "window $w \"$(xdotool getwindowname "$w" 2>/dev/null)\" $(xdotool getwindowgeometry "$w" 2>/dev/null | tr '\n' ' ')"
    done >&2
    echo "keyboard focus: $(xdotool getwindowfocus 2>/dev/null)" >&2
  fi
  for f in "$tmp"/out "$tmp"/out.err; do
    [ -s "$f" ] && { echo "--- $(basename "$f"):" >&2; tail -n 20 "$f" >&2; }
  done
  exit 1
}
# ready TITLE: waits until the window whose title starts with TITLE ("" for
# an untitled window with an owner, a chooser) takes keys: Wine's foreground
# window, holding the keyboard focus, its program back in its message loop.
# A window on the screen is not yet that: it may be painted before its
# program has finished showing it, and a window below a modal one that is
# going away gets the keyboard only when the program has handed it back.
# Keys sent before go wherever the keyboard is at that moment.
ready() {
  local how=(--title "$1")
  [ -z "$1" ] && how=(--untitled)
  "$WINE_RUN" "$READY_EXE" "${how[@]}" --timeout "${2:-60}" >/dev/null 2>"$tmp/ready.err" ||
    fail "window '$1' never took the keyboard: $(cat "$tmp/ready.err")"
}
# keys ID KEYS...: the X window ID gets the X keyboard focus, then the keys.
# Wine hands every key to its own foreground window, whichever of the
# program's X windows has the X focus; so ID is a window of the program that
# stays open after the keys: for keys that close a modal window (a chooser,
# a help window), the window below it. When the X window that has the focus
# goes away, X gives the focus to the root window, and Wine, seeing its
# foreground window lose the keyboard to a window not its own, makes the
# desktop the foreground window; without a window manager nothing gives it
# back, and every later key is lost. Call ready first for a window that has
# just appeared or come back.
keys() {
  local id=$1; shift
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  sleep 0.3
  xdotool key --delay 150 "$@"
  sleep 0.5
}
wait_exit() {
  local pid=$1 limit=${2:-30}
  for _ in $(seq $((limit * 10))); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; rc=$?; return 0; }
    sleep 0.1
  done
  return 1
}
start() {
  local out=$1; shift
  "$WINE_RUN" "$@" >"$out" 2>"$out.err" &
  last_pid=$!
  pids+=("$last_pid")
}
