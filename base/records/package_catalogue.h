// The catalogue of the distribution package, "d_vaskD.000": one record of
// 1891 bytes, an entry count and 30 entries of 63 bytes. The name length
// and the count are kept as stored, so a reader can tell a damaged value
// (L above 60, N above 30) from a sound one; nothing is read beyond the
// record whatever they say.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/bytes.h"

namespace base {

struct TPackageEntry {
    static constexpr std::size_t size = 63;
    static constexpr std::size_t name_capacity = 60;
    static constexpr std::size_t off_name_length = 0;
    static constexpr std::size_t off_name = 1;
    static constexpr std::size_t off_chunk_count = 61;
    static_assert(off_name + name_capacity == off_chunk_count);
    static_assert(off_chunk_count + 2 == size);

    std::uint8_t name_length = 0;  // as stored; above 60 the entry is damaged
    std::array<char, name_capacity> name_bytes{};
    std::uint16_t chunk_count = 0;

    // The significant bytes of the name: the first L, never more than 60.
    std::string_view name() const {
        return {name_bytes.data(), std::min<std::size_t>(name_length, name_capacity)};
    }
    // Cut to 60 bytes; the filler after the name is zero.
    void set_name(std::string_view n) {
        name_bytes.fill(0);
        name_length = static_cast<std::uint8_t>(std::min(n.size(), name_capacity));
        std::memcpy(name_bytes.data(), n.data(), name_length);
    }

    void encode(std::uint8_t* out) const {
        out[off_name_length] = name_length;
        std::memcpy(out + off_name, name_bytes.data(), name_capacity);
        put_u16le(out + off_chunk_count, chunk_count);
    }
    static TPackageEntry decode(const std::uint8_t* in) {
        TPackageEntry e;
        e.name_length = in[off_name_length];
        std::memcpy(e.name_bytes.data(), in + off_name, name_capacity);
        e.chunk_count = get_u16le(in + off_chunk_count);
        return e;
    }

    bool operator==(const TPackageEntry&) const = default;
};

struct TPackageCatalogue {
    static constexpr std::size_t max_entries = 30;
    static constexpr std::size_t off_count = 0;
    static constexpr std::size_t off_entries = 1;
    static constexpr std::size_t size = off_entries + max_entries * TPackageEntry::size;
    static_assert(size == 1891);
    static_assert(TPackageEntry::size == 63);

    std::uint8_t count = 0;  // as stored; above 30 the catalogue is damaged
    std::array<TPackageEntry, max_entries> entries{};  // entries[k - 1] is entry k

    // Every entry is written as it is held; unused ones are zero in a fresh catalogue.
    void encode(std::uint8_t* out) const {
        out[off_count] = count;
        for (std::size_t i = 0; i < max_entries; ++i) entries[i].encode(out + off_entries + i * TPackageEntry::size);
    }
    static TPackageCatalogue decode(const std::uint8_t* in) {
        TPackageCatalogue c;
        c.count = in[off_count];
        for (std::size_t i = 0; i < max_entries; ++i)
            c.entries[i] = TPackageEntry::decode(in + off_entries + i * TPackageEntry::size);
        return c;
    }
};

}  // namespace base
