// Pages of a B-tree index file. On disk an item takes K + 9 bytes for a key
// length K; the page record is (K + 9) * 14 + 5 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/bytes.h"
#include "base/short_string.h"

namespace base {

struct TIndexItem {
    static constexpr std::size_t off_record = 0;
    static constexpr std::size_t off_right_child = 4;
    static constexpr std::size_t off_key = 8;

    std::int32_t record = 0;       // data record number
    std::int32_t right_child = 0;  // page of the keys up to the next item; 0 in a leaf
    ShortString<33> key;
    bool operator==(const TIndexItem& o) const {
        return record == o.record && right_child == o.right_child && key == o.key;
    }
};

struct TIndexPage {
    static constexpr std::size_t max_items = 14;
    static constexpr std::size_t max_key_length = 33;
    static constexpr std::size_t off_count = 0;
    static constexpr std::size_t off_left_child = 1;
    static constexpr std::size_t off_items = 5;

    static constexpr std::size_t item_size(std::size_t key_length) { return key_length + 9; }
    static constexpr std::size_t record_size(std::size_t key_length) {
        return item_size(key_length) * max_items + off_items;
    }
    static constexpr std::size_t item_offset(std::size_t i, std::size_t key_length) {  // i from 1
        return off_items + (i - 1) * item_size(key_length);
    }

    std::uint8_t count = 0;       // stored item count; above 14 only in a damaged page
    std::int32_t left_child = 0;  // page of the keys below item 1; 0 in a leaf
    std::array<TIndexItem, max_items> items{};

    // Writes all 14 items; unused ones as they are held (empty by default).
    void encode(std::uint8_t* rec, std::size_t key_length) const {
        rec[off_count] = count;
        put_i32le(rec + off_left_child, left_child);
        for (std::size_t i = 1; i <= max_items; ++i) {
            std::uint8_t* p = rec + item_offset(i, key_length);
            const TIndexItem& it = items[i - 1];
            put_i32le(p + TIndexItem::off_record, it.record);
            put_i32le(p + TIndexItem::off_right_child, it.right_child);
            std::uint8_t* k = p + TIndexItem::off_key;
            const std::size_t len = it.key.size() < key_length ? it.key.size() : key_length;
            k[0] = static_cast<std::uint8_t>(len);
            std::memcpy(k + 1, it.key.bytes(), len);
            std::memset(k + 1 + len, 0, key_length - len);
        }
    }
    // Reads all 14 items. A key length byte above K is cut to K, so a damaged
    // page never reads past its item; raw_key_length shows the stored byte.
    static TIndexPage decode(const std::uint8_t* rec, std::size_t key_length) {
        TIndexPage page;
        page.count = rec[off_count];
        page.left_child = get_i32le(rec + off_left_child);
        for (std::size_t i = 1; i <= max_items; ++i) {
            const std::uint8_t* p = rec + item_offset(i, key_length);
            TIndexItem& it = page.items[i - 1];
            it.record = get_i32le(p + TIndexItem::off_record);
            it.right_child = get_i32le(p + TIndexItem::off_right_child);
            const std::uint8_t* k = p + TIndexItem::off_key;
            const std::size_t len = k[0] < key_length ? k[0] : key_length;
            it.key.assign(std::string_view(reinterpret_cast<const char*>(k + 1), len));
        }
        return page;
    }
    static std::uint8_t raw_key_length(const std::uint8_t* rec, std::size_t i, std::size_t key_length) {
        return rec[item_offset(i, key_length) + TIndexItem::off_key];
    }
};

// The engine's cache holds every page at the stride of the longest key.
inline constexpr std::size_t index_cache_item_size = TIndexPage::item_size(TIndexPage::max_key_length);
static_assert(index_cache_item_size == 42);
static_assert(TIndexPage::record_size(25) == 481);
static_assert(TIndexPage::record_size(5) == 201);
static_assert(TIndexPage::record_size(33) == 593);
static_assert(TIndexPage::record_size(8) == 243);

}  // namespace base
