#!/usr/bin/env bash
# Writes signature_fixtures.h beside this script: certificates and detached
# CMS signatures of two throwaway makers over one short text, for the
# signature contract. The keys live only in a temporary folder while this
# runs; the header holds public data alone.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/scripts/make-test-maker" "$work/a" "VALNOR-Software" >/dev/null
"$root/scripts/make-test-maker" "$work/b" "Fremder Hersteller" >/dev/null
printf 'ba7816bf  d_vaskD.000\n' >"$work/content"
sign() {  # sign OUT MAKER... [-- EXTRA]
  local out=$1; shift
  local args=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do args+=(-signer "$work/$1/maker.pem" -inkey "$work/$1/maker.key"); shift; done
  [ $# -gt 0 ] && shift
  openssl cms -sign -binary -md sha256 -nosmimecap -outform DER -in "$work/content" "${args[@]}" "$@" -out "$work/$out"
}
sign by_a a
sign by_b b
sign by_a_no_attributes a -- -noattr
sign by_a_and_b a b
sign by_a_with_content a -- -nodetach
{
  echo "// Made by make_signature_fixtures.sh: public certificates and signatures only."
  echo "#pragma once"
  echo "#include <string>"
  echo "namespace contract::signature_fixtures {"
  python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def lit(name, path):
    data = open(path, "rb").read()
    body = "".join("\\x%02x" % b for b in data)
    lines = [body[i:i + 100] for i in range(0, len(body), 100)]
    print("inline const std::string %s = std::string(" % name)
    for l in lines:
        print('    "%s"' % l)
    print("    , %d);" % len(data))
lit("content", work + "/content")
lit("maker_a_pem", work + "/a/maker.pem")
lit("maker_b_pem", work + "/b/maker.pem")
lit("by_a", work + "/by_a")
lit("by_b", work + "/by_b")
lit("by_a_no_attributes", work + "/by_a_no_attributes")
lit("by_a_and_b", work + "/by_a_and_b")
lit("by_a_with_content", work + "/by_a_with_content")
PY
  echo "}  // namespace contract::signature_fixtures"
} >"$here/signature_fixtures.h"
