#!/usr/bin/env bash
# An update by SETUP.EXE under Wine, through the screen (scripts/demo --auto),
# over an older installation on D: whose KORVELT.EXE the customer marked
# read-only and whose korvelt.ini hidden through the Windows API
# (prepare_marked.sh): the run ends with text 32, KORVELT.EXE is the
# medium's (as SETUPCMD.EXE installs it onto F:) and not read-only,
# korvelt.ini still hidden, no temporary on D: or C:.
# Environment: KORVELT_SOURCE KORVELT_SETUP_EXE KORVELT_TOOL KORVELT_DEMO_DIR KORVELT_DEMO_SHOTS
set -uo pipefail
: "${KORVELT_SOURCE:?}" "${KORVELT_SETUP_EXE:?}" "${KORVELT_TOOL:?}" "${KORVELT_DEMO_DIR:?}" "${KORVELT_DEMO_SHOTS:?}"
[ -x "$KORVELT_TOOL" ] || { echo "FAIL: the native korvelt-tool is missing: $KORVELT_TOOL (build the native preset first)" >&2; exit 1; }
fail() { echo "FAIL: $*" >&2; exit 1; }

log="$KORVELT_DEMO_DIR/marked.log"
mkdir -p "$KORVELT_DEMO_DIR"
env -u DISPLAY KORVELT_DEMO_PREPARE="$(dirname "$0")/prepare_marked.sh" \
  "$KORVELT_SOURCE/scripts/demo" --auto --skip-build >"$log" 2>&1
cat "$log"
course=$(sed -n '/^Ablauf:/,/^SETUP.EXE beendet/p' "$log")
grep -q 'Hinweis  (32)' <<<"$course" || fail "SETUP.EXE did not report a finished installation"
grep -q 'Probleme bei der Installation' <<<"$course" && fail "the extraction reported a problem"
grep -q "^SETUP.EXE beendet, Rückgabewert 0$" "$log" || fail "SETUP.EXE did not end with 0"

d="$KORVELT_DEMO_DIR/d/WKORVELTD"
f="$KORVELT_DEMO_DIR/f/WKORVELTD"
cmp -s "$d/KORVELT.EXE" "$f/KORVELT.EXE" || fail "KORVELT.EXE on D: is not the medium's"
export KORVELT_WINEPREFIX="$KORVELT_DEMO_DIR/wineprefix"
export KORVELT_WINE_DRIVES="d:$KORVELT_DEMO_DIR/d"
marks() {
  "$KORVELT_SOURCE/scripts/wine-run" cmd /c attrib "$1" 2>/dev/null | tr -d '\r' | grep -iF "$1" | head -n 1 |
    sed 's/[A-Za-z]:\\.*//' | tr -d ' '
}
case "$(marks 'D:\WKORVELTD\KORVELT.EXE')" in *R*) fail "the new KORVELT.EXE is read-only" ;; esac
case "$(marks 'D:\WKORVELTD\korvelt.ini')" in *H*) ;; *) fail "korvelt.ini lost its hidden mark" ;; esac
left=$(find "$KORVELT_DEMO_DIR/d" "$KORVELT_DEMO_DIR/wineprefix/drive_c/WSICH-KORVELTD" -iname '*.kvtmp' 2>/dev/null)
[ -z "$left" ] || fail "temporaries left: $left"
echo "ok wine_install_marked_setup"
