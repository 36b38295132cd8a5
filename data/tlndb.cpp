#include "data/tlndb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/bytes.h"

namespace data {

namespace {

constexpr std::size_t cache_item = base::index_cache_item_size;
constexpr std::size_t page_items = base::TIndexPage::max_items;
constexpr std::size_t cache_page_size = base::TIndexPage::off_items + page_items * cache_item;
constexpr std::size_t item_off(std::size_t i) { return base::TIndexPage::off_items + (i - 1) * cache_item; }
constexpr std::size_t key_field = base::TIndexPage::max_key_length + 1;
static_assert(cache_page_size == base::TIndexPage::record_size(base::TIndexPage::max_key_length));

// Pages travel packed on disk (K + 9 bytes an item) and at the fixed stride
// in the cache. The move orders make the overlapping copies safe.
void pack_page(std::uint8_t* page, std::size_t k) {
    if (k == base::TIndexPage::max_key_length) return;
    for (std::size_t i = 1; i <= page_items; ++i)
        std::memmove(page + base::TIndexPage::item_offset(i, k), page + item_off(i), k + 9);
}
void unpack_page(std::uint8_t* page, std::size_t k) {
    if (k == base::TIndexPage::max_key_length) return;
    for (std::size_t i = page_items; i >= 1; --i)
        std::memmove(page + item_off(i), page + base::TIndexPage::item_offset(i, k), k + 9);
}

// A damaged page may claim more items than a page holds.
std::size_t item_count(const std::uint8_t* page) { return std::min<std::size_t>(page[0], page_items); }
std::int32_t item_right(const std::uint8_t* page, std::size_t i) { return base::get_i32le(page + item_off(i) + 4); }
// compare_keys against an item in place, without copying its key out.
int compare_with_item(const IndexKey& key, std::int32_t r, const std::uint8_t* item, bool allow_equal) {
    const std::uint8_t* k = item + 8;
    const std::size_t len = std::min<std::size_t>(k[0], base::TIndexPage::max_key_length);
    const std::size_t common = std::min(key.size(), len);
    const int c = common == 0 ? 0 : std::memcmp(key.bytes(), k + 1, common);
    if (c != 0) return c < 0 ? -1 : 1;
    if (key.size() != len) return key.size() < len ? -1 : 1;
    if (!allow_equal) return 0;
    const std::int32_t r2 = base::get_i32le(item);
    return (r > r2) - (r < r2);
}
void put_item(std::uint8_t* page, std::size_t i, std::int32_t record, std::int32_t right, const IndexKey& key) {
    std::uint8_t* p = page + item_off(i);
    base::put_i32le(p, record);
    base::put_i32le(p + 4, right);
    const std::size_t len = std::min<std::size_t>(key.size(), base::TIndexPage::max_key_length);
    p[8] = static_cast<std::uint8_t>(len);
    std::memcpy(p + 9, key.bytes(), len);
    std::memset(p + 9 + len, 0, key_field - 1 - len);
}

}  // namespace

int compare_keys(const IndexKey& k1, std::int32_t r1, const IndexKey& k2, std::int32_t r2, bool allow_equal) {
    if (k1 == k2) return allow_equal ? (r1 > r2) - (r1 < r2) : 0;
    return (k1 <=> k2) < 0 ? -1 : 1;
}

// The cache: pages at the fixed stride, the slots' owners and page numbers,
// the use order as a doubly linked list (head: least recently used) and a
// hash table over (owner, page) so that a large cache finds its pages at
// once. Slots are numbered from 1; 0 means none.
struct Engine::Memory {
    // Room for appended records waiting to go out, and for a run of pages at a close.
    static constexpr std::size_t pending_bytes = 128 * 1024;
    static constexpr std::size_t run_pages = 64;

    Memory(std::size_t n, bool batch)
        // calloc: a large cache costs only the pages it comes to use.
        : pages(static_cast<std::uint8_t*>(std::calloc(n, cache_page_size))),
          owner(n + 1, nullptr),
          page_no(n + 1, 0),
          changed(n + 1, 0),
          prev(n + 1, 0),
          next(n + 1, 0),
          table(table_size(n), 0),
          mask(table.size() - 1),
          pending(batch ? pending_bytes : 0, 0),
          run(batch ? run_pages * cache_page_size : 0, 0) {
        if (!pages) throw std::bad_alloc();
        for (std::uint32_t s = 1; s <= n; ++s) {
            prev[s] = s - 1;
            next[s] = s < n ? s + 1 : 0;
        }
        head = 1;
        tail = static_cast<std::uint32_t>(n);
    }
    static std::size_t table_size(std::size_t n) {
        std::size_t t = 16;
        while (t < 2 * n) t *= 2;
        return t;
    }
    static std::size_t bytes(std::size_t n, bool batch) {
        return sizeof(Memory) +
               n * (cache_page_size + sizeof(TIndexFile*) + sizeof(std::int32_t) + 1 + 2 * sizeof(std::uint32_t)) +
               table_size(n) * sizeof(std::uint32_t) + (batch ? pending_bytes + run_pages * cache_page_size : 0);
    }
    std::size_t slots() const { return owner.size() - 1; }
    std::uint8_t* page(std::size_t s) { return pages.get() + (s - 1) * cache_page_size; }
    std::size_t home(const TIndexFile* o, std::int32_t p) const {
        std::uint64_t h = reinterpret_cast<std::uintptr_t>(o) * 0x9E3779B97F4A7C15ULL;
        h ^= static_cast<std::uint32_t>(p) * 0xC2B2AE3D27D4EB4FULL;
        h ^= h >> 29;
        return static_cast<std::size_t>(h) & mask;
    }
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

    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], Free> pages;
    std::vector<TIndexFile*> owner;
    std::vector<std::int32_t> page_no;
    std::vector<std::uint8_t> changed;
    std::vector<std::uint32_t> prev, next;
    std::uint32_t head = 0, tail = 0;
    std::vector<std::uint32_t> table;
    std::size_t mask;
    std::array<std::uint8_t, base::max_keyed_record_size> work_record{};
    // Records appended to one data file, numbers pending_first on, not yet written.
    std::vector<std::uint8_t> pending;
    TDataFile* pending_file = nullptr;
    std::int32_t pending_first = 0;
    std::uint32_t pending_count = 0;
    std::vector<std::uint8_t> run;
};

Engine::Engine(platform::System& system, EngineHooks hooks, EngineOptions options)
    : system_(system), hooks_(std::move(hooks)), options_(options) {
    options_.cache_pages = std::max<std::size_t>(options_.cache_pages, 2);
}
Engine::~Engine() = default;

std::size_t Engine::memory_bytes(const EngineOptions& options) {
    return Memory::bytes(std::max<std::size_t>(options.cache_pages, 2), options.batch_writes);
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
    auto allocate = [this](std::size_t n, bool batch) {
        if (hooks_.reserve_memory && !hooks_.reserve_memory(Memory::bytes(n, batch))) return;
        try {
            memory_ = std::make_unique<Memory>(n, batch);
        } catch (const std::bad_alloc&) {
            memory_.reset();
        }
    };
    allocate(options_.cache_pages, options_.batch_writes);
    // A larger cache only saves time; the engine's own 10 slots do the same work.
    if (!memory_ && (options_.cache_pages > cache_slots || options_.batch_writes)) {
        allocate(std::min(options_.cache_pages, cache_slots), false);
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
        std::fill_n(m.page(s), cache_page_size, std::uint8_t{0});
    }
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
            pack_page(m.page(s), index.key_length);
            put_rec(index, m.page_no[s], m.page(s), place);
            m.changed[s] = 0;
        }
    }
    index.root_spare = index.root;
}

// The same pages, sorted by page number, neighbours in one write.
void Engine::flush_index_pages_in_order(TIndexFile& index, std::int32_t place) {
    auto& m = *memory_;
    std::vector<std::pair<std::int32_t, std::uint32_t>> changed;
    for (std::size_t s = 1; s <= m.slots(); ++s) {
        if (m.owner[s] != &index) continue;
        m.unhash(s);
        m.owner[s] = nullptr;
        if (m.changed[s]) changed.emplace_back(m.page_no[s], static_cast<std::uint32_t>(s));
        m.changed[s] = 0;
    }
    std::sort(changed.begin(), changed.end());
    const std::size_t size = index.record_size;
    const std::size_t room = m.run.size() / size;
    std::uint32_t count = 0;
    std::int32_t first = 0;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        const auto [page_no, s] = changed[i];
        pack_page(m.page(s), index.key_length);
        if (count == 0) first = page_no;
        std::memcpy(m.run.data() + count * size, m.page(s), size);
        ++count;
        const bool next_follows = i + 1 < changed.size() && changed[i + 1].first == page_no + 1;
        if (!next_follows || count == room) {
            put_rec_run(index, first, count, place);
            count = 0;
        }
    }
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
    if (m.tail == slot) return;
    // Out of its place in the order, then in at the most recent end.
    if (m.prev[slot] != 0) {
        m.next[m.prev[slot]] = m.next[slot];
    } else {
        m.head = m.next[slot];
    }
    m.prev[m.next[slot]] = m.prev[slot];
    m.prev[slot] = m.tail;
    m.next[slot] = 0;
    m.next[m.tail] = slot;
    m.tail = slot;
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
    m.owner[s] = owner;
    m.page_no[s] = p;
    m.changed[s] = 0;
    m.hash(s);
}

void Engine::write_back(std::size_t s, std::int32_t place) {
    auto& m = *memory_;
    if (!m.changed[s] || m.owner[s] == nullptr) return;
    pack_page(m.page(s), m.owner[s]->key_length);
    put_rec(*m.owner[s], m.page_no[s], m.page(s), place);
    m.changed[s] = 0;
}

std::size_t Engine::get_page(TIndexFile& index, std::int32_t p, std::int32_t place) {
    std::size_t s = find_slot(&index, p);
    if (s == 0) {
        s = memory_->head;
        write_back(s, place);
        get_rec(index, p, memory_->page(s), place);
        unpack_page(memory_->page(s), index.key_length);
        assign_slot(s, &index, p);
    }
    touch_cache_slot(s);
    return s;
}

std::size_t Engine::new_page(TIndexFile& index, std::int32_t& p, std::int32_t place) {
    const std::size_t s = memory_->head;
    write_back(s, place);
    new_rec(index, p, place);
    // A clean page, so that no bytes of another page reach the file.
    std::fill_n(memory_->page(s), cache_page_size, std::uint8_t{0});
    assign_slot(s, &index, p);
    touch_cache_slot(s);
    return s;
}

void Engine::mark_page_changed(std::size_t s) { memory_->changed[s] = 1; }

void Engine::insert(TIndexFile& index, std::int32_t p, std::int32_t r, const IndexKey& key, bool& pass_up,
                    Passed& passed, std::int32_t place) {
    if (p == 0) {
        pass_up = true;
        passed = Passed{r, 0, key};
        return;
    }
    const bool allow = index.allow_equal != 0;
    std::size_t s = get_page(index, p, place);
    std::int64_t left = 1;
    std::int64_t right = 0;
    {
        const std::uint8_t* page = memory_->page(s);
        right = static_cast<std::int64_t>(item_count(page));
        while (left <= right) {
            const std::int64_t m = (left + right) / 2;
            const auto mi = static_cast<std::size_t>(m);
            const int c = compare_with_item(key, r, page + item_off(mi), allow);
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
        const std::int32_t child = below == 0 ? base::get_i32le(page + 1) : item_right(page, below);
        insert(index, child, r, key, pass_up, passed, place);
    }
    if (!pass_up) return;

    // The deeper levels may have pushed this page out of the cache.
    s = get_page(index, p, place);
    std::uint8_t* page = memory_->page(s);
    const std::size_t n = item_count(page);
    if (n < page_items) {
        std::memmove(page + item_off(below + 2), page + item_off(below + 1), (n - below) * cache_item);
        put_item(page, below + 1, passed.record, passed.right_child, passed.key);
        page[0] = static_cast<std::uint8_t>(n + 1);
        pass_up = false;
        mark_page_changed(s);
        return;
    }

    // Split: the 15 items in order, 7 stay, the 8th goes up, 7 go to page q.
    std::array<std::uint8_t, (page_items + 1) * cache_item> all{};
    std::memcpy(all.data(), page + item_off(1), below * cache_item);
    {
        std::array<std::uint8_t, base::TIndexPage::off_items + cache_item> one{};
        put_item(one.data(), 1, passed.record, passed.right_child, passed.key);
        std::memcpy(all.data() + below * cache_item, one.data() + item_off(1), cache_item);
    }
    std::memcpy(all.data() + (below + 1) * cache_item, page + item_off(below + 1), (page_items - below) * cache_item);

    std::int32_t q = 0;
    const std::size_t sq = new_page(index, q, place);
    std::uint8_t* qpage = memory_->page(sq);
    page = memory_->page(s);
    const std::size_t half = page_items / 2;  // 7
    std::memcpy(page + item_off(1), all.data(), half * cache_item);
    page[0] = static_cast<std::uint8_t>(half);
    std::memcpy(qpage + item_off(1), all.data() + (half + 1) * cache_item, half * cache_item);
    qpage[0] = static_cast<std::uint8_t>(half);
    const std::uint8_t* up = all.data() + half * cache_item;
    base::put_i32le(qpage + 1, base::get_i32le(up + 4));
    passed.record = base::get_i32le(up);
    passed.right_child = q;
    const std::size_t len = std::min<std::size_t>(up[8], base::TIndexPage::max_key_length);
    passed.key = IndexKey(std::string_view(reinterpret_cast<const char*>(up + 9), len));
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
        put_item(page, 1, passed.record, passed.right_child, passed.key);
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
    for (std::uint32_t s = memory_->head; s != 0; s = memory_->next[s]) out.push_back(s);
    return out;
}

std::size_t Engine::cache_pages() const { return memory_ ? memory_->slots() : 0; }

}  // namespace data
