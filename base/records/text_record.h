// One record of the text catalogue "text.txt": 94 bytes, no header.
//   0  group letter (E F H I K T U)
//   1  number, 16-bit little-endian
//   3  length of the text, 0..90
//   4  90 characters, code page 1252; bytes after the length are ignored
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/short_string.h"

namespace base {

struct TTextRecord {
    static constexpr std::size_t size = 94;
    static constexpr std::size_t off_group = 0;
    static constexpr std::size_t off_number = 1;
    static constexpr std::size_t off_text = 3;  // length byte, then the characters
    static_assert(off_text + ShortString<90>::field_size == size);

    char group = 0;
    std::uint16_t number = 0;
    ShortString<90> text;

    void encode(std::uint8_t* out) const;
    // A length byte above 90 is cut to 90, so a damaged record never reads
    // beyond its own 94 bytes.
    static TTextRecord decode(const std::uint8_t* in);
};

}  // namespace base
