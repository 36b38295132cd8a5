#!/usr/bin/env bash
# SETUPCMD.EXE from the demo medium under Wine, with no keyboard input:
#   1. onto an empty D: with the sample set: exit 0, the log in place and
#      the same as its standard output, the data pass `data check`, and
#      `inspect` (native and korvelt-tool.exe on D:) finds nothing wrong;
#      the native korvelt-setup-sim, replaying the log's answers on copies
#      of the drives as they were, prints the same transcript;
#   2. from a copy of the medium with one byte changed: exit 3 (damaged
#      medium), nothing installed.
# Environment: KORVELT_SOURCE SETUP_EXE SETUPCMD_EXE TOOL_EXE NATIVE_TOOL NATIVE_SIM WINE_RUN WORK
set -uo pipefail
: "${KORVELT_SOURCE:?}" "${SETUP_EXE:?}" "${SETUPCMD_EXE:?}" "${TOOL_EXE:?}" "${NATIVE_TOOL:?}" "${NATIVE_SIM:?}" "${WINE_RUN:?}" "${WORK:?}"
[ -x "$NATIVE_SIM" ] || { echo "FAIL: the native korvelt-setup-sim is missing: $NATIVE_SIM (build the native preset first)" >&2; exit 1; }
[ -x "$NATIVE_TOOL" ] || { echo "FAIL: the native korvelt-tool is missing: $NATIVE_TOOL (build the native preset first)" >&2; exit 1; }
fail() {
  echo "FAIL: $*" >&2
  for f in "$WORK"/out*.txt "$WORK"/err*.txt; do
    [ -s "$f" ] && { echo "--- $(basename "$f"):" >&2; tail -n 15 "$f" >&2; }
  done
  exit 1
}
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
export KORVELT_WINEPREFIX="$WORK/wineprefix"
medium="$WORK/medium"
KORVELT_SKIP_BUILD=1 KORVELT_TOOL="$NATIVE_TOOL" KORVELT_SETUP_EXE="$SETUP_EXE" KORVELT_SETUPCMD_EXE="$SETUPCMD_EXE" \
  "$KORVELT_SOURCE/scripts/build-medium" "$medium" >"$WORK/medium.txt" 2>&1 || fail "build-medium: $(tail -3 "$WORK/medium.txt")"
grep -q '  SETUPCMD.EXE$' "$medium/d_vaskD.sha256" || fail "the checksum file does not cover SETUPCMD.EXE"

# 1. A clean run onto D:.
rm -rf "$WORK/d" "$WORK/out"*.txt "$WORK/err"*.txt
mkdir -p "$WORK/d"
# The first start makes the prefix; its C: then receives the sample set.
"$WINE_RUN" cmd /c exit 0 >/dev/null 2>&1 || true
rm -rf "$KORVELT_WINEPREFIX/drive_c/WSICH-KORVELTD" "$KORVELT_WINEPREFIX/drive_c/setupcmd.log"
export KORVELT_WINE_DRIVES="d:$WORK/d,e:$medium"
"$WINE_RUN" "$medium/SETUPCMD.EXE" /DRIVE:D '/LOG:C:\setupcmd.log' </dev/null >"$WORK/out.txt" 2>"$WORK/err.txt"
rc=$?
[ "$rc" = 0 ] || fail "SETUPCMD.EXE ended with $rc"
log="$KORVELT_WINEPREFIX/drive_c/setupcmd.log"
[ -s "$log" ] || fail "no log at C:\\setupcmd.log"
cmp -s "$log" "$WORK/out.txt" || fail "the log differs from standard output"
grep -q '^# Medium: E:\\$' "$log" || fail "header without the medium folder"
grep -q '^# Ziellaufwerk: D:, [0-9]* Bytes frei$' "$log" || fail "header without the target drive"
for l in 'show Tdatensicherfrm' 'show Tumsetzroutfrm' 'show Tinfofrm "Hinweis  (32)"' 'exit 0' '# Ergebnis: 0 installiert'; do
  grep -qF "$l" "$log" || fail "missing in the log: $l"
done
"$NATIVE_TOOL" data check "$WORK/d/WKORVELTD/SEM" >"$WORK/check.txt" || fail "data check: $(tail -3 "$WORK/check.txt")"
"$NATIVE_TOOL" inspect "$WORK/d" --medium "$medium" >"$WORK/inspect.txt" || fail "inspect: $(cat "$WORK/inspect.txt")"
"$WINE_RUN" "$TOOL_EXE" inspect 'D:\' --medium 'E:\' >"$WORK/inspect-win.txt" 2>&1 ||
  fail "korvelt-tool.exe inspect D:\\: $(cat "$WORK/inspect-win.txt")"
grep -q 'KORVELT.EXE  \[gleich\]' "$WORK/inspect-win.txt" || fail "korvelt-tool.exe inspect did not compare KORVELT.EXE"

# The replay support makes: the same answers on copies of the drives as
# they were before the run (an empty D:, a C: without backup folder).
rm -rf "$WORK/replay"
mkdir -p "$WORK/replay/c" "$WORK/replay/d"
"$NATIVE_SIM" --drive C="$WORK/replay/c" --drive D="$WORK/replay/d" --drive E="$medium" --start 'E:\' \
  --answers-from "$log" >"$WORK/replay.txt" 2>"$WORK/replay.err" || fail "the replay ended with $?: $(cat "$WORK/replay.err")"
grep -v '^#' "$log" | diff - "$WORK/replay.txt" >"$WORK/replay.diff" || fail "the replay differs: $(head -20 "$WORK/replay.diff")"

# 2. A damaged copy of the medium: refused before anything is written.
damaged="$WORK/medium-damaged"
rm -rf "$damaged" "$WORK/d2"
cp -r "$medium" "$damaged"
mkdir -p "$WORK/d2"
printf 'X' | dd of="$damaged/d_vaskD.dat" bs=1 seek=100 conv=notrunc 2>/dev/null
export KORVELT_WINE_DRIVES="d:$WORK/d2,e:$damaged"
"$WINE_RUN" "$damaged/SETUPCMD.EXE" /DRIVE:D /NOLOG </dev/null >"$WORK/out2.txt" 2>"$WORK/err2.txt"
rc=$?
[ "$rc" = 3 ] || fail "damaged medium: exit code $rc, not 3"
grep -q 'Fehler :10/23d_vaskD.dat' "$WORK/out2.txt" || fail "damaged medium: no step 10 report"
[ ! -e "$WORK/d2/WKORVELTD/KORVELT.EXE" ] || fail "damaged medium: KORVELT.EXE was installed"
echo "ok wine_unattended_install"
