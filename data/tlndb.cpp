#include "data/tlndb.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/bytes.h"

namespace data {

namespace {

constexpr std::size_t page_items = base::TIndexPage::max_items;
// A slot holds a page of any index: room for the longest keys.
constexpr std::size_t cache_page_size = base::TIndexPage::record_size(base::TIndexPage::max_key_length);
constexpr std::size_t max_item = base::TIndexPage::item_size(base::TIndexPage::max_key_length);
// A small slot holds a page of keys up to 8 characters (the participant
// number's index and the number-like key's).
constexpr std::size_t small_page_size = base::TIndexPage::record_size(8);

// Pages stand in the cache as they stand in their file: item i (from 1) at
// 5 + (i - 1) × (K + 9). Pages then travel between the cache and the file
// without being moved about, and a short key's page spans fewer bytes.
struct Layout {
    std::size_t k;
    std::size_t stride() const { return k + 9; }
    std::size_t off(std::size_t i) const { return base::TIndexPage::off_items + (i - 1) * (k + 9); }
};

// A damaged page may claim more items than a page holds.
std::size_t item_count(const std::uint8_t* page) { return std::min<std::size_t>(page[0], page_items); }
// Unsigned byte order of the first n bytes, eight at a time: keys are short,
// and this runs several times for every key added.
int compare_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    for (; n >= 8; n -= 8, a += 8, b += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) {
            x = __builtin_bswap64(x);
            y = __builtin_bswap64(y);
            return x < y ? -1 : 1;
        }
    }
    for (; n > 0; --n, ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
    }
    return 0;
}
static_assert(std::endian::native == std::endian::little, "compare_bytes reads words little-endian");

// compare_keys against an item in place, without copying its key out.
int compare_with_item(const IndexKey& key, std::int32_t r, const std::uint8_t* item, std::size_t k,
                      bool allow_equal) {
    const std::uint8_t* ik = item + 8;
    const std::size_t len = std::min<std::size_t>(ik[0], k);
    const std::size_t common = std::min(key.size(), len);
    const int c = compare_bytes(key.bytes(), ik + 1, common);
    if (c != 0) return c;
    if (key.size() != len) return key.size() < len ? -1 : 1;
    if (!allow_equal) return 0;
    const std::int32_t r2 = base::get_i32le(item);
    return (r > r2) - (r < r2);
}
// `key`: a short string (length byte, then the characters), at most K long.
void put_item(std::uint8_t* item, std::size_t k, std::int32_t record, std::int32_t right, const std::uint8_t* key) {
    base::put_i32le(item, record);
    base::put_i32le(item + 4, right);
    const std::size_t len = std::min<std::size_t>(key[0], k);
    item[8] = static_cast<std::uint8_t>(len);
    std::memcpy(item + 9, key + 1, len);
    std::memset(item + 9 + len, 0, k - len);
}

}  // namespace

int compare_keys(const IndexKey& k1, std::int32_t r1, const IndexKey& k2, std::int32_t r2, bool allow_equal) {
    if (k1 == k2) return allow_equal ? (r1 > r2) - (r1 < r2) : 0;
    return (k1 <=> k2) < 0 ? -1 : 1;
}

// The cache: pages at the fixed stride, the slots' owners and page numbers,
// the use order as a doubly linked list (head: least recently used) and a
// hash table over (owner, page) so that a large cache finds its pages at
// once. Slots are numbered from 1; 0 means none. Small slots, if any, follow
// the large ones and keep a use order of their own: kind 0 is large, 1 small.
struct Engine::Memory {
    // Room for appended records waiting to go out, and for a run of pages at a close.
    static constexpr std::size_t pending_bytes = 128 * 1024;
    static constexpr std::size_t run_pages = 64;

    Memory(std::size_t n, std::size_t small, bool batch, std::size_t spill)
        // calloc: a large cache costs only the pages it comes to use.
        : pages(static_cast<std::uint8_t*>(std::calloc(n, cache_page_size))),
          small_pages(small > 0 ? static_cast<std::uint8_t*>(std::calloc(small, small_page_size)) : nullptr),
          large(n),
          owner(n + small + 1, nullptr),
          page_no(n + small + 1, 0),
          changed(n + small + 1, 0),
          prev(n + small + 1, 0),
          next(n + small + 1, 0),
          table(table_size(n + small), 0),
          mask(table.size() - 1),
          pending(batch ? pending_bytes : 0, 0),
          run(batch ? run_pages * cache_page_size : 0, 0),
          spill_budget(spill),
          spill_table(spill > 0 ? table_size(spill_entries(spill)) : 0, 0),
          spill_mask(spill > 0 ? spill_table.size() - 1 : 0) {
        if (!pages || (small > 0 && !small_pages)) throw std::bad_alloc();
        // Reserved, not touched: the entries cost memory only as they come into use.
        // Both hold at most one entry for each page the spill can hold, so
        // they never grow during a run.
        if (spill > 0) {
            spill_entry.reserve(spill_entries(spill) + 1);
            spill_unused.reserve(spill_entries(spill) + 1);
        }
        spill_entry.emplace_back();
        link(0, 1, n);
        if (small > 0) link(1, n + 1, small);
    }
    // Slots first .. first + count - 1 in use order, as kind's whole list.
    void link(int kind, std::size_t first, std::size_t count) {
        const auto last = static_cast<std::uint32_t>(first + count - 1);
        for (auto s = static_cast<std::uint32_t>(first); s <= last; ++s) {
            prev[s] = s == first ? 0 : s - 1;
            next[s] = s < last ? s + 1 : 0;
        }
        head[kind] = static_cast<std::uint32_t>(first);
        tail[kind] = last;
    }
    static std::size_t table_size(std::size_t n) {
        std::size_t t = 16;
        while (t < 2 * n) t *= 2;
        return t;
    }
    static std::size_t bytes(std::size_t n, std::size_t small, bool batch, std::size_t spill) {
        constexpr std::size_t per_slot = sizeof(TIndexFile*) + sizeof(std::int32_t) + 1 + 2 * sizeof(std::uint32_t);
        return sizeof(Memory) + n * (cache_page_size + per_slot) + small * (small_page_size + per_slot) +
               table_size(n + small) * sizeof(std::uint32_t) + (batch ? pending_bytes + run_pages * cache_page_size : 0) +
               (spill > 0 ? spill + (spill_entries(spill) + 1) * (sizeof(SpillEntry) + sizeof(std::uint32_t)) +
                                table_size(spill_entries(spill)) * sizeof(std::uint32_t)
                          : 0);
    }
    // The most pages the spill can hold: all of the smallest kind.
    static std::size_t spill_entries(std::size_t spill) {
        return spill / (base::TIndexPage::record_size(1) + spill_overhead) + 1;
    }
    std::size_t slots() const { return owner.size() - 1; }
    std::uint8_t* page(std::size_t s) {
        return s <= large ? pages.get() + (s - 1) * cache_page_size
                          : small_pages.get() + (s - 1 - large) * small_page_size;
    }
    std::size_t slot_size(std::size_t s) const { return s <= large ? cache_page_size : small_page_size; }
    int kind_of_slot(std::size_t s) const { return s <= large ? 0 : 1; }
    // The kind of slot an index's pages take.
    int kind_for(const TIndexFile& index) const {
        return small_pages && index.record_size <= small_page_size ? 1 : 0;
    }
    static std::size_t mix(const TIndexFile* o, std::int32_t p) {
        std::uint64_t h = reinterpret_cast<std::uintptr_t>(o) * 0x9E3779B97F4A7C15ULL;
        h ^= static_cast<std::uint32_t>(p) * 0xC2B2AE3D27D4EB4FULL;
        h ^= h >> 29;
        return static_cast<std::size_t>(h);
    }
    std::size_t home(const TIndexFile* o, std::int32_t p) const { return mix(o, p) & mask; }
    void unhash(std::size_t s) {
        std::size_t i = home(owner[s], page_no[s]);
        while (table[i] != s) {
            if (table[i] == 0) return;
            i = (i + 1) & mask;
        }
        // Linear probing: move later members of the run back into the gap.
        for (std::size_t j = (i + 1) & mask; table[j] != 0; j = (j + 1) & mask) {
            const std::size_t k = home(owner[table[j]], page_no[table[j]]);
            const bool between = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (!between) {
                table[i] = table[j];
                i = j;
            }
        }
        table[i] = 0;
    }
    void hash(std::size_t s) {
        std::size_t i = home(owner[s], page_no[s]);
        while (table[i] != 0) i = (i + 1) & mask;
        table[i] = static_cast<std::uint32_t>(s);
    }

    std::size_t spill_home(const TIndexFile* o, std::int32_t p) const { return mix(o, p) & spill_mask; }
    std::uint32_t spill_find(const TIndexFile* o, std::int32_t p) const {
        if (spill_budget == 0) return 0;
        for (std::size_t i = spill_home(o, p); spill_table[i] != 0; i = (i + 1) & spill_mask) {
            const SpillEntry& e = spill_entry[spill_table[i]];
            if (e.owner == o && e.page == p) return spill_table[i];
        }
        return 0;
    }
    void spill_unhash(std::uint32_t e) {
        std::size_t i = spill_home(spill_entry[e].owner, spill_entry[e].page);
        while (spill_table[i] != e) {
            if (spill_table[i] == 0) return;
            i = (i + 1) & spill_mask;
        }
        for (std::size_t j = (i + 1) & spill_mask; spill_table[j] != 0; j = (j + 1) & spill_mask) {
            const SpillEntry& x = spill_entry[spill_table[j]];
            const std::size_t k = spill_home(x.owner, x.page);
            const bool between = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (!between) {
                spill_table[i] = spill_table[j];
                i = j;
            }
        }
        spill_table[i] = 0;
    }
    void spill_hash(std::uint32_t e) {
        std::size_t i = spill_home(spill_entry[e].owner, spill_entry[e].page);
        while (spill_table[i] != 0) i = (i + 1) & spill_mask;
        spill_table[i] = e;
    }

    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], Free> pages;
    std::unique_ptr<std::uint8_t[], Free> small_pages;
    std::size_t large;  // slots 1..large are large ones
    std::vector<TIndexFile*> owner;
    std::vector<std::int32_t> page_no;
    std::vector<std::uint8_t> changed;
    std::vector<std::uint32_t> prev, next;
    std::array<std::uint32_t, 2> head{}, tail{};  // of each kind
    std::vector<std::uint32_t> table;
    std::size_t mask;
    std::array<std::uint8_t, base::max_keyed_record_size> work_record{};
    // Records appended to one data file, numbers pending_first on, not yet written.
    std::vector<std::uint8_t> pending;
    TDataFile* pending_file = nullptr;
    std::int32_t pending_first = 0;
    std::uint32_t pending_count = 0;
    std::vector<std::uint8_t> run;

    // The spill: packed pages in the order they left the cache (head: the
    // oldest), found through their own hash table. Entry 0 means none.
    static constexpr std::size_t spill_overhead = 16;  // what the allocator adds to a page
    struct SpillEntry {
        TIndexFile* owner = nullptr;
        std::int32_t page = 0;
        std::uint16_t size = 0;
        std::uint8_t changed = 0;
        std::uint32_t prev = 0, next = 0;
        std::unique_ptr<std::uint8_t[]> bytes;
    };
    std::size_t spill_budget;
    std::size_t spill_used = 0;
    std::vector<SpillEntry> spill_entry;
    std::vector<std::uint32_t> spill_unused;
    std::uint32_t spill_head = 0, spill_tail = 0;
    std::vector<std::uint32_t> spill_table;
    std::size_t spill_mask;
};

Engine::Engine(platform::System& system, EngineHooks hooks, EngineOptions options)
    : system_(system), hooks_(std::move(hooks)), options_(options) {
    options_ = settled(options_);
}

// A split holds a page and its new neighbour at once: at least two slots of
// each kind in use.
EngineOptions Engine::settled(EngineOptions options) {
    options.cache_pages = std::max<std::size_t>(options.cache_pages, 2);
    if (options.small_cache_pages > 0) options.small_cache_pages = std::max<std::size_t>(options.small_cache_pages, 2);
    return options;
}
Engine::~Engine() = default;

std::size_t Engine::memory_bytes(const EngineOptions& options) {
    const EngineOptions o = settled(options);
    return Memory::bytes(o.cache_pages, o.small_cache_pages, o.batch_writes, o.spill_bytes);
}

void Engine::set_status(std::uint16_t v) {
    engine_status = v;
    if (v != 0 && first_failure_ == 0) first_failure_ = v;
}

void Engine::report_engine_failure(std::int32_t place) {
    if (hooks_.report_file_stop) hooks_.report_file_stop(place, engine_file_text, engine_stop_kind, engine_status);
}

void Engine::check_engine_status(std::int32_t place) {
    if (engine_status != 0 && place != 0) report_engine_failure(place);
}

void Engine::init_engine_memory(std::int32_t place) {
    memory_.reset();
    first_failure_ = 0;
    auto allocate = [this](std::size_t n, std::size_t small, bool batch, std::size_t spill) {
        if (hooks_.reserve_memory && !hooks_.reserve_memory(Memory::bytes(n, small, batch, spill))) return;
        try {
            memory_ = std::make_unique<Memory>(n, small, batch, spill);
        } catch (const std::bad_alloc&) {
            memory_.reset();
        }
    };
    allocate(options_.cache_pages, options_.small_cache_pages, options_.batch_writes, options_.spill_bytes);
    // A larger cache only saves time; the engine's own 10 slots do the same work.
    if (!memory_ && (options_.cache_pages > cache_slots || options_.small_cache_pages > 0 || options_.batch_writes ||
                     options_.spill_bytes > 0)) {
        allocate(std::min(options_.cache_pages, cache_slots), 0, false, 0);
    }
    if (!memory_) {
        // Without its buffers the engine does nothing at all from here on:
        // every later call answers 1005 and touches no file.
        set_status(engine_code::no_memory);
        check_engine_status(place);
    }
}

bool Engine::usable(TDataFile& file, std::int32_t place) {
    if (!memory_) {
        set_status(engine_code::no_memory);
        engine_ok = 0;
        check_engine_status(place);
        return false;
    }
    if (!file.file.valid()) {
        set_status(engine_code::not_open);
        check_engine_status(place);
        return false;
    }
    return true;
}

void Engine::put_rec(TDataFile& file, std::int32_t n, const std::uint8_t* buffer, std::int32_t place) {
    send_pending_of(file, place);
    put_recs(file, n, buffer, 1, place);
}

void Engine::put_recs(TDataFile& file, std::int32_t n, const std::uint8_t* buffer, std::uint32_t count,
                      std::int32_t place) {
    set_status(static_cast<std::uint16_t>(system_.seek(file.file, n)));
    check_engine_status(place);
    std::uint32_t done = 0;
    system_.write(file.file, buffer, count, done);
    if (done < count) {
        set_status(engine_code::no_write);
        check_engine_status(place);
    }
}

// The waiting records go out before anything else touches their file, so
// that every read and write sees the file as if they had gone out at once.
bool Engine::append_pending(TDataFile& file, std::int32_t n, const std::uint8_t* record, std::int32_t place) {
    auto& m = *memory_;
    const std::size_t size = file.record_size;
    const std::size_t room = m.pending.size() / size;
    if (room == 0) return false;
    if (m.pending_count > 0 &&
        (m.pending_file != &file || n != m.pending_first + static_cast<std::int32_t>(m.pending_count) ||
         m.pending_count == room)) {
        send_pending(place);
    }
    if (m.pending_count == 0) {
        m.pending_file = &file;
        m.pending_first = n;
    }
    std::memcpy(m.pending.data() + m.pending_count * size, record, size);
    ++m.pending_count;
    return true;
}

void Engine::send_pending(std::int32_t place) {
    auto& m = *memory_;
    if (m.pending_count == 0) return;
    const std::uint32_t count = m.pending_count;
    m.pending_count = 0;
    put_recs(*m.pending_file, m.pending_first, m.pending.data(), count, place);
}

void Engine::send_pending_of(const TDataFile& file, std::int32_t place) {
    if (memory_->pending_count > 0 && memory_->pending_file == &file) send_pending(place);
}

void Engine::get_rec(TDataFile& file, std::int32_t n, std::uint8_t* buffer, std::int32_t place) {
    if (!usable(file, place)) return;
    send_pending_of(file, place);
    set_status(static_cast<std::uint16_t>(system_.seek(file.file, n)));
    check_engine_status(place);
    std::uint32_t done = 0;
    system_.read(file.file, buffer, 1, done);
    if (done == 0) {
        set_status(engine_code::no_read);
        check_engine_status(place);
    }
}

void Engine::write_header(TDataFile& file, std::int32_t place) {
    auto& work = memory_->work_record;
    std::fill(work.begin(), work.end(), std::uint8_t{0});
    base::TFileHeader h;
    h.first_free = file.first_free;
    h.free_count = file.free_count;
    h.root = file.root_spare;
    h.record_size = file.record_size;
    h.encode(work.data());
    put_rec(file, 0, work.data(), place);
}

void Engine::make_file(TDataFile& file, const IndexKey& name, std::uint16_t size, std::int32_t place) {
    if (!memory_) {
        usable(file, place);
        return;
    }
    set_status(0);
    // Records still waiting for an earlier file under this handle go to that file.
    if (file.file.valid()) send_pending_of(file, place);
    file = TDataFile{};
    const std::string path(name.view().substr(0, file_name_max));
    platform::FileHandle f;
    if (system_.create_file(path, size, f) != platform::code::ok) {
        engine_ok = 0;  // the caller reports it with a place of its own
        return;
    }
    if (size > base::max_keyed_record_size || size < base::min_keyed_record_size) {
        // No header fits a record this small, and the scratch record holds no
        // larger one: leave the empty file closed and the handle unusable.
        set_status(size > base::max_keyed_record_size ? engine_code::size_too_large : engine_code::size_too_small);
        check_engine_status(place);
        system_.close(f);
        engine_ok = 0;
        return;
    }
    file.file = f;
    file.first_free = -1;
    file.record_size = size;
    write_header(file, place);
    check_engine_status(place);
    file.record_count = 1;
    engine_ok = 1;
}

void Engine::make_index(TIndexFile& index, const IndexKey& name, std::uint8_t key_length, std::int32_t place,
                        bool allow) {
    if (!memory_) {
        usable(index, place);
        return;
    }
    // Pages of an earlier file under this handle die with it.
    auto& m = *memory_;
    for (std::size_t s = 1; s <= m.slots(); ++s) {
        if (m.owner[s] != &index) continue;
        m.unhash(s);
        m.owner[s] = nullptr;
        m.page_no[s] = 0;
        m.changed[s] = 0;
        std::fill_n(m.page(s), m.slot_size(s), std::uint8_t{0});
    }
    spill_drop_all(index);
    index = TIndexFile{};
    const std::size_t size = base::TIndexPage::record_size(key_length);
    index.record_size = static_cast<std::uint16_t>(size);
    const std::string path(name.view().substr(0, file_name_max));
    platform::FileHandle f;
    set_status(static_cast<std::uint16_t>(system_.create_file(path, static_cast<std::uint32_t>(size), f)));
    if (key_length > base::TIndexPage::max_key_length) {
        // The cache has no room for longer keys: report, and keep the file
        // closed so that no later call can write through it.
        set_status(engine_code::key_too_long);
        check_engine_status(place);
        if (f.valid()) system_.close(f);
        engine_ok = 1;
        return;
    }
    check_engine_status(place);
    engine_ok = 1;
    if (!f.valid()) return;
    index.file = f;
    index.first_free = -1;
    write_header(index, place);
    check_engine_status(place);
    index.record_count = 1;
    index.allow_equal = allow ? 1 : 0;
    index.key_length = key_length;
}

void Engine::new_rec(TDataFile& file, std::int32_t& n, std::int32_t place) {
    if (file.first_free == -1) {
        n = file.record_count;
        ++file.record_count;
        return;
    }
    n = file.first_free;
    get_rec(file, n, memory_->work_record.data(), place);
    file.first_free = base::get_i32le(memory_->work_record.data());
    --file.free_count;
}

void Engine::add_rec(TDataFile& file, std::int32_t& n, const std::uint8_t* record, std::int32_t place) {
    if (!usable(file, place)) return;
    new_rec(file, n, place);
    if (options_.batch_writes && append_pending(file, n, record, place)) return;
    put_rec(file, n, record, place);
}

void Engine::close_file(TDataFile& file, std::int32_t place) {
    if (!usable(file, place)) return;
    write_header(file, place);
    set_status(static_cast<std::uint16_t>(system_.close(file.file)));
    file.file = platform::FileHandle{};
    check_engine_status(place);
}

void Engine::flush_index_pages(TIndexFile& index, std::int32_t place) {
    auto& m = *memory_;
    if (!m.run.empty()) {
        flush_index_pages_in_order(index, place);
        return;
    }
    for (std::size_t s = 1; s <= m.slots(); ++s) {
        if (m.owner[s] != &index) continue;
        m.unhash(s);
        m.owner[s] = nullptr;
        if (m.changed[s]) {
            put_rec(index, m.page_no[s], m.page(s), place);
            m.changed[s] = 0;
        }
    }
    for (std::uint32_t e = m.spill_head; e != 0;) {
        const std::uint32_t next = m.spill_entry[e].next;
        if (m.spill_entry[e].owner == &index) {
            if (m.spill_entry[e].changed) put_rec(index, m.spill_entry[e].page, m.spill_entry[e].bytes.get(), place);
            spill_remove(e);
        }
        e = next;
    }
    index.root_spare = index.root;
}

// The same pages, sorted by page number, neighbours in one write.
void Engine::flush_index_pages_in_order(TIndexFile& index, std::int32_t place) {
    auto& m = *memory_;
    // A changed page is in a cache slot (its number) or in the spill (its
    // entry, with the top bit set).
    constexpr std::uint32_t spilled = 0x80000000u;
    std::vector<std::pair<std::int32_t, std::uint32_t>> changed;
    for (std::size_t s = 1; s <= m.slots(); ++s) {
        if (m.owner[s] != &index) continue;
        m.unhash(s);
        m.owner[s] = nullptr;
        if (m.changed[s]) changed.emplace_back(m.page_no[s], static_cast<std::uint32_t>(s));
        m.changed[s] = 0;
    }
    for (std::uint32_t e = m.spill_head; e != 0; e = m.spill_entry[e].next) {
        if (m.spill_entry[e].owner == &index && m.spill_entry[e].changed)
            changed.emplace_back(m.spill_entry[e].page, e | spilled);
    }
    std::sort(changed.begin(), changed.end());
    const std::size_t size = index.record_size;
    const std::size_t room = m.run.size() / size;
    std::uint32_t count = 0;
    std::int32_t first = 0;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        const auto [page_no, s] = changed[i];
        const std::uint8_t* page = nullptr;
        if (s & spilled) {
            page = m.spill_entry[s & ~spilled].bytes.get();
        } else {
            page = m.page(s);
        }
        if (count == 0) first = page_no;
        std::memcpy(m.run.data() + count * size, page, size);
        ++count;
        const bool next_follows = i + 1 < changed.size() && changed[i + 1].first == page_no + 1;
        if (!next_follows || count == room) {
            put_rec_run(index, first, count, place);
            count = 0;
        }
    }
    spill_drop_all(index);
    index.root_spare = index.root;
}

void Engine::put_rec_run(TIndexFile& index, std::int32_t first, std::uint32_t count, std::int32_t place) {
    send_pending_of(index, place);
    put_recs(index, first, memory_->run.data(), count, place);
}

void Engine::close_index(TIndexFile& index, std::int32_t place) {
    if (!usable(index, place)) return;
    flush_index_pages(index, place);
    close_file(index, place);
}

void Engine::touch_cache_slot(std::size_t s) {
    auto& m = *memory_;
    const auto slot = static_cast<std::uint32_t>(s);
    const int kind = m.kind_of_slot(s);
    if (m.tail[kind] == slot) return;
    // Out of its place in the order, then in at the most recent end.
    if (m.prev[slot] != 0) {
        m.next[m.prev[slot]] = m.next[slot];
    } else {
        m.head[kind] = m.next[slot];
    }
    m.prev[m.next[slot]] = m.prev[slot];
    m.prev[slot] = m.tail[kind];
    m.next[slot] = 0;
    m.next[m.tail[kind]] = slot;
    m.tail[kind] = slot;
}

std::size_t Engine::find_slot(const TIndexFile* owner, std::int32_t p) const {
    const auto& m = *memory_;
    for (std::size_t i = m.home(owner, p); m.table[i] != 0; i = (i + 1) & m.mask) {
        const std::uint32_t s = m.table[i];
        if (m.owner[s] == owner && m.page_no[s] == p) return s;
    }
    return 0;
}

void Engine::assign_slot(std::size_t s, TIndexFile* owner, std::int32_t p) {
    auto& m = *memory_;
    if (m.owner[s] != nullptr) m.unhash(s);
    // A page number can only come back through a free chain; the newer page wins.
    if (const std::size_t stale = find_slot(owner, p); stale != 0 && stale != s) {
        m.unhash(stale);
        m.owner[stale] = nullptr;
        m.changed[stale] = 0;
    }
    if (const std::uint32_t e = m.spill_find(owner, p); e != 0) spill_remove(e);
    m.owner[s] = owner;
    m.page_no[s] = p;
    m.changed[s] = 0;
    m.hash(s);
}

void Engine::write_back(std::size_t s, std::int32_t place) {
    auto& m = *memory_;
    if (m.owner[s] == nullptr) return;
    if (m.spill_budget > 0) {
        // Clean pages too: one asked for again need not be read.
        spill_page(*m.owner[s], m.page_no[s], m.page(s), m.changed[s] != 0, place);
        m.changed[s] = 0;
        return;
    }
    if (!m.changed[s]) return;
    put_rec(*m.owner[s], m.page_no[s], m.page(s), place);
    m.changed[s] = 0;
}

void Engine::spill_page(TIndexFile& owner, std::int32_t p, const std::uint8_t* packed, bool changed,
                        std::int32_t place) {
    auto& m = *memory_;
    const std::size_t size = owner.record_size;
    const std::size_t cost = size + Memory::spill_overhead;
    if (cost > m.spill_budget) {
        if (changed) put_rec(owner, p, packed, place);
        return;
    }
    // Make room: the oldest pages go to their files (or just go, when clean).
    while (m.spill_used + cost > m.spill_budget && m.spill_head != 0) {
        const std::uint32_t old = m.spill_head;
        auto& e = m.spill_entry[old];
        if (e.changed) put_rec(*e.owner, e.page, e.bytes.get(), place);
        spill_remove(old);
    }
    if (const std::uint32_t stale = m.spill_find(&owner, p); stale != 0) spill_remove(stale);
    // The spill's pages are taken as they come; without the memory for one
    // more, the page goes to its file as it would without a spill.
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size]);
    if (!bytes) {
        if (changed) put_rec(owner, p, packed, place);
        return;
    }
    std::uint32_t e = 0;
    if (!m.spill_unused.empty()) {
        e = m.spill_unused.back();
        m.spill_unused.pop_back();
    } else {
        e = static_cast<std::uint32_t>(m.spill_entry.size());
        m.spill_entry.emplace_back();
    }
    auto& x = m.spill_entry[e];
    x.owner = &owner;
    x.page = p;
    x.size = static_cast<std::uint16_t>(size);
    x.changed = changed ? 1 : 0;
    x.bytes = std::move(bytes);
    std::memcpy(x.bytes.get(), packed, size);
    x.prev = m.spill_tail;
    x.next = 0;
    if (m.spill_tail != 0) {
        m.spill_entry[m.spill_tail].next = e;
    } else {
        m.spill_head = e;
    }
    m.spill_tail = e;
    m.spill_hash(e);
    m.spill_used += cost;
}

void Engine::spill_remove(std::uint32_t e) {
    auto& m = *memory_;
    auto& x = m.spill_entry[e];
    m.spill_unhash(e);
    if (x.prev != 0) {
        m.spill_entry[x.prev].next = x.next;
    } else {
        m.spill_head = x.next;
    }
    if (x.next != 0) {
        m.spill_entry[x.next].prev = x.prev;
    } else {
        m.spill_tail = x.prev;
    }
    m.spill_used -= x.size + Memory::spill_overhead;
    x = Memory::SpillEntry{};
    m.spill_unused.push_back(e);
}

void Engine::spill_drop_all(const TIndexFile& owner) {
    auto& m = *memory_;
    for (std::uint32_t e = m.spill_head; e != 0;) {
        const std::uint32_t next = m.spill_entry[e].next;
        if (m.spill_entry[e].owner == &owner) spill_remove(e);
        e = next;
    }
}

std::size_t Engine::get_page(TIndexFile& index, std::int32_t p, std::int32_t place) {
    auto& m = *memory_;
    std::size_t s = find_slot(&index, p);
    if (s == 0) {
        s = m.head[m.kind_for(index)];
        write_back(s, place);
        bool changed = false;
        if (const std::uint32_t e = m.spill_find(&index, p); e != 0) {
            std::memcpy(m.page(s), m.spill_entry[e].bytes.get(), index.record_size);
            changed = m.spill_entry[e].changed != 0;
            spill_remove(e);
        } else {
            get_rec(index, p, m.page(s), place);
            // A page that could not be read (one whose write failed, say)
            // counts as empty: the slot's old bytes would be another page,
            // whose children could lead round in a circle.
            if (engine_status != 0) std::fill_n(m.page(s), m.slot_size(s), std::uint8_t{0});
        }
        assign_slot(s, &index, p);
        m.changed[s] = changed ? 1 : 0;
    }
    touch_cache_slot(s);
    return s;
}

std::size_t Engine::new_page(TIndexFile& index, std::int32_t& p, std::int32_t place) {
    const std::size_t s = memory_->head[memory_->kind_for(index)];
    write_back(s, place);
    new_rec(index, p, place);
    // A clean page, so that no bytes of another page reach the file.
    std::fill_n(memory_->page(s), memory_->slot_size(s), std::uint8_t{0});
    assign_slot(s, &index, p);
    touch_cache_slot(s);
    return s;
}

void Engine::mark_page_changed(std::size_t s) { memory_->changed[s] = 1; }

void Engine::insert(TIndexFile& index, std::int32_t p, std::int32_t r, const IndexKey& key, bool& pass_up,
                    Passed& passed, std::int32_t place) {
    if (p == 0) {
        pass_up = true;
        passed.record = r;
        passed.right_child = 0;
        passed.key[0] = static_cast<std::uint8_t>(std::min<std::size_t>(key.size(), index.key_length));
        std::memcpy(passed.key.data() + 1, key.bytes(), passed.key[0]);
        return;
    }
    const bool allow = index.allow_equal != 0;
    const Layout lay{index.key_length};
    std::size_t s = get_page(index, p, place);
    std::int64_t left = 1;
    std::int64_t right = 0;
    {
        const std::uint8_t* page = memory_->page(s);
        // The search below visits items far apart; ask for all of the page's
        // lines at once rather than wait for each in turn.
        for (std::size_t off = 0; off < index.record_size; off += 64) __builtin_prefetch(page + off);
        right = static_cast<std::int64_t>(item_count(page));
        while (left <= right) {
            const std::int64_t m = (left + right) / 2;
            const int c = compare_with_item(key, r, page + lay.off(static_cast<std::size_t>(m)), lay.k, allow);
            if (c <= 0) right = m - 1;
            if (c >= 0) left = m + 1;
        }
    }
    if (left - right > 1) {
        engine_ok = 0;
        pass_up = false;
        return;
    }
    const auto below = static_cast<std::size_t>(right);  // items smaller than the new pair
    {
        const std::uint8_t* page = memory_->page(s);
        const std::int32_t child = below == 0 ? base::get_i32le(page + 1) : base::get_i32le(page + lay.off(below) + 4);
        insert(index, child, r, key, pass_up, passed, place);
    }
    if (!pass_up) return;

    // The deeper levels may have pushed this page out of the cache.
    s = get_page(index, p, place);
    std::uint8_t* page = memory_->page(s);
    const std::size_t n = item_count(page);
    const std::size_t stride = lay.stride();
    if (n < page_items) {
        std::memmove(page + lay.off(below + 2), page + lay.off(below + 1), (n - below) * stride);
        put_item(page + lay.off(below + 1), lay.k, passed.record, passed.right_child, passed.key.data());
        page[0] = static_cast<std::uint8_t>(n + 1);
        pass_up = false;
        mark_page_changed(s);
        return;
    }

    // Split: the 15 items in order, 7 stay, the 8th goes up, 7 go to page q.
    std::array<std::uint8_t, (page_items + 1) * max_item> all;
    std::memcpy(all.data(), page + lay.off(1), below * stride);
    put_item(all.data() + below * stride, lay.k, passed.record, passed.right_child, passed.key.data());
    std::memcpy(all.data() + (below + 1) * stride, page + lay.off(below + 1), (page_items - below) * stride);

    std::int32_t q = 0;
    const std::size_t sq = new_page(index, q, place);
    std::uint8_t* qpage = memory_->page(sq);
    page = memory_->page(s);
    const std::size_t half = page_items / 2;  // 7
    std::memcpy(page + lay.off(1), all.data(), half * stride);
    page[0] = static_cast<std::uint8_t>(half);
    std::memcpy(qpage + lay.off(1), all.data() + (half + 1) * stride, half * stride);
    qpage[0] = static_cast<std::uint8_t>(half);
    const std::uint8_t* up = all.data() + half * stride;
    base::put_i32le(qpage + 1, base::get_i32le(up + 4));
    passed.record = base::get_i32le(up);
    passed.right_child = q;
    passed.key[0] = static_cast<std::uint8_t>(std::min<std::size_t>(up[8], lay.k));
    std::memcpy(passed.key.data() + 1, up + 9, passed.key[0]);
    pass_up = true;
    mark_page_changed(sq);
    mark_page_changed(s);
}

void Engine::add_key(TIndexFile& index, std::int32_t& r, IndexKey& key, std::int32_t place) {
    if (key.size() > index.key_length) key.set_length(index.key_length);
    engine_ok = 1;
    if (!usable(index, place)) {
        engine_ok = 0;
        return;
    }
    bool pass_up = false;
    Passed passed;
    insert(index, index.root, r, key, pass_up, passed, place);
    if (pass_up) {
        const std::int32_t old_root = index.root;
        const std::size_t s = new_page(index, index.root, place);
        std::uint8_t* page = memory_->page(s);
        page[0] = 1;
        base::put_i32le(page + 1, old_root);
        put_item(page + Layout{index.key_length}.off(1), index.key_length, passed.record, passed.right_child,
                 passed.key.data());
        mark_page_changed(s);
    }
}

CacheSlotView Engine::slot(std::size_t s) const {
    if (!memory_ || s < 1 || s > memory_->slots()) return {};
    return {memory_->owner[s], memory_->page_no[s], memory_->changed[s] != 0};
}

std::vector<std::uint32_t> Engine::page_lru() const {
    std::vector<std::uint32_t> out;
    if (!memory_) return out;
    for (const std::uint32_t first : memory_->head) {
        for (std::uint32_t s = first; s != 0; s = memory_->next[s]) out.push_back(s);
    }
    return out;
}

std::size_t Engine::cache_pages() const { return memory_ ? memory_->slots() : 0; }

}  // namespace data
