#!/usr/bin/env bash
# Run by scripts/demo (KORVELT_DEMO_PREPARE) before SETUP.EXE starts: the
# signed demo medium with its package swapped (one byte changed) and sealed
# anew with the key of a maker made here, as whoever swaps a package would.
# Environment: KORVELT_DEMO_MEDIUM KORVELT_TOOL KORVELT_SOURCE
set -euo pipefail
m=$KORVELT_DEMO_MEDIUM
theirs="$m/../theirs"
rm -rf "$theirs"
"$KORVELT_SOURCE/scripts/make-test-maker" "$theirs" "Fremder Hersteller"
printf 'X' | dd of="$m/d_vaskD.dat" bs=1 seek=100 conv=notrunc 2>/dev/null
"$KORVELT_TOOL" package seal "$m" --cert "$theirs/maker.pem" --key "$theirs/maker.key" >/dev/null
