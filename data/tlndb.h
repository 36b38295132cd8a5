// Keyed record files: data files of fixed-size records with a chain of free
// records, and B-tree index files (at most 14 items a page) over
// (key, data record number) pairs. Index pages pass through one cache shared
// by all open index files, 10 pages unless the owner asks for more; a changed
// page reaches its file only when its slot is reused or its index is closed.
// Least recently used goes first. The cache's size changes how often pages
// travel, never what the files hold at the close. Pages stand in the cache
// as they stand in their files (K + 9 bytes an item), so they travel without
// being rearranged. The owner may add a spill: pages pushed out of the cache
// wait there, densely, before they go to their files (EngineOptions).
//
// Page numbers are 32-bit everywhere, so an index file is not limited to
// 32767 pages. Without its buffers (a failed init_engine_memory) the engine
// touches no file: every call answers 1005. A record size outside 14..1529 or
// a key length above 33 is reported and leaves the new file empty and closed;
// later calls on that handle answer 103 and write nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/records/file_header.h"
#include "base/records/index_page.h"
#include "base/short_string.h"
#include "platform/system.h"

namespace data {

// engine_status values of the engine's own; any other non-zero value is the
// result code of a failed create, position or close.
namespace engine_code {
inline constexpr std::uint16_t ok = 0;
inline constexpr std::uint16_t no_read = platform::code::read_past_end;
inline constexpr std::uint16_t no_write = platform::code::short_write;
inline constexpr std::uint16_t not_open = platform::code::file_not_open;
inline constexpr std::uint16_t size_too_large = 1000;
inline constexpr std::uint16_t size_too_small = 1001;
inline constexpr std::uint16_t key_too_long = 1002;
inline constexpr std::uint16_t no_memory = 1005;
}  // namespace engine_code

inline constexpr std::size_t cache_slots = 10;  // the engine's own cache size
inline constexpr std::size_t file_name_max = 80;
inline constexpr std::uint16_t engine_file_text = 55;  // names "the file" in the report
inline constexpr std::uint8_t engine_stop_kind = 1;

struct TDataFile {
    platform::FileHandle file;  // not valid: the file is not open
    std::int32_t first_free = 0;
    std::int32_t free_count = 0;
    std::int32_t root_spare = 0;  // header offset 8
    std::uint16_t record_size = 0;
    // Records in the file including the header; the number the next appended record gets.
    std::int32_t record_count = 0;
};

struct TIndexFile : TDataFile {
    std::uint8_t allow_equal = 0;
    std::uint8_t key_length = 0;
    std::int32_t root = 0;  // 0: empty tree
};

using IndexKey = base::String255;

struct EngineHooks {
    // The program's failure report (place, file text, kind, code). It returns;
    // the engine goes on with its remaining steps.
    std::function<void(std::int32_t, std::uint16_t, std::uint8_t, std::int32_t)> report_file_stop;
    // Asked before the buffers are allocated; false means the memory is not
    // there (lets tests play a machine out of memory).
    std::function<bool(std::size_t)> reserve_memory;
};

// How the engine moves its pages and records. The defaults are the engine as
// described: 10 slots, every record and page written on its own. A long run
// of insertions (the conversion) asks for more.
struct EngineOptions {
    // Slots of the page cache, at least 2: a split holds the page and its new
    // neighbour at once. When a larger cache than the default cannot be had,
    // init_engine_memory settles for 10 slots.
    std::size_t cache_pages = cache_slots;
    // Records appended one after the other wait in memory and go out
    // together, before any other access to their file and at its close; an
    // index's changed pages go out in page order at its close, neighbours
    // in one write. A failed write is then reported by the call that sends
    // it out. What the files hold at the close is the same either way.
    bool batch_writes = false;
    // Bytes for pages that leave the cache: they wait here as they would
    // stand in their file, and a page asked for again comes back from here
    // instead of from the file. A changed page reaches its file only when it
    // is pushed out of here too (oldest first) or its index is closed. 0:
    // pages that leave the cache go straight to their files.
    std::size_t spill_bytes = 0;
    // Further slots for pages of keys up to 8 characters: such a page takes
    // 243 bytes instead of 593, so the same memory holds more than twice as
    // many. Pages of each size of slot leave least recently used first among
    // their own kind. 0: every page takes a slot of the one size.
    std::size_t small_cache_pages = 0;
};

// What a cache slot holds, for inspection.
struct CacheSlotView {
    const TIndexFile* owner = nullptr;
    std::int32_t page = 0;
    bool changed = false;
};

// compare_keys: equal keys order by record number where they are allowed.
int compare_keys(const IndexKey& k1, std::int32_t r1, const IndexKey& k2, std::int32_t r2, bool allow_equal);

class Engine {
public:
    explicit Engine(platform::System& system, EngineHooks hooks = {}, EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    std::uint16_t engine_status = 0;
    std::uint8_t engine_ok = 0;

    void init_engine_memory(std::int32_t place);
    void make_file(TDataFile& file, const IndexKey& name, std::uint16_t size, std::int32_t place);
    void make_index(TIndexFile& index, const IndexKey& name, std::uint8_t key_length, std::int32_t place, bool allow);
    // The record is written byte for byte; it is record_size bytes long.
    void add_rec(TDataFile& file, std::int32_t& n, const std::uint8_t* record, std::int32_t place);
    void add_key(TIndexFile& index, std::int32_t& r, IndexKey& key, std::int32_t place);
    void close_file(TDataFile& file, std::int32_t place);
    void close_index(TIndexFile& index, std::int32_t place);

    void report_engine_failure(std::int32_t place);
    void check_engine_status(std::int32_t place);

    // Reads record n of the file (record_size bytes) into the buffer; 100 past the end.
    void get_rec(TDataFile& file, std::int32_t n, std::uint8_t* buffer, std::int32_t place);

    // First non-zero engine_status since init_engine_memory, reported or not:
    // the caller's way to learn that a run with places 0 went wrong.
    std::uint16_t first_failure() const { return first_failure_; }
    bool memory_ready() const { return memory_ != nullptr; }
    CacheSlotView slot(std::size_t s) const;  // s from 1
    // Slot numbers, least recently used first: the large slots, then the small ones.
    std::vector<std::uint32_t> page_lru() const;
    // Slots of the cache in use (0 before init_engine_memory).
    std::size_t cache_pages() const;
    // Bytes init_engine_memory asks for with these options.
    static std::size_t memory_bytes(const EngineOptions& options);

private:
    struct Memory;
    struct Passed {
        std::int32_t record = 0;
        std::int32_t right_child = 0;
        std::array<std::uint8_t, 34> key{};  // a short string of at most 33 characters
    };

    static EngineOptions settled(EngineOptions options);
    void set_status(std::uint16_t v);
    bool append_pending(TDataFile& file, std::int32_t n, const std::uint8_t* record, std::int32_t place);
    void send_pending(std::int32_t place);
    void send_pending_of(const TDataFile& file, std::int32_t place);
    void put_recs(TDataFile& file, std::int32_t n, const std::uint8_t* buffer, std::uint32_t count,
                  std::int32_t place);
    bool usable(TDataFile& file, std::int32_t place);
    void put_rec(TDataFile& file, std::int32_t n, const std::uint8_t* buffer, std::int32_t place);
    void write_header(TDataFile& file, std::int32_t place);
    void new_rec(TDataFile& file, std::int32_t& n, std::int32_t place);
    void flush_index_pages(TIndexFile& index, std::int32_t place);
    void flush_index_pages_in_order(TIndexFile& index, std::int32_t place);
    void put_rec_run(TIndexFile& index, std::int32_t first, std::uint32_t count, std::int32_t place);
    void touch_cache_slot(std::size_t s);
    std::size_t find_slot(const TIndexFile* owner, std::int32_t p) const;
    void assign_slot(std::size_t s, TIndexFile* owner, std::int32_t p);
    void write_back(std::size_t s, std::int32_t place);
    std::size_t get_page(TIndexFile& index, std::int32_t p, std::int32_t place);
    std::size_t new_page(TIndexFile& index, std::int32_t& p, std::int32_t place);
    void mark_page_changed(std::size_t s);
    // The spill: pages out of the cache, kept in their file's layout.
    void spill_page(TIndexFile& owner, std::int32_t p, const std::uint8_t* packed, bool changed, std::int32_t place);
    void spill_remove(std::uint32_t e);
    void spill_drop_all(const TIndexFile& owner);
    void insert(TIndexFile& index, std::int32_t p, std::int32_t r, const IndexKey& key, bool& pass_up, Passed& passed,
                std::int32_t place);

    platform::System& system_;
    EngineHooks hooks_;
    EngineOptions options_;
    std::unique_ptr<Memory> memory_;
    std::uint16_t first_failure_ = 0;
};

}  // namespace data
