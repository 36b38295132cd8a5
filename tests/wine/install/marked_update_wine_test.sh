#!/usr/bin/env bash
# An update by SETUPCMD.EXE under Wine over an installation whose program
# files the customer marked through the Windows API (attrib, which calls
# SetFileAttributesW): KORVELT.EXE read-only (as copied from a CD-ROM) and
# korvelt.ini hidden.
#   1. SETUPCMD.EXE installs the demo medium onto an empty D: (exit 0);
#   2. KORVELT.EXE gets older bytes and the read-only mark, korvelt.ini the
#      hidden one;
#   3. SETUPCMD.EXE again: exit 0, KORVELT.EXE is the medium's again and not
#      read-only, korvelt.ini still hidden, no temporary on D: or C:.
# Environment: KORVELT_SOURCE SETUP_EXE SETUPCMD_EXE NATIVE_TOOL WINE_RUN WORK KORVELT_WINEPREFIX
set -uo pipefail
: "${KORVELT_SOURCE:?}" "${SETUP_EXE:?}" "${SETUPCMD_EXE:?}" "${NATIVE_TOOL:?}" "${WINE_RUN:?}" "${WORK:?}" \
  "${KORVELT_WINEPREFIX:?}"
. "$(dirname "${BASH_SOURCE[0]}")/../output_lib.sh"
need_native korvelt-tool "$NATIVE_TOOL"
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
medium="$WORK/medium"
rm -rf "$medium" "$WORK/d" "$WORK"/out*.txt "$WORK"/err*.txt
KORVELT_SKIP_BUILD=1 KORVELT_TOOL="$NATIVE_TOOL" KORVELT_SETUP_EXE="$SETUP_EXE" KORVELT_SETUPCMD_EXE="$SETUPCMD_EXE" \
  "$KORVELT_SOURCE/scripts/build-medium" "$medium" >"$WORK/medium.txt" 2>&1 || fail "build-medium: $(tail -3 "$WORK/medium.txt")"
mkdir -p "$WORK/d"
"$WINE_RUN" cmd /c exit 0 >/dev/null 2>&1 || true
rm -rf "$KORVELT_WINEPREFIX/drive_c/WSICH-KORVELTD"
export KORVELT_WINE_DRIVES="d:$WORK/d,e:$medium"

# The attribute letters attrib shows for a file (the columns before its path).
marks() {
  "$WINE_RUN" cmd /c attrib "$1" 2>/dev/null | tr -d '\r' | grep -iF "$1" | head -n 1 | sed 's/[A-Za-z]:\\.*//' | tr -d ' '
}

# 1. The installation.
"$WINE_RUN" "$medium/SETUPCMD.EXE" /DRIVE:D /NOLOG </dev/null >"$WORK/out1.txt" 2>"$WORK/err1.txt"
rc=$?
[ "$rc" = 0 ] || fail "first installation: exit code $rc"
exe="$WORK/d/WKORVELTD/KORVELT.EXE"
ini="$WORK/d/WKORVELTD/korvelt.ini"
[ -f "$exe" ] && [ -f "$ini" ] || fail "KORVELT.EXE or korvelt.ini not installed"
cp "$exe" "$WORK/KORVELT.EXE.medium"

# 2. The customer's marks.
printf 'KORVELT.EXE der Version 3.51\r\n' >"$exe"
"$WINE_RUN" cmd /c attrib +R 'D:\WKORVELTD\KORVELT.EXE' >/dev/null 2>&1
"$WINE_RUN" cmd /c attrib +H 'D:\WKORVELTD\korvelt.ini' >/dev/null 2>&1
case "$(marks 'D:\WKORVELTD\KORVELT.EXE')" in *R*) ;; *) fail "attrib did not mark KORVELT.EXE read-only" ;; esac
case "$(marks 'D:\WKORVELTD\korvelt.ini')" in *H*) ;; *) fail "attrib did not mark korvelt.ini hidden" ;; esac

# 3. The update.
"$WINE_RUN" "$medium/SETUPCMD.EXE" /DRIVE:D /NOLOG </dev/null >"$WORK/out2.txt" 2>"$WORK/err2.txt"
rc=$?
[ "$rc" = 0 ] || fail "update over the read-only KORVELT.EXE: exit code $rc"
grep -q '^# Ergebnis: 0' "$WORK/out2.txt" || fail "update: no result line 0"
grep -q 'Probleme bei der Installation' "$WORK/out2.txt" && fail "update: the extraction reported a problem"
cmp -s "$exe" "$WORK/KORVELT.EXE.medium" || fail "KORVELT.EXE is not the medium's"
case "$(marks 'D:\WKORVELTD\KORVELT.EXE')" in *R*) fail "the new KORVELT.EXE is read-only" ;; esac
case "$(marks 'D:\WKORVELTD\korvelt.ini')" in *H*) ;; *) fail "korvelt.ini lost its hidden mark" ;; esac
left=$(find "$WORK/d" "$KORVELT_WINEPREFIX/drive_c/WSICH-KORVELTD" -iname '*.kvtmp' 2>/dev/null)
[ -z "$left" ] || fail "temporaries left: $left"
echo "ok wine_install_marked_update"
