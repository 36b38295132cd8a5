#!/usr/bin/env bash
# SETUPCMD.EXE from the demo medium under Wine, with no keyboard input:
#   1. onto an empty D: with the sample set: exit 0, the log in place and
#      the same as its standard output, the data pass `data check`, and
#      `inspect` (native and korvelt-tool.exe on D:) finds nothing wrong;
#      the native korvelt-setup-sim, replaying the log's answers on copies
#      of the drives as they were, prints the same transcript;
#   2. from a copy of the medium with one byte changed: exit 3 (damaged
#      medium), nothing installed;
#   3. letters outside code page 1252 where Windows allows them: the medium
#      in E:\Müller, %TMP% in a user folder named Şule, the script (UTF-8
#      with byte order mark, CRLF, as Notepad saves it) in C:\Łukasz: exit 0,
#      the default log in %TMP% (UTF-8 with byte order mark, CRLF only, the
#      umlaut in UTF-8), named on the console; a second run writes a log of
#      its own and leaves the first as it was;
#   4. the medium in a folder with such a letter (E:\Şule): exit 9 and the
#      reason, also in the log /LOG names;
#   5. options: repeated, contradictory or misspelt ones end with 9 and say
#      which, into a named log too; /QUIET leaves the console one line.
# Environment: KORVELT_SOURCE SETUP_EXE SETUPCMD_EXE TOOL_EXE NATIVE_TOOL NATIVE_SIM WINE_RUN WORK
set -uo pipefail
: "${KORVELT_SOURCE:?}" "${SETUP_EXE:?}" "${SETUPCMD_EXE:?}" "${TOOL_EXE:?}" "${NATIVE_TOOL:?}" "${NATIVE_SIM:?}" "${WINE_RUN:?}" "${WORK:?}"
. "$(dirname "${BASH_SOURCE[0]}")/../output_lib.sh"
need_native korvelt-setup-sim "$NATIVE_SIM"
need_native korvelt-tool "$NATIVE_TOOL"
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
export KORVELT_WINEPREFIX="$WORK/wineprefix"
medium="$WORK/medium"
KORVELT_SKIP_BUILD=1 KORVELT_TOOL="$NATIVE_TOOL" KORVELT_SETUP_EXE="$SETUP_EXE" KORVELT_SETUPCMD_EXE="$SETUPCMD_EXE" \
  "$KORVELT_SOURCE/scripts/build-medium" "$medium" >"$WORK/medium.txt" 2>&1 || fail "build-medium: $(tail -3 "$WORK/medium.txt")"
grep -q '  SETUPCMD.EXE$' "$medium/d_vaskD.sha256" || fail "the checksum file does not cover SETUPCMD.EXE"

# 1. A clean run onto D:.
rm -rf "$WORK/d" "$WORK/out"*.txt "$WORK/err"*.txt
mkdir -p "$WORK/d"
# The first start makes the prefix; its C: then receives the sample set.
"$WINE_RUN" cmd /c exit 0 >/dev/null 2>&1 || true
rm -rf "$KORVELT_WINEPREFIX/drive_c/WSICH-KORVELTD" "$KORVELT_WINEPREFIX/drive_c/setupcmd.log"
export KORVELT_WINE_DRIVES="d:$WORK/d,e:$medium"
"$WINE_RUN" "$medium/SETUPCMD.EXE" /DRIVE:D '/LOG:C:\setupcmd.log' </dev/null >"$WORK/out.txt" 2>"$WORK/err.txt"
rc=$?
[ "$rc" = 0 ] || fail "SETUPCMD.EXE ended with $rc"
log="$KORVELT_WINEPREFIX/drive_c/setupcmd.log"
[ -s "$log" ] || fail "no log at C:\\setupcmd.log"
{ printf '\xEF\xBB\xBF'; cat "$WORK/out.txt"; } | cmp -s - "$log" || fail "the log differs from standard output"
tr -d '\r' <"$log" >"$WORK/log-lf.txt"
grep -q '^# Medium: E:\\$' "$WORK/log-lf.txt" || fail "header without the medium folder"
grep -q '^# Ziellaufwerk: D:, [0-9]* Bytes frei$' "$WORK/log-lf.txt" || fail "header without the target drive"
for l in 'show Tdatensicherfrm' 'show Tumsetzroutfrm' 'show Tinfofrm "Hinweis  (32)"' 'Setup-Programm beendet (Code 0)' \
  '# Datensicherung eingelesen: 0 von Laufwerk C' '# Ergebnis: 0 installiert'; do
  grep -qF "$l" "$WORK/log-lf.txt" || fail "missing in the log: $l"
done
"$NATIVE_TOOL" data check "$WORK/d/WKORVELTD/SEM" >"$WORK/check.txt" || fail "data check: $(tail -3 "$WORK/check.txt")"
"$NATIVE_TOOL" inspect "$WORK/d" --medium "$medium" >"$WORK/inspect.txt" || fail "inspect: $(cat "$WORK/inspect.txt")"
"$WINE_RUN" "$TOOL_EXE" inspect 'D:\' --medium 'E:\' >"$WORK/inspect-win.txt" 2>&1 ||
  fail "korvelt-tool.exe inspect D:\\: $(cat "$WORK/inspect-win.txt")"
grep -q 'KORVELT.EXE  \[gleich\]' "$WORK/inspect-win.txt" || fail "korvelt-tool.exe inspect did not compare KORVELT.EXE"

# The replay support makes: the same answers on copies of the drives as
# they were before the run (an empty D:, a C: without backup folder).
rm -rf "$WORK/replay"
mkdir -p "$WORK/replay/c" "$WORK/replay/d"
"$NATIVE_SIM" --drive C="$WORK/replay/c" --drive D="$WORK/replay/d" --drive E="$medium" --start 'E:\' \
  --answers-from "$log" >"$WORK/replay.txt" 2>"$WORK/replay.err" || fail "the replay ended with $?: $(cat "$WORK/replay.err")"
grep -q 'der Lauf gleicht dem Protokoll' "$WORK/replay.err" || {
  grep -v '^#' "$WORK/log-lf.txt" | sed 's/^Setup-Programm beendet (Code \([0-9]*\))$/exit \1/' |
    diff - "$WORK/replay.txt" >"$WORK/replay.diff"
  fail "the replay differs: $(cat "$WORK/replay.err") $(head -20 "$WORK/replay.diff")"
}

# 2. A damaged copy of the medium: refused before anything is written.
damaged="$WORK/medium-damaged"
rm -rf "$damaged" "$WORK/d2"
cp -r "$medium" "$damaged"
mkdir -p "$WORK/d2"
printf 'X' | dd of="$damaged/d_vaskD.dat" bs=1 seek=100 conv=notrunc 2>/dev/null
export KORVELT_WINE_DRIVES="d:$WORK/d2,e:$damaged"
"$WINE_RUN" "$damaged/SETUPCMD.EXE" /DRIVE:D /NOLOG </dev/null >"$WORK/out2.txt" 2>"$WORK/err2.txt"
rc=$?
[ "$rc" = 3 ] || fail "damaged medium: exit code $rc, not 3"
grep -q 'Fehler :10/23d_vaskD.dat' "$WORK/out2.txt" || fail "damaged medium: no step 10 report"
[ ! -e "$WORK/d2/WKORVELTD/KORVELT.EXE" ] || fail "damaged medium: KORVELT.EXE was installed"

# 3. Names outside code page 1252: the user folder (%TMP%), the script's folder.
drive_c="$KORVELT_WINEPREFIX/drive_c"
rm -rf "$WORK/e3" "$WORK/d3" "$drive_c/users/Şule" "$drive_c/Łukasz"
mkdir -p "$WORK/e3/Müller" "$WORK/d3" "$drive_c/users/Şule/Temp" "$drive_c/Łukasz"
cp -r "$medium"/. "$WORK/e3/Müller/"
printf '\xEF\xBB\xBF# Antworten für D:\r\ntype Edit1 "d"\r\nclick k_ok\r\n' >"$drive_c/Łukasz/antwörten.txt"
export KORVELT_WINE_DRIVES="d:$WORK/d3,e:$WORK/e3"
run3() {
  LC_ALL=C.UTF-8 "$WINE_RUN" cmd /c 'set TMP=C:\users\Şule\Temp&& E:\Müller\SETUPCMD.EXE /SCRIPT:C:\Łukasz\antwörten.txt' \
    </dev/null >"$WORK/out3.txt" 2>"$WORK/err3.txt"
}
run3
rc=$?
[ "$rc" = 0 ] || fail "the run from E:\\Müller with %TMP% in Şule ended with $rc"
logs=("$drive_c/users/Şule/Temp"/SETUPCMD-*.LOG)
[ "${#logs[@]}" = 1 ] && [ -s "${logs[0]}" ] || fail "no default log in C:\\users\\Şule\\Temp"
log3="${logs[0]}"
grep -qF "# Protokoll: C:\users\Şule\Temp\\$(basename "$log3")" "$WORK/out3.txt" || fail "the console does not name the log"
[ "$(head -c 3 "$log3" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "the log has no byte order mark"
lines=$(wc -l <"$log3")
crlf=$(LC_ALL=C grep -c $'\r$' "$log3")
[ "$lines" -gt 20 ] && [ "$lines" = "$crlf" ] || fail "the log's lines do not all end with CRLF ($crlf of $lines)"
LC_ALL=C grep -q $'\xFC' "$log3" && fail "the log holds code page 1252 bytes"
tr -d '\r' <"$log3" >"$WORK/log3-lf.txt"
grep -q '^# Medium: E:\\Müller$' "$WORK/log3-lf.txt" || fail "header without E:\\Müller in UTF-8"
grep -q '^# Antworten: Skript C:\\Łukasz\\antwörten.txt, danach festgelegte$' "$WORK/log3-lf.txt" ||
  fail "header without the script's path"
grep -q '^> type Edit1 "d"$' "$WORK/log3-lf.txt" || fail "the script's answers were not taken"
grep -q '^# Ergebnis: 0 installiert$' "$WORK/log3-lf.txt" || fail "no result line"
cp "$log3" "$WORK/log3-first.txt"
run3
rc=$?
[ "$rc" = 0 ] || fail "the second run ended with $rc"
logs=("$drive_c/users/Şule/Temp"/SETUPCMD-*.LOG)
[ "${#logs[@]}" = 2 ] || fail "the second run did not write a log of its own (${#logs[@]} logs)"
cmp -s "$log3" "$WORK/log3-first.txt" || fail "the second run changed the first run's log"

# 4. The medium in a folder whose name has no code page 1252 spelling.
rm -rf "$WORK/e4" "$drive_c/ł.log"
mkdir -p "$WORK/e4/Şule"
cp -r "$medium"/. "$WORK/e4/Şule/"
export KORVELT_WINE_DRIVES="d:$WORK/d3,e:$WORK/e4"
LC_ALL=C.UTF-8 "$WINE_RUN" 'E:\Şule\SETUPCMD.EXE' /DRIVE:D '/LOG:C:\ł.log' </dev/null >"$WORK/out4.txt" 2>"$WORK/err4.txt"
rc=$?
[ "$rc" = 9 ] || fail "medium in E:\\Şule: exit code $rc, not 9"
grep -qF 'der Ordner des Mediums E:\Şule hat Zeichen außerhalb der Codepage 1252' "$WORK/err4.txt" ||
  fail "medium in E:\\Şule: no clear message"
grep -qF '# Fehler: der Ordner des Mediums E:\Şule' "$drive_c/ł.log" || fail "medium in E:\\Şule: the message is not in the log"

# 5. Options.
export KORVELT_WINE_DRIVES="d:$WORK/d3,e:$medium"
opt_case() {  # expected-code message args...
  local want=$1 message=$2
  shift 2
  rm -f "$drive_c/opt.log"
  "$WINE_RUN" "$medium/SETUPCMD.EXE" "$@" </dev/null >"$WORK/out5.txt" 2>"$WORK/err5.txt"
  local rc=$?
  [ "$rc" = "$want" ] || fail "SETUPCMD.EXE $*: exit code $rc, not $want"
  [ -z "$message" ] || grep -qF -- "$message" "$WORK/err5.txt" || fail "SETUPCMD.EXE $*: no message '$message'"
}
opt_case 9 '/DRIVE ist zweimal angegeben (/DRIVE:D, /DRIVE:E)' /DRIVE:D /DRIVE:E '/LOG:C:\opt.log'
grep -qF '# Fehler: /DRIVE ist zweimal angegeben' "$drive_c/opt.log" || fail "a wrong call does not write its message into /LOG"
opt_case 9 '/LOG und /NOLOG schließen einander aus' /NOLOG '/LOG:C:\opt.log'
opt_case 9 '/LOG und /NOLOG schließen einander aus' '/LOG:C:\opt.log' /NOLOG
opt_case 9 'unbekannte Option /DRIVE=Q' /DRIVE=Q
opt_case 1 '' /DRIVE:Q /QUIET /NOLOG
[ "$(cat "$WORK/out5.txt")" = $'# Ergebnis: 1 falsches Laufwerk\r' ] || fail "/QUIET: the console shows more than the result: $(head -3 "$WORK/out5.txt")"
echo "ok wine_unattended_install"
