// Decimal text of a number in a field, and runs of blanks: the two text
// helpers every listing, caption and report of the program builds on.
#pragma once

#include <cstdint>

#include "base/short_string.h"

namespace common {

// Width 0: the plain digits, a minus sign before a negative value. Width 1
// or more: right-aligned in a field of `width` characters, blanks on the
// left; a number wider than its field keeps all its digits. The result holds
// at most 20 characters, so a field wider than 20 keeps its first 20.
base::ShortString<20> number_text(std::int32_t value, std::uint8_t width);

// `count` blanks. The full count is given, also above 162: a fresh table row
// asks for 164 and must not come out two characters short.
base::String255 blank_string(std::uint8_t count);

}  // namespace common
