// One row of a table work file (bbb1..bbb100): 177 bytes, little-endian.
//   0  text colour code   short string of 1
//   2  background code    short string of 1
//   4  struck-out flag
//   5  italic flag
//   6  row key            signed 32-bit
//  10  reserved, 0
//  12  row text           short string of 164
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/bytes.h"
#include "base/short_string.h"

namespace base {

struct TTableRow {
    static constexpr std::size_t off_text_color = 0;
    static constexpr std::size_t off_back_color = 2;
    static constexpr std::size_t off_struck_out = 4;
    static constexpr std::size_t off_italic = 5;
    static constexpr std::size_t off_key = 6;
    static constexpr std::size_t off_reserved = 10;
    static constexpr std::size_t off_text = 12;
    static constexpr std::size_t size = 177;
    static_assert(off_back_color == off_text_color + ShortString<1>::field_size);
    static_assert(off_struck_out == off_back_color + ShortString<1>::field_size);
    static_assert(off_text + ShortString<164>::field_size == size);

    ShortString<1> text_color;
    ShortString<1> back_color;
    std::uint8_t struck_out = 0;
    std::uint8_t italic = 0;
    std::int32_t key = 0;
    std::uint16_t reserved = 0;
    ShortString<164> text;

    void encode(std::uint8_t* out) const {
        std::memset(out, 0, size);
        text_color.encode(out + off_text_color);
        back_color.encode(out + off_back_color);
        out[off_struck_out] = struck_out;
        out[off_italic] = italic;
        put_i32le(out + off_key, key);
        put_u16le(out + off_reserved, reserved);
        text.encode(out + off_text);
    }
    // A length byte beyond its field is cut to the field (a damaged row
    // never reads past its 177 bytes).
    static TTableRow decode(const std::uint8_t* in) {
        TTableRow r;
        r.text_color = ShortString<1>::decode(in + off_text_color);
        r.back_color = ShortString<1>::decode(in + off_back_color);
        r.struck_out = in[off_struck_out];
        r.italic = in[off_italic];
        r.key = get_i32le(in + off_key);
        r.reserved = get_u16le(in + off_reserved);
        r.text = ShortString<164>::decode(in + off_text);
        return r;
    }

    bool operator==(const TTableRow&) const = default;
};

}  // namespace base
