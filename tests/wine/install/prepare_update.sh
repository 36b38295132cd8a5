#!/usr/bin/env bash
# Run by scripts/demo (KORVELT_DEMO_PREPARE) before SETUP.EXE starts: an older
# installation on D: (other bytes in every program file, 3.52 data) and a
# demo medium whose package is cut short in one of its last entries, sealed as
# it is (a maker's damaged package, not one damaged on the way). A copy of
# D: as it was goes to $KORVELT_DEMO_MEDIUM/../d-before.
# Environment: KORVELT_DEMO_MEDIUM KORVELT_DEMO_D KORVELT_TOOL KORVELT_SOURCE
set -euo pipefail
m=$KORVELT_DEMO_MEDIUM
old=$KORVELT_DEMO_D/WKORVELTD

truncate -s -100 "$m/d_vaskD.dat"
"$KORVELT_TOOL" package seal "$m" >/dev/null

mkdir -p "$old/TDB" "$old/EXPORT" "$old/BILDER" "$old/SPOOL"
"$KORVELT_TOOL" catalogue build "$KORVELT_SOURCE/assets/catalogue/catalogue.src" "$old/TDB/text.txt" >/dev/null
# The catalogue of the older version: one text differs, the length not.
sed -i 's/Datenstand 3\.52/Datenstand 3.51/' "$old/TDB/text.txt"
printf 'KORVELT.EXE der Version 3.51\r\n' >"$old/KORVELT.EXE"
printf 'KORVELT.HLP der Version 3.51\r\n' >"$old/KORVELT.HLP"
printf '[KORVELT]\r\nVersion=3.51\r\n' >"$old/korvelt.ini"
printf 'Liesmich der Version 3.51\r\n' >"$old/liesmich.txt"
printf 'alt' >"$old/SPOOL/leer.dat"
printf '%%PDF-1.3 alt\n' >"$old/KORVELT-Handbuch.pdf"
"$KORVELT_TOOL" sample "$old/SEM" --participants 40 --version 3.52 >/dev/null

rm -rf "$m/../d-before"
cp -a "$KORVELT_DEMO_D" "$m/../d-before"
