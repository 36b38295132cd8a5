#!/usr/bin/env bash
# Run by scripts/demo (KORVELT_DEMO_PREPARE) before SETUP.EXE starts: an older
# installation on D: (3.52 data, older program bytes) whose KORVELT.EXE the
# customer marked read-only and whose korvelt.ini hidden, through the Windows
# API (attrib calls SetFileAttributesW). The medium stays sound.
# Environment: KORVELT_DEMO_MEDIUM KORVELT_DEMO_D KORVELT_TOOL KORVELT_SOURCE
set -euo pipefail
old=$KORVELT_DEMO_D/WKORVELTD
mkdir -p "$old/TDB" "$old/EXPORT" "$old/BILDER" "$old/SPOOL"
"$KORVELT_TOOL" catalogue build "$KORVELT_SOURCE/assets/catalogue/catalogue.src" "$old/TDB/text.txt" >/dev/null
printf 'KORVELT.EXE der Version 3.51\r\n' >"$old/KORVELT.EXE"
printf '[KORVELT]\r\nVersion=3.51\r\n' >"$old/korvelt.ini"
"$KORVELT_TOOL" sample "$old/SEM" --participants 40 --version 3.52 >/dev/null

# The demo's prefix lies beside its medium.
export KORVELT_WINEPREFIX="$(dirname "$KORVELT_DEMO_MEDIUM")/wineprefix"
export KORVELT_WINE_DRIVES="d:$KORVELT_DEMO_D"
"$KORVELT_SOURCE/scripts/wine-run" cmd /c attrib +R 'D:\WKORVELTD\KORVELT.EXE' >/dev/null 2>&1
"$KORVELT_SOURCE/scripts/wine-run" cmd /c attrib +H 'D:\WKORVELTD\korvelt.ini' >/dev/null 2>&1
# The marks must be there, or the run below proves nothing.
marks() {
  "$KORVELT_SOURCE/scripts/wine-run" cmd /c attrib "$1" 2>/dev/null | tr -d '\r' | grep -iF "$1" | head -n 1 |
    sed 's/[A-Za-z]:\\.*//' | tr -d ' '
}
case "$(marks 'D:\WKORVELTD\KORVELT.EXE')" in *R*) ;; *) echo "attrib did not mark KORVELT.EXE read-only" >&2; exit 1 ;; esac
case "$(marks 'D:\WKORVELTD\korvelt.ini')" in *H*) ;; *) echo "attrib did not mark korvelt.ini hidden" >&2; exit 1 ;; esac
