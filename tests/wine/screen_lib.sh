# Shared by the Wine screen tests (sourced, after case_name=$1): the run's
# prefix and scratch folder, and the ways to start a program, type into its
# window, wait for its end and give up. Each test keeps its own cleanup,
# screen and window search, as they differ.
# Environment: GALLERY_EXE WINE_RUN WINDOWS_EXE SHOTS WORK. Sets tmp and pids;
# start sets last_pid, wait_exit sets rc, shown sets win and xid.
: "${GALLERY_EXE:?}" "${WINE_RUN:?}" "${WINDOWS_EXE:?}" "${SHOTS:?}" "${WORK:?}"
mkdir -p "$SHOTS" "$WORK"
export KORVELT_WINEPREFIX="$WORK/wineprefix"
export WINEPREFIX="$KORVELT_WINEPREFIX"
tmp=$(mktemp -d "$WORK/run-$case_name-XXXXXX")
tmp=$(cd "$tmp" && pwd)
pids=()

# session_screen: the prefix's screen (Xvfb; Wine draws each window's
# caption and frame) as DISPLAY: the one of the ctest session, else one of
# our own, which stop_own_session takes down again.
own_session=
session_screen() {
  if ! display=$("$WINE_RUN" --display 2>/dev/null); then
    own_session=1
    "$WINE_RUN" --start >/dev/null || fail "no Wine session"
    display=$("$WINE_RUN" --display) || fail "no screen"
  fi
  export DISPLAY=$display
}
stop_own_session() {
  if [ -n "$own_session" ]; then "$WINE_RUN" --stop >/dev/null 2>&1; fi
}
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
# Windows are found by their form class (korvelt-windows.exe reads it from
# the window), never by their caption: the setup window and the end screen
# share one, and so do the restore window and its table view.
# shown CLASS [TITLE [SECONDS]]: waits until a window of that class (whose
# title starts with TITLE) is on the screen; sets win (its handle) and xid
# (its X window). Windows already handled are passed over when their
# handles are listed in the variable except (H,H,...).
shown() {
  local args=(--class "$1") out
  [ -n "${2:-}" ] && args+=(--title "$2")
  [ -n "${except:-}" ] && args+=(--except "$except")
  out=$("$WINE_RUN" "$WINDOWS_EXE" --wait "${args[@]}" --timeout "${3:-60}" 2>"$tmp/ready.err") ||
    fail "no $1 window${2:+ \"$2\"} on the screen: $(cat "$tmp/ready.err")"
  xid=$(awk -F'\t' '{ print $1; exit }' <<<"$out")
  win=$(awk -F'\t' '{ print $4; exit }' <<<"$out")
  [ -n "$xid" ] && [ -n "$win" ] || fail "korvelt-windows.exe named no window: $out"
}
# ready [HWND [SECONDS]]: waits until the window (default: the one shown
# found last) takes keys: Wine's foreground window, holding the keyboard
# focus, its program back in its message loop. A window on the screen is not
# yet that: it may be painted before its program has finished showing it,
# and a window below a modal one that is going away gets the keyboard only
# when the program has handed it back. Keys sent before go wherever the
# keyboard is at that moment.
ready() {
  "$WINE_RUN" "$WINDOWS_EXE" --wait --hwnd "${1:-$win}" --keys --timeout "${2:-60}" >/dev/null 2>"$tmp/ready.err" ||
    fail "window ${1:-$win} never took the keyboard: $(cat "$tmp/ready.err")"
}
# on_screen XID: whether that X window is still shown.
on_screen() {
  xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$1"
}
# gone XID [SECONDS]: waits until that X window has left the screen.
gone() {
  for _ in $(seq $((${2:-20} * 5))); do
    on_screen "$1" || return 0
    sleep 0.2
  done
  return 1
}
# keys XID KEYS...: the X window XID gets the X keyboard focus, then the keys.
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
# A host path as the programs of the prefix name it: its Z: drive is the
# host's root. Worked out here rather than asked of winepath, which would
# start a Wine process of its own outside wine-run's locks, racing with the
# wineserver that wine-run starts and stops.
windows_path() {
  local p
  p=$(realpath -m "$1")
  printf 'Z:%s' "${p//\//\\}"
}
start() {
  local out=$1; shift
  "$WINE_RUN" "$@" >"$out" 2>"$out.err" &
  last_pid=$!
  pids+=("$last_pid")
}
