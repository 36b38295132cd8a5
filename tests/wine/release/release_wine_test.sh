#!/usr/bin/env bash
# The release command and what it makes, and the signed medium under Wine:
#   1. scripts/release with an encrypted key (its password only in the
#      environment) and a local stand-in timestamp server: the medium's
#      programs carry verified Authenticode signatures with a timestamp, a
#      program changed afterwards fails; the ZIP's and the ISO's listings give
#      the four documents' exact names; SHA256SUMS checks; the password is in
#      nothing it printed;
#   2. faulty descriptions: each names its line and writes nothing;
#   3. the ISO's files on a CD-ROM drive R: (read-only), installed by
#      SETUPCMD.EXE from R:\ (exit 0); the ZIP unpacked into a deep folder
#      with umlauts, installed from there;
#   4. resealed copies of the medium refused by SETUPCMD.EXE (exit 3) before
#      anything is written: another key, no signature, a new list beside the
#      old signature; and /? names the certificate the build carries.
#   korvelt-tool.exe package verify --cert judges the signature as the setup
#   does (through crypt32).
# Environment: KORVELT_SOURCE SETUP_EXE SETUPCMD_EXE DEV_SETUPCMD_EXE TOOL_EXE MAKER NATIVE_TOOL WINE_RUN WORK
set -uo pipefail
: "${KORVELT_SOURCE:?}" "${SETUP_EXE:?}" "${SETUPCMD_EXE:?}" "${DEV_SETUPCMD_EXE:?}" "${TOOL_EXE:?}" "${MAKER:?}" \
  "${NATIVE_TOOL:?}" "${WINE_RUN:?}" "${WORK:?}"
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
tsa_pid=
cleanup() { [ -n "$tsa_pid" ] && kill "$tsa_pid" 2>/dev/null; }
trap cleanup EXIT
. "$(dirname "${BASH_SOURCE[0]}")/../output_lib.sh"
need_native korvelt-tool "$NATIVE_TOOL"
export KORVELT_TOOL="$NATIVE_TOOL"
rm -rf "$WORK/release" "$WORK/bad" "$WORK/theirs" "$WORK"/out*.txt "$WORK"/err*.txt

# The inputs of the demo release (manifest, files, documents, sample data)
# from build-medium, with the build's throwaway maker.
KORVELT_SKIP_BUILD=1 KORVELT_SETUP_EXE="$SETUP_EXE" KORVELT_SETUPCMD_EXE="$SETUPCMD_EXE" KORVELT_MAKER="$MAKER" \
  "$KORVELT_SOURCE/scripts/build-medium" "$WORK/demo/medium" >"$WORK/out-demo.txt" 2>&1 ||
  fail "build-medium: $(tail -3 "$WORK/out-demo.txt")"
inputs="$WORK/demo/medium.work"
[ -f "$inputs/manifest.txt" ] || fail "build-medium left no manifest"

# 1. The release with a password-protected key and a timestamp.
export KORVELT_SIGN_PASSWORD="Geheim $RANDOM-$RANDOM"
openssl pkey -in "$MAKER/maker.key" -aes256 -passout env:KORVELT_SIGN_PASSWORD -out "$WORK/maker-enc.key" ||
  fail "the key could not be encrypted"
python3 "$KORVELT_SOURCE/tests/support/tsa_server.py" --maker "$MAKER" --port-file "$WORK/tsa.port" \
  --seconds 300 --max-requests 20 &
tsa_pid=$!
rm -f "$WORK/tsa.port"
for _ in $(seq 100); do [ -s "$WORK/tsa.port" ] && break; sleep 0.1; done
[ -s "$WORK/tsa.port" ] || fail "the timestamp server did not start"
description="$WORK/release.txt"
cat >"$description" <<EOF
# The demo release, signed with a timestamp.
name         = KORVELT-Test
version      = 3.52.0
manifest     = $inputs/manifest.txt
documents    = $inputs/documents
sample-data  = $inputs/sample
setup        = $SETUP_EXE
setupcmd     = $SETUPCMD_EXE
certificate  = $MAKER/maker.pem
key          = $WORK/maker-enc.key
ca           = $MAKER/ca.pem
timestamp    = http://127.0.0.1:$(cat "$WORK/tsa.port")/
timestamp-ca = $MAKER/ca.pem
EOF
"$KORVELT_SOURCE/scripts/release" "$description" "$WORK/release" >"$WORK/out-release.txt" 2>"$WORK/err-release.txt" ||
  fail "scripts/release ended with $?"
grep -qF "$KORVELT_SIGN_PASSWORD" "$WORK/out-release.txt" "$WORK/err-release.txt" && fail "the password was printed"
medium="$WORK/release/KORVELT-Test"
(cd "$WORK/release" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not check"
for exe in SETUP.EXE SETUPCMD.EXE; do
  osslsigncode verify -CAfile "$MAKER/ca.pem" -TSA-CAfile "$MAKER/ca.pem" -in "$medium/$exe" >"$WORK/out-verify.txt" 2>&1 ||
    fail "$exe: the Authenticode signature does not verify"
  grep -q "Timestamp Server Signature verification: ok" "$WORK/out-verify.txt" || fail "$exe: no verified timestamp"
  grep -q "Message digest algorithm *: SHA256" "$WORK/out-verify.txt" || fail "$exe: not signed with SHA-256"
  grep -q "Subject: .*CN *= *VALNOR-Software" "$WORK/out-verify.txt" || fail "$exe: not signed by VALNOR-Software"
done
cp "$medium/SETUP.EXE" "$WORK/changed.exe"
printf 'X' | dd of="$WORK/changed.exe" bs=1 seek=2000 conv=notrunc 2>/dev/null
osslsigncode verify -CAfile "$MAKER/ca.pem" -TSA-CAfile "$MAKER/ca.pem" -in "$WORK/changed.exe" >/dev/null 2>&1 &&
  fail "a SETUP.EXE changed after signing still verifies"
documents=("KORVELT-Handbuch.pdf" "Informationen zu KORVELT-Demo.pdf" "Ratgeber für Vereinsbuchführung.pdf"
           "Struktur des Kontenrahmens.pdf")
python3 - "$WORK/release/KORVELT-Test.zip" >"$WORK/zip-list.txt" <<'PY' || fail "the ZIP cannot be read"
import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    print(("utf8 " if i.flag_bits & 0x800 else "     ") + i.filename)
PY
xorriso -indev "$WORK/release/KORVELT-Test.iso" -read_fs norock -find / -type f 2>/dev/null >"$WORK/iso-list.txt" ||
  fail "the ISO cannot be read"
for d in "${documents[@]}"; do
  flag="     "
  [[ "$d" == *ü* ]] && flag="utf8 "
  grep -qxF "${flag}KORVELT-Test/$d" "$WORK/zip-list.txt" || fail "ZIP: $d missing or without the UTF-8 flag"
  grep -qxF "'/$d'" "$WORK/iso-list.txt" || fail "ISO (Joliet): $d missing: $(cat "$WORK/iso-list.txt")"
done

# 2. A faulty description names its line and writes nothing.
check_refused() {  # check_refused WHAT EXPECTED_MESSAGE (description in $WORK/bad.txt)
  rm -rf "$WORK/bad"
  "$KORVELT_SOURCE/scripts/release" "$WORK/bad.txt" "$WORK/bad" >"$WORK/out-bad.txt" 2>"$WORK/err-bad.txt"
  local rc=$?
  [ "$rc" = 1 ] || fail "$1: exit code $rc, not 1"
  grep -qF "$2" "$WORK/err-bad.txt" || fail "$1: no \"$2\" in: $(cat "$WORK/err-bad.txt")"
  [ ! -e "$WORK/bad" ] || fail "$1: something was written"
}
sed 's/^version .*/version = 3.52.0\nversion = 3.53.0/' "$description" >"$WORK/bad.txt"
check_refused "twice" "bad.txt: Zeile 4: version ist doppelt (schon in Zeile 3)"
sed 's/^timestamp-ca .*/zeitstempel = x/' "$description" >"$WORK/bad.txt"
check_refused "unknown key" "bad.txt: Zeile 13: unbekannter Schlüssel zeitstempel"
sed "s|^setup .*|setup = $(dirname "$DEV_SETUPCMD_EXE")/SETUP.EXE|" "$description" >"$WORK/bad.txt"
check_refused "a developer's SETUP.EXE" "bad.txt: Zeile 7: setup: "
sed "s|^documents .*|documents = $WORK|" "$description" >"$WORK/bad.txt"
check_refused "documents missing" "bad.txt: Zeile 5: documents: KORVELT-Handbuch.pdf fehlt"
"$KORVELT_SOURCE/scripts/make-test-maker" "$WORK/theirs" "Fremder Hersteller" || fail "no second maker"
sed "s|^key .*|key = $WORK/theirs/maker.key|" "$description" >"$WORK/bad.txt"
check_refused "a key of another certificate" "bad.txt: Zeile 10: key: gehört nicht zum Zertifikat"
cp "$description" "$WORK/bad.txt"
KORVELT_SIGN_PASSWORD=falsch check_refused "a wrong password" "bad.txt: Zeile 10: key: lässt sich nicht lesen"
kill "$tsa_pid" 2>/dev/null
tsa_pid=

# 3. Under Wine: the ISO's files on a CD-ROM drive, the ZIP in a deep folder.
export KORVELT_WINEPREFIX="$WORK/wineprefix"
"$WINE_RUN" cmd /c exit 0 >/dev/null 2>&1 || true
"$WINE_RUN" reg add 'HKLM\Software\Wine\Drives' /v 'r:' /d cdrom /f >/dev/null 2>&1 || fail "drive R: not made a CD-ROM"
"$WINE_RUN" reg query 'HKLM\Software\Wine\Drives' /v 'r:' 2>/dev/null | grep -q 'cdrom' || fail "drive R: is no CD-ROM"
cd_root="$WORK/cd"
chmod -R u+w "$cd_root" 2>/dev/null
rm -rf "$cd_root"
xorriso -osirrox on -read_fs norock -indev "$WORK/release/KORVELT-Test.iso" -extract / "$cd_root" >/dev/null 2>&1 ||
  fail "the ISO could not be unpacked"
chmod -R a-w "$cd_root"
install_from() {  # install_from WHAT DRIVE_MAP WINDOWS_FOLDER EXPECTED_EXIT
  local what=$1 folder=$3
  rm -rf "$WORK/d" "$KORVELT_WINEPREFIX/drive_c/WSICH-KORVELTD" "$KORVELT_WINEPREFIX/drive_c/setupcmd.log"
  mkdir -p "$WORK/d"
  KORVELT_WINE_DRIVES="d:$WORK/d,$2" "$WINE_RUN" "$folder\\SETUPCMD.EXE" /DRIVE:D '/LOG:C:\setupcmd.log' \
    </dev/null >"$WORK/out-$what.txt" 2>"$WORK/err-$what.txt"
  rc=$?
  [ "$rc" = "$4" ] || fail "$what: SETUPCMD.EXE ended with $rc, not $4"
}
install_from cd "r:$cd_root" 'R:' 0
# The log's lines end with CRLF, as Notepad needs them.
tr -d '\r' <"$KORVELT_WINEPREFIX/drive_c/setupcmd.log" | grep -q '^# Medium: R:\\$' ||
  fail "cd: not read from R:\\; the log begins: $(head -c 2000 "$KORVELT_WINEPREFIX/drive_c/setupcmd.log" 2>&1 | tr -d '\r')"
cmp -s "$WORK/d/WKORVELTD/KORVELT-Handbuch.pdf" "$medium/KORVELT-Handbuch.pdf" || fail "cd: the manual not installed"
"$NATIVE_TOOL" inspect "$WORK/d" --medium "$medium" >"$WORK/out-inspect.txt" || fail "cd: inspect: $(cat "$WORK/out-inspect.txt")"
# A deep download folder with blanks, umlauts and ß.
deep="Benutzer/Müller/Downloads/KORVELT für Vereine ß/Übergabe äöü"
rm -rf "$WORK/e"
mkdir -p "$WORK/e/$deep"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
  "$WORK/release/KORVELT-Test.zip" "$WORK/e/$deep" || fail "the ZIP could not be unpacked"
install_from zip "e:$WORK/e" "E:\\${deep//\//\\}\\KORVELT-Test" 0
cmp -s "$WORK/d/WKORVELTD/Ratgeber für Vereinsbuchführung.pdf" "$medium/Ratgeber für Vereinsbuchführung.pdf" ||
  fail "zip: the Ratgeber not installed under its name"

# korvelt-tool.exe judges the signature through crypt32 as the setup does.
rm -rf "$WORK/m"
cp -r "$medium" "$WORK/m"
cp "$MAKER/maker.pem" "$WORK/m/ours.pem"
cp "$WORK/theirs/maker.pem" "$WORK/m/theirs.pem"
for c in "ours|0|in Ordnung: unterschrieben von VALNOR-Software mit dem Schlüssel des Herstellerzertifikats" \
         "theirs|1|von einem anderen Schlüssel unterschrieben (VALNOR-Software)  [Schritt 10, Fehler 577]"; do
  IFS='|' read -r who code line <<<"$c"
  KORVELT_WINE_DRIVES="e:$WORK/m" "$WINE_RUN" "$TOOL_EXE" package verify 'E:\' --cert "E:\\$who.pem" \
    >"$WORK/out-tool-$who.txt" 2>&1
  rc=$?
  [ "$rc" = "$code" ] || fail "korvelt-tool.exe package verify --cert $who: exit code $rc, not $code"
  grep -qF "$line" "$WORK/out-tool-$who.txt" || fail "korvelt-tool.exe package verify --cert $who: no \"$line\""
done

# 4. Resealed copies: refused before anything is written.
reseal() {  # reseal KIND: the package changed, then the list made anew
  rm -rf "$WORK/m"
  cp -r "$medium" "$WORK/m"
  printf 'X' | dd of="$WORK/m/d_vaskD.dat" bs=1 seek=100 conv=notrunc 2>/dev/null
  case $1 in
    theirs) "$NATIVE_TOOL" package seal "$WORK/m" --cert "$WORK/theirs/maker.pem" --key "$WORK/theirs/maker.key" ;;
    unsigned) "$NATIVE_TOOL" package seal "$WORK/m" ;;
    old-signature)
      cp "$WORK/m/d_vaskD.sha256.p7s" "$WORK/old.p7s"
      "$NATIVE_TOOL" package seal "$WORK/m" && cp "$WORK/old.p7s" "$WORK/m/d_vaskD.sha256.p7s" ;;
  esac >/dev/null || fail "$1: not resealed"
}
for c in "theirs|10/577d_vaskD.sha256.p7s" "unsigned|10/2d_vaskD.sha256.p7s" "old-signature|10/23d_vaskD.sha256"; do
  kind=${c%%|*}
  reseal "$kind"
  install_from "$kind" "e:$WORK/m" 'E:' 3
  grep -q "Fehler :${c#*|} " "$WORK/out-$kind.txt" || fail "$kind: not refused with ${c#*|}"
  [ -z "$(find "$WORK/d" -type f)" ] || fail "$kind: files were written to D:"
done

KORVELT_WINE_DRIVES= "$WINE_RUN" "$SETUPCMD_EXE" '/?' >"$WORK/out-usage.txt" 2>&1 || fail "/? ended with $?"
grep -q 'Herstellerzertifikat "VALNOR-Software" eingebaut' "$WORK/out-usage.txt" || fail "/? does not name the certificate"
KORVELT_WINE_DRIVES= "$WINE_RUN" "$DEV_SETUPCMD_EXE" '/?' >"$WORK/out-usage-dev.txt" 2>&1 || fail "/? ended with $?"
grep -q 'ohne Herstellerzertifikat gebaut (Entwickler-Build)' "$WORK/out-usage-dev.txt" || fail "/? does not say developer build"
chmod -R u+w "$cd_root"
echo "ok wine_release"
