#!/usr/bin/env bash
# SETUP.EXE that carries the maker's certificate, through the keyboard, from
# the signed demo medium whose package was swapped (one byte changed) and
# sealed anew with the key of another maker, made here: D typed, OK pressed,
# the refusal confirmed; the setup ends by its end screen with exit code 0
# and nothing written to D: or C:.
# Environment: KORVELT_SOURCE SETUP_EXE SETUPCMD_EXE MAKER NATIVE_TOOL WINE_RUN WINDOWS_EXE SHOTS WORK
set -uo pipefail
case_name=resealed
: "${KORVELT_SOURCE:?}" "${SETUP_EXE:?}" "${SETUPCMD_EXE:?}" "${MAKER:?}" "${NATIVE_TOOL:?}"
[ -x "$NATIVE_TOOL" ] || { echo "FAIL: the native korvelt-tool is missing: $NATIVE_TOOL (build the native preset first)" >&2; exit 1; }
export GALLERY_EXE=$SETUP_EXE
. "$KORVELT_SOURCE/tests/wine/screen_lib.sh"
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  stop_own_session
  rm -rf "$tmp"
}
trap cleanup EXIT
session_screen
medium="$WORK/medium"
KORVELT_SKIP_BUILD=1 KORVELT_TOOL="$NATIVE_TOOL" KORVELT_SETUP_EXE="$SETUP_EXE" KORVELT_SETUPCMD_EXE="$SETUPCMD_EXE" \
  KORVELT_MAKER="$MAKER" "$KORVELT_SOURCE/scripts/build-medium" "$medium" >"$tmp/medium.txt" 2>&1 ||
  fail "build-medium: $(tail -3 "$tmp/medium.txt")"
rm -rf "$WORK/theirs"
"$KORVELT_SOURCE/scripts/make-test-maker" "$WORK/theirs" "Fremder Hersteller" || fail "no second maker"
printf 'X' | dd of="$medium/d_vaskD.dat" bs=1 seek=100 conv=notrunc 2>/dev/null
"$NATIVE_TOOL" package seal "$medium" --cert "$WORK/theirs/maker.pem" --key "$WORK/theirs/maker.key" >/dev/null ||
  fail "not resealed"

"$WINE_RUN" cmd /c exit 0 >/dev/null 2>&1 || true
rm -rf "$WORK/d" "$WINEPREFIX/drive_c/WSICH-KORVELTD"
mkdir -p "$WORK/d"
export KORVELT_WINE_DRIVES="d:$WORK/d,e:$medium"
# Started in the medium's folder, as Explorer starts it.
cd "$medium" || fail "no medium"
start "$tmp/out" "$medium/SETUP.EXE"
setup_pid=$last_pid
shown Tsetupfrm
setup_xid=$xid
ready
keys "$setup_xid" d
keys "$setup_xid" Tab Return
shown MessageBox KORVELT-Setup
ready
import -window root "$SHOTS/resealed-refused.png" 2>/dev/null
# The key closes the message: the setup window below holds the X focus.
keys "$setup_xid" Return
wait_exit "$setup_pid" 60 || fail "SETUP.EXE did not end after the refusal"
[ "$rc" = 0 ] || fail "SETUP.EXE ended with $rc"
[ -z "$(find "$WORK/d" -type f)" ] || fail "files were written to D:: $(find "$WORK/d" -type f | head -3)"
[ ! -e "$WINEPREFIX/drive_c/WSICH-KORVELTD/SEM00000.W01" ] || fail "the sample set was copied to C:"
echo "ok wine_release_resealed_setup"
