# Shared by the Wine screen tests (sourced, after case_name=$1): the run's
# prefix and scratch folder, and the ways to start a program, type into its
# window, wait for its end and give up. Each test keeps its own cleanup,
# screen and window search, as they differ.
# Environment: GALLERY_EXE WINE_RUN SHOTS WORK. Sets tmp and pids; start sets
# last_pid, wait_exit sets rc.
: "${GALLERY_EXE:?}" "${WINE_RUN:?}" "${SHOTS:?}" "${WORK:?}"
mkdir -p "$SHOTS" "$WORK"
export KORVELT_WINEPREFIX="$WORK/wineprefix"
export WINEPREFIX="$KORVELT_WINEPREFIX"
tmp=$(mktemp -d "$WORK/run-$case_name-XXXXXX")
tmp=$(cd "$tmp" && pwd)
pids=()

fail() {
  echo "FAIL: $*" >&2
  for f in "$tmp"/out "$tmp"/out.err; do
    [ -s "$f" ] && { echo "--- $(basename "$f"):" >&2; tail -n 20 "$f" >&2; }
  done
  exit 1
}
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
