// Record 0 of every keyed file starts with this 14-byte header; the rest of
// record 0 is zero up to the file's record size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace base {

struct TFileHeader {
    static constexpr std::size_t size = 14;
    static constexpr std::size_t off_first_free = 0;
    static constexpr std::size_t off_free_count = 4;
    static constexpr std::size_t off_root = 8;
    static constexpr std::size_t off_record_size = 12;
    static_assert(off_record_size + 2 == size);

    // First record of the chain of deleted records, -1 when it is empty.
    std::int32_t first_free = -1;
    std::int32_t free_count = 0;
    // Root page of an index file (0 for an empty index); 0 in data files.
    std::int32_t root = 0;
    std::uint16_t record_size = 0;

    void encode(std::uint8_t* p) const {
        put_i32le(p + off_first_free, first_free);
        put_i32le(p + off_free_count, free_count);
        put_i32le(p + off_root, root);
        put_u16le(p + off_record_size, record_size);
    }
    static TFileHeader decode(const std::uint8_t* p) {
        TFileHeader h;
        h.first_free = get_i32le(p + off_first_free);
        h.free_count = get_i32le(p + off_free_count);
        h.root = get_i32le(p + off_root);
        h.record_size = get_u16le(p + off_record_size);
        return h;
    }
    bool operator==(const TFileHeader&) const = default;
};

// Record sizes a keyed file may have: the header must fit, and the engine's
// scratch record is this large.
inline constexpr std::uint16_t min_keyed_record_size = TFileHeader::size;
inline constexpr std::uint16_t max_keyed_record_size = 1529;

}  // namespace base
