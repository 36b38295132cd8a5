// The two small records of a backup set: the catalogue (one 2408-byte
// record, the set's ".W01" file) with its 48-byte entries, and the backup
// counter "ss.dat" (24 bytes). Numbers are little-endian; the reserved
// bytes are written as 0 and never read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/bytes.h"
#include "base/short_string.h"

namespace base {

struct TBackupCatalogueEntry {
    static constexpr std::size_t size = 48;
    static constexpr std::size_t off_path = 1;
    static constexpr std::size_t off_header_flag = 43;
    static constexpr std::size_t off_record_size = 44;
    static constexpr std::size_t off_block_count = 46;
    static_assert(off_path + ShortString<40>::field_size + 1 == off_header_flag);
    static_assert(off_block_count + 2 == size);

    ShortString<40> path;  // without drive, e.g. "\WKORVELTD\SEM\STAMM.DAT"
    std::uint8_t header_flag = 0;
    std::uint16_t record_size = 0;
    std::uint16_t block_count = 0;

    void encode(std::uint8_t* out) const {
        std::memset(out, 0, size);
        path.encode(out + off_path);
        out[off_header_flag] = header_flag;
        put_u16le(out + off_record_size, record_size);
        put_u16le(out + off_block_count, block_count);
    }
    // A length byte above 40 is cut to 40 here; readers that must tell such
    // a field apart look at raw_path_length() first.
    static TBackupCatalogueEntry decode(const std::uint8_t* in) {
        TBackupCatalogueEntry e;
        e.path = ShortString<40>::decode(in + off_path);
        e.header_flag = in[off_header_flag];
        e.record_size = get_u16le(in + off_record_size);
        e.block_count = get_u16le(in + off_block_count);
        return e;
    }
    static std::uint8_t raw_path_length(const std::uint8_t* in) { return in[off_path]; }

    bool operator==(const TBackupCatalogueEntry&) const = default;
};

struct TBackupCatalogue {
    static constexpr std::size_t max_entries = 50;
    static constexpr std::size_t off_count = 0;
    static constexpr std::size_t off_reserved = 1;
    static constexpr std::size_t off_reserved2 = 5;
    static constexpr std::size_t off_records_per_percent = 6;
    static constexpr std::size_t off_entries = 8;
    static constexpr std::size_t size = off_entries + max_entries * TBackupCatalogueEntry::size;
    static_assert(size == 2408);
    static_assert(TBackupCatalogueEntry::size == 48);

    std::uint8_t count = 0;
    std::uint16_t records_per_percent = 0;
    std::array<TBackupCatalogueEntry, max_entries> entries{};

    // Entries after the count-th are written as zeros whatever they hold.
    void encode(std::uint8_t* out) const {
        std::memset(out, 0, size);
        out[off_count] = count;
        put_u16le(out + off_records_per_percent, records_per_percent);
        for (std::size_t i = 0; i < max_entries && i < count; ++i)
            entries[i].encode(out + off_entries + i * TBackupCatalogueEntry::size);
    }
    static TBackupCatalogue decode(const std::uint8_t* in) {
        TBackupCatalogue c;
        c.count = in[off_count];
        c.records_per_percent = get_u16le(in + off_records_per_percent);
        for (std::size_t i = 0; i < max_entries; ++i)
            c.entries[i] = TBackupCatalogueEntry::decode(in + off_entries + i * TBackupCatalogueEntry::size);
        return c;
    }
    static const std::uint8_t* entry_bytes(const std::uint8_t* in, std::size_t index0) {
        return in + off_entries + index0 * TBackupCatalogueEntry::size;
    }
};

// "ss.dat": index 0 is the number of the last set made; 1 to 5 keep the
// history of the catalogue's reserved value.
struct TBackupCounter {
    static constexpr std::size_t size = 24;
    static constexpr std::size_t value_count = 6;
    static_assert(value_count * 4 == size);

    std::array<std::int32_t, value_count> values{};

    std::int32_t last_set() const { return values[0]; }
    std::int64_t next_set() const { return std::int64_t{values[0]} + 1; }

    // After a set has been made: 9998 wraps to 1 (it is first set to 0,
    // then increased); the history moves up and receives the new set's
    // reserved catalogue value, which is always 0.
    void advance() {
        if (values[0] == 9998) values[0] = 0;
        values[0] = static_cast<std::int32_t>(static_cast<std::uint32_t>(values[0]) + 1u);
        for (std::size_t i = 1; i + 1 < value_count; ++i) values[i] = values[i + 1];
        values[value_count - 1] = 0;
    }

    void encode(std::uint8_t* out) const {
        for (std::size_t i = 0; i < value_count; ++i) put_i32le(out + 4 * i, values[i]);
    }
    static TBackupCounter decode(const std::uint8_t* in) {
        TBackupCounter c;
        for (std::size_t i = 0; i < value_count; ++i) c.values[i] = get_i32le(in + 4 * i);
        return c;
    }

    bool operator==(const TBackupCounter&) const = default;
};

}  // namespace base
