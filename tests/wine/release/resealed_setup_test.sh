#!/usr/bin/env bash
# SETUP.EXE that carries the maker's certificate, through the keyboard, from
# a signed medium whose package was swapped and sealed anew with another key
# (prepare_resealed.sh): scripts/demo --auto types D and OK; the setup reports
# the medium and ends at once, with nothing written to D: or C:; the
# unattended run of the demo on the same medium ends with 3 and names the
# foreign signature (step 10, code 577).
# Environment: KORVELT_SOURCE KORVELT_SETUP_EXE KORVELT_TOOL KORVELT_DEMO_DIR KORVELT_DEMO_SHOTS KORVELT_MAKER
set -uo pipefail
: "${KORVELT_SOURCE:?}" "${KORVELT_SETUP_EXE:?}" "${KORVELT_TOOL:?}" "${KORVELT_DEMO_DIR:?}" "${KORVELT_DEMO_SHOTS:?}" \
  "${KORVELT_MAKER:?}"
[ -x "$KORVELT_TOOL" ] || { echo "FAIL: the native korvelt-tool is missing: $KORVELT_TOOL (build the native preset first)" >&2; exit 1; }
fail() { echo "FAIL: $*" >&2; exit 1; }

log="$KORVELT_DEMO_DIR/resealed.log"
mkdir -p "$KORVELT_DEMO_DIR"
env -u DISPLAY KORVELT_DEMO_PREPARE="$(dirname "$0")/prepare_resealed.sh" \
  "$KORVELT_SOURCE/scripts/demo" --auto --skip-build >"$log" 2>&1
rc=$?
cat "$log"
[ "$rc" = 0 ] && fail "scripts/demo reported an installation from a resealed medium"
grep -q "^SETUPCMD.EXE beendet, Rückgabewert 3$" "$log" || fail "SETUPCMD.EXE did not end with 3 (damaged medium)"
grep -q 'Fehler :10/577d_vaskD.sha256.p7s ' "$KORVELT_DEMO_DIR/setupcmd.out" ||
  fail "SETUPCMD.EXE did not name the foreign signature"

# The setup window, the refusal, the end screen; nothing else.
course=$(sed -n '/^Ablauf:/,/^SETUP.EXE beendet/p' "$log")
rest=$course
for e in "Tsetupfrm" 'MessageBox "KORVELT-Setup"' "Tendebildfrm" "SETUP.EXE beendet, Rückgabewert 0"; do
  case "$rest" in
    *"$e"*) rest=${rest#*"$e"} ;;
    *) fail "missing in order: $e" ;;
  esac
done
grep -q "(32)\|Datensicherung einlesen\|Tdatensicherfrm" <<<"$course" && fail "the run went on after the refusal"
d="$KORVELT_DEMO_DIR/d"
[ -z "$(find "$d" -type f 2>/dev/null)" ] || fail "files were written to D:: $(find "$d" -type f | head -3)"
[ ! -e "$KORVELT_DEMO_DIR/wineprefix/drive_c/WSICH-KORVELTD/SEM00000.W01" ] || fail "the sample set was copied to C:"
echo "ok wine_release_resealed_setup"
