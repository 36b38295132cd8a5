// Code page 1252, the one character set of every text the program keeps.
// All conversions between it and UTF-8 / UTF-16 happen here.
#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace base {

// Byte-wise unsigned comparison, a prefix being the smaller.
std::strong_ordering compare_bytes(std::string_view a, std::string_view b);

// UTF-8 -> code page 1252. False when the input is not valid UTF-8 or holds
// a character without a code page 1252 form; `out` is then unspecified.
bool utf8_to_cp1252(std::string_view utf8, std::string& out);
// UTF-8 literal from our own source; aborts on a character outside 1252.
std::string utf8_literal(std::string_view utf8);
std::string cp1252_to_utf8(std::string_view cp);
std::u16string cp1252_to_utf16(std::string_view cp);
// UTF-16 -> code page 1252; false on a character outside it.
bool utf16_to_cp1252(std::u16string_view u16, std::string& out);

// Upper case of one code page 1252 character as Windows maps it for file
// names: a-z and the accented letters of the upper half; ß stays.
unsigned char cp1252_upper(unsigned char c);
std::string cp1252_upper(std::string_view s);

}  // namespace base
