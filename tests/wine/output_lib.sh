# Shared by the Wine tests that judge programs by what they write (sourced,
# with WORK set): fail shows the outputs the test kept ($WORK/out*.txt,
# $WORK/err*.txt) with its reason; need_native names a native program that
# has not been built.
fail() {
  echo "FAIL: $*" >&2
  for f in "$WORK"/out*.txt "$WORK"/err*.txt; do
    [ -s "$f" ] && { echo "--- $(basename "$f"):" >&2; tail -n 15 "$f" >&2; }
  done
  exit 1
}
need_native() {  # need_native NAME PATH
  [ -x "$2" ] || { echo "FAIL: the native $1 is missing: $2 (build the native preset first)" >&2; exit 1; }
}
