#!/usr/bin/env bash
# Run by scripts/demo (KORVELT_DEMO_PREPARE) before SETUP.EXE starts: drive
# E: becomes a CD-ROM drive holding the files of the demo release's ISO image
# as Windows reads them (Joliet names), read-only.
# Environment: KORVELT_DEMO_MEDIUM KORVELT_SOURCE
set -euo pipefail
m=$KORVELT_DEMO_MEDIUM
iso=$(ls "$m.release"/*.iso)
rm -rf "$m"
xorriso -osirrox on -read_fs norock -indev "$iso" -extract / "$m" >/dev/null 2>&1
[ -f "$m/d_vaskD.sha256.p7s" ] || { echo "prepare_cd: the ISO holds no signed medium" >&2; exit 1; }
chmod -R a-w "$m"
KORVELT_WINEPREFIX="$m/../wineprefix" "$KORVELT_SOURCE/scripts/wine-run" reg add 'HKLM\Software\Wine\Drives' \
  /v 'e:' /d cdrom /f >/dev/null 2>&1
