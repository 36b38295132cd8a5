#!/usr/bin/env bash
# An update under Wine that a damaged package stops: scripts/demo --auto over
# an older installation on D: (prepare_update.sh), the package cut short in
# one of its last entries. SETUP.EXE reports the damage and ends; D: must be exactly
# as it was, the old KORVELT.EXE byte for byte, and no temporary left on D:
# or C:.
# Environment: KORVELT_SOURCE KORVELT_SETUP_EXE KORVELT_TOOL KORVELT_DEMO_DIR KORVELT_DEMO_SHOTS
set -uo pipefail
: "${KORVELT_SOURCE:?}" "${KORVELT_SETUP_EXE:?}" "${KORVELT_TOOL:?}" "${KORVELT_DEMO_DIR:?}" "${KORVELT_DEMO_SHOTS:?}"
[ -x "$KORVELT_TOOL" ] || { echo "FAIL: the native korvelt-tool is missing: $KORVELT_TOOL (build the native preset first)" >&2; exit 1; }
fail() { echo "FAIL: $*" >&2; exit 1; }

log="$KORVELT_DEMO_DIR/update.log"
mkdir -p "$KORVELT_DEMO_DIR"
env -u DISPLAY KORVELT_DEMO_PREPARE="$(dirname "$0")/prepare_update.sh" \
  "$KORVELT_SOURCE/scripts/demo" --auto --skip-build >"$log" 2>&1
rc=$?
cat "$log"
# The demo's own exit code says "not installed" here, as it should: its
# unattended run onto F: meets the same damaged medium (exit code 3) and
# inspect finds D: older than the medium. What counts is below.
[ "$rc" = 0 ] && fail "scripts/demo reported an installation from a damaged medium"
grep -q "^SETUPCMD.EXE beendet, Rückgabewert 3$" "$log" || fail "SETUPCMD.EXE did not end with 3 (damaged medium)"

# The setup window, the extraction's report (the rest closes at once), the end screen.
course=$(sed -n '/^Ablauf:/,/^SETUP.EXE beendet/p' "$log")
expect=("Tsetupfrm" 'MessageBox "KORVELT-Setup"' "Tendebildfrm"
        "SETUP.EXE beendet, Rückgabewert 0")
rest=$course
for e in "${expect[@]}"; do
  case "$rest" in
    *"$e"*) rest=${rest#*"$e"} ;;
    *) fail "missing in order: $e" ;;
  esac
done
grep -q "(32)\|Datensicherung einlesen" <<<"$course" && fail "the run went on after the damaged package"

d="$KORVELT_DEMO_DIR/d"
before="$KORVELT_DEMO_DIR/d-before"
[ -d "$before" ] || fail "no copy of D: before the run"
cmp "$before/WKORVELTD/KORVELT.EXE" "$d/WKORVELTD/KORVELT.EXE" || fail "KORVELT.EXE is not the old one"
diff -r "$before" "$d" || fail "D: changed"
left=$(find "$d" "$KORVELT_DEMO_DIR/wineprefix/drive_c/WSICH-KORVELTD" -iname '*.kvtmp' 2>/dev/null)
[ -z "$left" ] || fail "temporaries left: $left"
n=$(ls "$KORVELT_DEMO_SHOTS"/*.png 2>/dev/null | wc -l)
[ "$n" -ge 3 ] || fail "only $n screenshots"
echo "ok wine_install_update"
