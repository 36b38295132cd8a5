# Writes a C++ source that registers the maker's certificate (any bytes:
# PEM or DER) as the one a setup program carries; run at build time so that
# a changed certificate file is taken up.
#   cmake -DIN=certificate -DOUT=source.cpp -P embed_certificate.cmake
if(IN STREQUAL "")
  set(bytes "")
else()
  file(READ "${IN}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
endif()
set(text "// Made by cmake/embed_certificate.cmake from ${IN}.\n#include <string>\n\n#include \"setup/package/medium_seal.h\"\n\nnamespace {\nconst char bytes[] = {${bytes} 0};\n[[maybe_unused]] const bool registered = (package::built_in_certificate().assign(bytes, sizeof bytes - 1), true);\n}  // namespace\n")
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
