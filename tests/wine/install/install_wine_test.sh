#!/usr/bin/env bash
# The demo install as a test: scripts/demo --auto on its own virtual screen,
# then the course of the run (each window named by its class), the drives,
# the unattended installer's run onto F: and inspect's reports are judged.
# Environment: KORVELT_SOURCE KORVELT_SETUP_EXE KORVELT_TOOL KORVELT_DEMO_DIR KORVELT_DEMO_SHOTS;
# KORVELT_DEMO_SUBFOLDER (optional): the medium lies in this folder of drive E:
# (a path below E:\ with / between its names) instead of E:\ itself.
set -uo pipefail
: "${KORVELT_SOURCE:?}" "${KORVELT_SETUP_EXE:?}" "${KORVELT_TOOL:?}" "${KORVELT_DEMO_DIR:?}" "${KORVELT_DEMO_SHOTS:?}"
[ -x "$KORVELT_TOOL" ] || { echo "FAIL: the native korvelt-tool is missing: $KORVELT_TOOL (build the native preset first)" >&2; exit 1; }
fail() { echo "FAIL: $*" >&2; exit 1; }

log="$KORVELT_DEMO_DIR/demo.log"
mkdir -p "$KORVELT_DEMO_DIR"
if [ -n "${KORVELT_DEMO_SUBFOLDER:-}" ]; then
  # A drive E: of its own with nothing at its root: only the medium's own
  # folder can have delivered what gets installed.
  export KORVELT_DEMO_DRIVE_E="$KORVELT_DEMO_DIR/e"
  export KORVELT_DEMO_MEDIUM="$KORVELT_DEMO_DRIVE_E/$KORVELT_DEMO_SUBFOLDER"
  rm -rf "$KORVELT_DEMO_DRIVE_E"
  mkdir -p "$KORVELT_DEMO_MEDIUM"
fi
# Never the caller's screen: the keys go to a virtual one.
env -u DISPLAY "$KORVELT_SOURCE/scripts/demo" --auto --skip-build >"$log" 2>&1
rc=$?
cat "$log"
[ "$rc" = 0 ] || fail "scripts/demo ended with $rc"

# The windows in their order, each by its class: setup window, restore, its
# report, the conversion (untitled), text 32, the end screen.
course=$(sed -n '/^Ablauf:/,/^SETUP.EXE beendet/p' "$log")
expect=("Tsetupfrm \"Installationsprogramm" "Tdatensicherfrm \"Datensicherung einlesen\"" "Tinfofrm \"Hinweis  (9415)\""
        "Tumsetzroutfrm \"\"" "Tinfofrm \"Hinweis  (32)\"" "Tendebildfrm \"Installationsprogramm"
        "SETUP.EXE beendet, Rückgabewert 0")
rest=$course
for e in "${expect[@]}"; do
  case "$rest" in
    *"$e"*) rest=${rest#*"$e"} ;;
    *) fail "missing in order: $e" ;;
  esac
done
grep -q "Installation abgebrochen\|(9601)" <<<"$course" && fail "the run was cancelled"

d="$KORVELT_DEMO_DIR/d/WKORVELTD"
for f in TDB/text.txt KORVELT.EXE SPOOL/leer.dat "Ratgeber für Vereinsbuchführung.pdf" SEM/STAMM.DAT; do
  [ -e "$d/$f" ] || fail "not installed: $f"
done
[ -e "$KORVELT_DEMO_DIR/wineprefix/drive_c/WSICH-KORVELTD/SEM00000.W01" ] || fail "no sample set on C:"
# Converted: the master record says 3.52 and the check finds nothing.
version=$(dd if="$d/SEM/STAMM.DAT" bs=1 skip=103 count=4 2>/dev/null)
[ "$version" = "3.52" ] || fail "data version '$version' after the run"
"$KORVELT_TOOL" data check "$d/SEM" >/dev/null || fail "korvelt-tool data check finds faults"
# The unattended installer onto F:, and inspect on both drives (the demo's
# exit code covers them; here what they printed).
grep -q "^SETUPCMD.EXE beendet, Rückgabewert 0$" "$log" || fail "SETUPCMD.EXE did not end with 0"
grep -q "^  # Ergebnis: 0 installiert$" "$log" || fail "SETUPCMD.EXE's course lacks its result"
[ -s "$KORVELT_DEMO_DIR/setupcmd.log" ] || fail "no log of SETUPCMD.EXE"
"$KORVELT_TOOL" data check "$KORVELT_DEMO_DIR/f/WKORVELTD/SEM" >/dev/null || fail "data check on F: finds faults"
[ "$(grep -c '^Ergebnis: in Ordnung$' "$log")" = 2 ] || fail "inspect did not find both drives in order"
grep -q '?' <<<"$(grep -E '^  [0-9]{2} ' <<<"$course" | cut -d' ' -f4)" && fail "a window without its class"
n=$(ls "$KORVELT_DEMO_SHOTS"/*.png 2>/dev/null | wc -l)
[ "$n" -ge 6 ] || fail "only $n screenshots"
if [ -n "${KORVELT_DEMO_SUBFOLDER:-}" ]; then
  # Nothing was put beside the medium's folder, and its documents arrived.
  [ -z "$(find "$KORVELT_DEMO_DRIVE_E" -maxdepth 1 -type f)" ] || fail "files at the root of E:"
  cmp -s "$KORVELT_DEMO_MEDIUM/Struktur des Kontenrahmens.pdf" "$d/Struktur des Kontenrahmens.pdf" ||
    fail "the documents of the medium's folder were not installed"
fi
echo "ok ${KORVELT_DEMO_SUBFOLDER:+deep folder }wine_install_demo"
