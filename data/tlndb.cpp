#include "data/tlndb.h"

#include <algorithm>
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
std::int32_t item_record(const std::uint8_t* page, std::size_t i) { return base::get_i32le(page + item_off(i)); }
std::int32_t item_right(const std::uint8_t* page, std::size_t i) { return base::get_i32le(page + item_off(i) + 4); }
IndexKey item_key(const std::uint8_t* page, std::size_t i) {
    const std::uint8_t* k = page + item_off(i) + 8;
    const std::size_t len = std::min<std::size_t>(k[0], base::TIndexPage::max_key_length);
    return IndexKey(std::string_view(reinterpret_cast<const char*>(k + 1), len));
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

struct Engine::Memory {
    struct Slot {
        std::array<std::uint8_t, cache_page_size> page{};
        TIndexFile* owner = nullptr;
        std::int32_t page_no = 0;
        bool changed = false;
    };
    std::array<Slot, cache_slots> slots{};  // slot s at index s - 1
    std::array<std::uint8_t, cache_slots> lru{};
    std::array<std::uint8_t, base::max_keyed_record_size> work_record{};
};

Engine::Engine(platform::System& system, EngineHooks hooks) : system_(system), hooks_(std::move(hooks)) {}
Engine::~Engine() = default;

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
    const bool granted = !hooks_.reserve_memory || hooks_.reserve_memory(sizeof(Memory));
    if (granted) {
        try {
            memory_ = std::make_unique<Memory>();
        } catch (const std::bad_alloc&) {
            memory_.reset();
        }
    }
    if (!memory_) {
        // Without its buffers the engine does nothing at all from here on:
        // every later call answers 1005 and touches no file.
        set_status(engine_code::no_memory);
        check_engine_status(place);
        return;
    }
    for (std::size_t s = 0; s < cache_slots; ++s) memory_->lru[s] = static_cast<std::uint8_t>(s + 1);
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
    set_status(static_cast<std::uint16_t>(system_.seek(file.file, n)));
    check_engine_status(place);
    std::uint32_t done = 0;
    system_.write(file.file, buffer, 1, done);
    if (done == 0) {
        set_status(engine_code::no_write);
        check_engine_status(place);
    }
}

void Engine::get_rec(TDataFile& file, std::int32_t n, std::uint8_t* buffer, std::int32_t place) {
    if (!usable(file, place)) return;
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
    for (auto& slot : memory_->slots) {
        if (slot.owner == &index) slot = Memory::Slot{};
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
    for (std::size_t s = 1; s <= cache_slots; ++s) {
        auto& slot = memory_->slots[s - 1];
        if (slot.owner != &index) continue;
        slot.owner = nullptr;
        if (slot.changed) {
            pack_page(slot.page.data(), index.key_length);
            put_rec(index, slot.page_no, slot.page.data(), place);
            slot.changed = false;
        }
    }
    index.root_spare = index.root;
}

void Engine::close_index(TIndexFile& index, std::int32_t place) {
    if (!usable(index, place)) return;
    flush_index_pages(index, place);
    close_file(index, place);
}

void Engine::touch_cache_slot(std::size_t s) {
    auto& lru = memory_->lru;
    std::size_t at = 0;
    while (at < cache_slots && lru[at] != s) ++at;
    if (at == cache_slots) return;
    for (std::size_t i = at; i + 1 < cache_slots; ++i) lru[i] = lru[i + 1];
    lru[cache_slots - 1] = static_cast<std::uint8_t>(s);
}

void Engine::write_back(std::size_t s, std::int32_t place) {
    auto& slot = memory_->slots[s - 1];
    if (!slot.changed || slot.owner == nullptr) return;
    pack_page(slot.page.data(), slot.owner->key_length);
    put_rec(*slot.owner, slot.page_no, slot.page.data(), place);
    slot.changed = false;
}

std::size_t Engine::get_page(TIndexFile& index, std::int32_t p, std::int32_t place) {
    std::size_t s = 0;
    for (std::size_t i = 1; i <= cache_slots; ++i) {
        const auto& slot = memory_->slots[i - 1];
        if (slot.owner == &index && slot.page_no == p) {
            s = i;
            break;
        }
    }
    if (s == 0) {
        s = memory_->lru[0];
        write_back(s, place);
        auto& slot = memory_->slots[s - 1];
        get_rec(index, p, slot.page.data(), place);
        unpack_page(slot.page.data(), index.key_length);
        slot.owner = &index;
        slot.page_no = p;
        slot.changed = false;
    }
    touch_cache_slot(s);
    return s;
}

std::size_t Engine::new_page(TIndexFile& index, std::int32_t& p, std::int32_t place) {
    const std::size_t s = memory_->lru[0];
    write_back(s, place);
    new_rec(index, p, place);
    auto& slot = memory_->slots[s - 1];
    // A clean page, so that no bytes of another page reach the file.
    slot.page.fill(0);
    slot.owner = &index;
    slot.page_no = p;
    slot.changed = false;
    touch_cache_slot(s);
    return s;
}

void Engine::mark_page_changed(std::size_t s) { memory_->slots[s - 1].changed = true; }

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
        const std::uint8_t* page = memory_->slots[s - 1].page.data();
        right = static_cast<std::int64_t>(item_count(page));
        while (left <= right) {
            const std::int64_t m = (left + right) / 2;
            const auto mi = static_cast<std::size_t>(m);
            const int c = compare_keys(key, r, item_key(page, mi), item_record(page, mi), allow);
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
        const std::uint8_t* page = memory_->slots[s - 1].page.data();
        const std::int32_t child = below == 0 ? base::get_i32le(page + 1) : item_right(page, below);
        insert(index, child, r, key, pass_up, passed, place);
    }
    if (!pass_up) return;

    // The deeper levels may have pushed this page out of the cache.
    s = get_page(index, p, place);
    std::uint8_t* page = memory_->slots[s - 1].page.data();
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
    std::uint8_t* qpage = memory_->slots[sq - 1].page.data();
    page = memory_->slots[s - 1].page.data();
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
        std::uint8_t* page = memory_->slots[s - 1].page.data();
        page[0] = 1;
        base::put_i32le(page + 1, old_root);
        put_item(page, 1, passed.record, passed.right_child, passed.key);
        mark_page_changed(s);
    }
}

CacheSlotView Engine::slot(std::size_t s) const {
    if (!memory_ || s < 1 || s > cache_slots) return {};
    const auto& slot = memory_->slots[s - 1];
    return {slot.owner, slot.page_no, slot.changed};
}

std::array<std::uint8_t, cache_slots> Engine::page_lru() const {
    if (!memory_) return {};
    return memory_->lru;
}

}  // namespace data
