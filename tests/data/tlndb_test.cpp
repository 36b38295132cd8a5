// The keyed record file engine: data files, index trees, the shared page cache.
#include "data/tlndb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "base/records/index_page.h"
#include "tests/data/data_fixture.h"

namespace data::testing {
namespace {

// One call of the report_file_stop hook, kept with all four arguments so tests can compare the
// exact list of stops.
struct Report {
    std::int32_t place;
    std::uint16_t text;
    std::uint8_t kind;
    std::int32_t code;
    bool operator==(const Report&) const = default;
};

using Entry = std::pair<std::string, std::int32_t>;

class EngineTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // Every test starts with its own engine whose hooks record stops into reports_;
        // init_engine_memory runs first, since an engine whose memory could not be set up refuses
        // later file calls.
        engine_ = std::make_unique<Engine>(sys(), hooks());
        engine_->init_engine_memory(1);
    }
    void TearDown() override {
        // The engine is destroyed first, while the base fixture's folder is still in place.
        engine_.reset();
        DataFolderTest::TearDown();
    }
    EngineHooks hooks() {
        EngineHooks h;
        // Reports collect in call order, so an empty reports_ means no stop was reported at all.
        h.report_file_stop = [this](std::int32_t p, std::uint16_t t, std::uint8_t k, std::int32_t c) {
            reports_.push_back({p, t, k, c});
        };
        return h;
    }
    Engine& engine() { return *engine_; }

    void make(TIndexFile& ix, const std::string& name, std::uint8_t k, bool allow) {
        // Arguments: file name key, key length K, place 1 and whether equal keys are allowed; a
        // nonzero status here aborts the test.
        engine().make_index(ix, IndexKey(path(name)), k, 1, allow);
        ASSERT_EQ(engine().engine_status, 0);
    }
    bool add(TIndexFile& ix, const std::string& key, std::int32_t record) {
        IndexKey k(key);
        std::int32_t r = record;
        // add_key takes the record number and the key by reference (the key can come back cut to
        // K) and signals acceptance through engine_ok, not engine_status.
        engine().add_key(ix, r, k, 2);
        return engine().engine_ok == 1;
    }
    // Reads the file bytes directly, not through the engine, so only what has already been written
    // to disk is visible.
    base::TFileHeader header(const std::string& name) const { return base::TFileHeader::decode(read(name).data()); }
    base::TIndexPage page(const std::string& name, std::size_t k, std::int32_t p) const {
        const Bytes b = read(name);
        const std::size_t rs = base::TIndexPage::record_size(k);
        // A file too short for page p fails the test and yields an empty page, so the walk stops
        // instead of reading past the bytes.
        EXPECT_GE(b.size(), (static_cast<std::size_t>(p) + 1) * rs) << name << " page " << p;
        if (b.size() < (static_cast<std::size_t>(p) + 1) * rs) return {};
        return base::TIndexPage::decode(b.data() + static_cast<std::size_t>(p) * rs, k);
    }
    static std::vector<std::string> keys_of(const base::TIndexPage& p) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < p.count; ++i) out.push_back(p.items[i].key.str());
        return out;
    }
    // The tree on disk in key order.
    std::vector<Entry> walk(const std::string& name, std::size_t k) const {
        std::vector<Entry> out;
        // Starts from the root stored in the header, which the engine writes only at close, so
        // walks are meaningful after close_index.
        const std::int32_t root = header(name).root;
        walk_page(name, k, root, out, 0);
        return out;
    }
    void walk_page(const std::string& name, std::size_t k, std::int32_t p, std::vector<Entry>& out, int depth) const {
        // Page 0 means no child; the depth limit keeps a looping chain of child links from
        // recursing without end.
        if (p == 0 || depth > 10) return;
        const auto pg = page(name, k, p);
        // In-order walk: the left subtree, then each item followed by its right subtree, giving
        // keys in index order.
        walk_page(name, k, pg.left_child, out, depth + 1);
        // The count is capped at 14, the most items a page holds, so a bad count byte cannot index
        // past items.
        for (std::size_t i = 0; i < std::min<std::size_t>(pg.count, 14); ++i) {
            out.emplace_back(pg.items[i].key.str(), pg.items[i].record);
            walk_page(name, k, pg.items[i].right_child, out, depth + 1);
        }
    }

    std::unique_ptr<Engine> engine_;
    std::vector<Report> reports_;
};

std::string key_of(int i) {
    char b[8];
    // Zero-padded to two digits so that byte order matches numeric order: "K09" < "K10".
    std::snprintf(b, sizeof b, "K%02d", i);
    return b;
}

TEST_F(EngineTest, FirstKeyCreatesPageOneAsRoot) {
    TIndexFile ix;
    make(ix, "a.ix", 5, true);
    ASSERT_TRUE(add(ix, "A", 4));
    // Until the close the page lives in the cache and the header says root 0.
    EXPECT_EQ(read("a.ix").size(), 201u);
    EXPECT_EQ(header("a.ix").root, 0);
    engine().close_index(ix, 3);
    const auto h = header("a.ix");
    EXPECT_EQ(h.root, 1);
    EXPECT_EQ(h.first_free, -1);
    EXPECT_EQ(h.record_size, 201);
    const auto p = page("a.ix", 5, 1);
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(p.left_child, 0);
    EXPECT_EQ(p.items[0], (base::TIndexItem{4, 0, base::ShortString<33>("A")}));
    EXPECT_TRUE(reports_.empty());
}

TEST_F(EngineTest, FifteenthKeySplitsTheFullPage) {
    // Whatever the order, the 15 items are split 7 / 1 up / 7: the passed
    // item goes right (R > 7), up itself (R = 7) or left (R < 7).
    const std::vector<std::vector<int>> orders = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
        {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
        {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 8},
        {2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15},
    };
    for (const auto& order : orders) {
        TIndexFile ix;
        make(ix, "s.ix", 5, true);
        for (int i : order) ASSERT_TRUE(add(ix, key_of(i), i));
        engine().close_index(ix, 3);
        // After the split the file holds the header, page 1 (left half), page 2 (right half) and
        // page 3, the new root, hence 4 * 201 bytes.
        EXPECT_EQ(header("s.ix").root, 3);
        EXPECT_EQ(read("s.ix").size(), 4u * 201u);
        const auto root = page("s.ix", 5, 3);
        EXPECT_EQ(root.count, 1);
        EXPECT_EQ(root.left_child, 1);
        // K08 moves up with record 8, its right child the page holding K09 to K15.
        EXPECT_EQ(root.items[0], (base::TIndexItem{8, 2, base::ShortString<33>("K08")}));
        EXPECT_EQ(keys_of(page("s.ix", 5, 1)),
                  (std::vector<std::string>{"K01", "K02", "K03", "K04", "K05", "K06", "K07"}));
        EXPECT_EQ(keys_of(page("s.ix", 5, 2)),
                  (std::vector<std::string>{"K09", "K10", "K11", "K12", "K13", "K14", "K15"}));
        EXPECT_EQ(page("s.ix", 5, 1).left_child, 0);
        EXPECT_EQ(page("s.ix", 5, 2).left_child, 0);
    }
}

TEST_F(EngineTest, EqualKeysOrderByRecordNumber) {
    TIndexFile ix;
    make(ix, "e.ix", 8, true);
    for (int r : {3, 1, 2}) ASSERT_TRUE(add(ix, "X", r));
    engine().close_index(ix, 3);
    // Added as 3, 1, 2 but walked as 1, 2, 3, because equal keys order by record number.
    EXPECT_EQ(walk("e.ix", 8), (std::vector<Entry>{{"X", 1}, {"X", 2}, {"X", 3}}));
}

TEST_F(EngineTest, RefusedPairsLeaveTheIndexUnchanged) {
    struct Case {
        bool allow;
        std::int32_t second_record;
        bool accepted;
    };
    // ("A", 2) sorts after ("A", 1) and before ("B", 5), so an accepted pair lands in the middle
    // of the expected list.
    const Case cases[] = {
        {false, 2, false},  // equal key refused where equal keys are not allowed
        {true, 1, false},   // the same pair twice
        {true, 2, true},
    };
    for (const Case& c : cases) {
        TIndexFile ix;
        make(ix, "r.ix", 5, c.allow);
        ASSERT_TRUE(add(ix, "A", 1));
        ASSERT_TRUE(add(ix, "B", 5));
        EXPECT_EQ(add(ix, "A", c.second_record), c.accepted);
        engine().close_index(ix, 3);
        std::vector<Entry> expected = {{"A", 1}, {"B", 5}};
        if (c.accepted) expected.insert(expected.begin() + 1, {"A", c.second_record});
        EXPECT_EQ(walk("r.ix", 5), expected);
        // A refused pair leaves engine_status at 0; only engine_ok tells the caller.
        EXPECT_EQ(engine().engine_status, 0);
    }
    EXPECT_TRUE(reports_.empty());  // a refusal is for the caller to report
}

TEST_F(EngineTest, LongKeyIsCutForIndexAndCaller) {
    TIndexFile ix;
    make(ix, "t.ix", 5, true);
    IndexKey key("ABCDEFGH");
    std::int32_t r = 9;
    engine().add_key(ix, r, key, 2);
    // The caller's key is cut to K = 5 characters in place, the same text that goes into the
    // index.
    EXPECT_EQ(key, "ABCDE");
    engine().close_index(ix, 3);
    EXPECT_EQ(walk("t.ix", 5), (std::vector<Entry>{{"ABCDE", 9}}));
}

TEST_F(EngineTest, PagesArePackedExceptForTheLongestKey) {
    struct Case {
        std::uint8_t k;
        std::size_t record_size;
        std::size_t item2;  // offset of item 2 in the stored page
    };
    // Items follow at a fixed stride of 9 + K after the 5-byte page head, so item 2 sits at 5 + 9
    // + K: 5 + 17 = 22 for K = 8, and the record size is 5 + 14 * (9 + K), 243 for K = 8.
    const Case cases[] = {{33, 593, 47}, {8, 243, 22}, {25, 481, 39}, {5, 201, 19}};
    for (const Case& c : cases) {
        TIndexFile ix;
        make(ix, "p.ix", c.k, true);
        ASSERT_TRUE(add(ix, "B", 0x0202));
        ASSERT_TRUE(add(ix, "A", 0x0101));
        engine().close_index(ix, 3);
        const Bytes b = read("p.ix");
        // Two records: the header slot and page 1, which holds both items.
        ASSERT_EQ(b.size(), 2 * c.record_size);
        const std::uint8_t* p = b.data() + c.record_size;
        EXPECT_EQ(p[0], 2);
        EXPECT_EQ(base::get_i32le(p + 5), 0x0101);
        // Item 1 at offset 5: record at 5, right child at 9, key length at 13 and the first key
        // character at 14.
        EXPECT_EQ(p[5 + 8], 1);
        EXPECT_EQ(p[5 + 9], 'A');
        EXPECT_EQ(base::get_i32le(p + c.item2), 0x0202) << int(c.k);
        EXPECT_EQ(p[c.item2 + 9], 'B') << int(c.k);
    }
}

// Keys in a scattered but fixed order, all distinct.
std::vector<int> scattered(int n) {
    std::vector<int> v;
    // 7919 shares no factor with 400, 97 or 2500, so i * 7919 mod n visits each of 0 to n - 1
    // exactly once: a fixed permutation with no repeats.
    for (int i = 0; i < n; ++i) v.push_back((i * 7919) % n);
    return v;
}
std::string wide_key(int i) {
    char b[12];
    // Five digits zero-padded, exactly filling a K = 5 key and sorting numerically.
    std::snprintf(b, sizeof b, "%05d", i);
    return b;
}

TEST_F(EngineTest, PagesOutOfTheCacheAreWrittenAndReadBack) {
    TIndexFile a, b;
    make(a, "a.ix", 5, false);
    make(b, "b.ix", 33, true);
    const auto order = scattered(400);
    // Index a alone: far more than 10 pages, so pages leave the cache.
    for (int i : order) ASSERT_TRUE(add(a, wide_key(i), i + 1));
    // File size in 201-byte records minus the header slot gives the pages written so far; more
    // than 10 means pages have been pushed out of the 10-slot cache.
    const std::size_t a_pages_on_disk = read("a.ix").size() / 201 - 1;
    EXPECT_GT(a_pages_on_disk, 10u);
    // Index b takes over every slot; a's changed pages must reach its file first.
    for (int i : order) ASSERT_TRUE(add(b, wide_key(i), i + 1));
    // After 400 inserts into b, none of the cache slots still holds a page of a.
    for (std::size_t s = 1; s <= cache_slots; ++s) EXPECT_NE(engine().slot(s).owner, &a);
    std::vector<Entry> expected;
    for (int i = 0; i < 400; ++i) expected.emplace_back(wide_key(i), i + 1);
    base::TFileHeader h = header("a.ix");
    EXPECT_EQ(h.root, 0);  // only the close stores the root
    // Read a's pages back through the cache: more keys land in evicted pages.
    for (int i : scattered(97)) ASSERT_TRUE(add(a, wide_key(1000 + i), 2000 + i));
    for (int i = 0; i < 97; ++i) expected.emplace_back(wide_key(1000 + i), 2000 + i);
    engine().close_index(a, 3);
    engine().close_index(b, 3);
    EXPECT_EQ(walk("a.ix", 5), expected);
    EXPECT_EQ(walk("b.ix", 33).size(), 400u);
    EXPECT_TRUE(reports_.empty());
}

TEST_F(EngineTest, ClosingOneIndexLeavesTheOthersSlots) {
    TIndexFile a, b;
    make(a, "a.ix", 8, true);
    make(b, "b.ix", 8, true);
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(add(a, wide_key(i), i + 1));
        ASSERT_TRUE(add(b, wide_key(i), i + 1));
    }
    // Snapshot of b's slots (slot number, page, changed flag) to show that closing a leaves them
    // exactly as they were.
    std::vector<std::tuple<std::size_t, std::int32_t, bool>> b_slots;
    bool a_cached = false;
    for (std::size_t s = 1; s <= cache_slots; ++s) {
        const auto v = engine().slot(s);
        if (v.owner == &b) b_slots.emplace_back(s, v.page, v.changed);
        a_cached = a_cached || v.owner == &a;
    }
    ASSERT_TRUE(a_cached);
    ASSERT_FALSE(b_slots.empty());
    // The least-recently-used order is taken before the close and must come out identical after
    // it.
    const auto lru = engine().page_lru();
    engine().close_index(a, 3);
    for (std::size_t s = 1; s <= cache_slots; ++s) EXPECT_NE(engine().slot(s).owner, &a);
    for (const auto& [s, p, changed] : b_slots) {
        const auto v = engine().slot(s);
        EXPECT_EQ(v.owner, &b);
        EXPECT_EQ(v.page, p);
        EXPECT_EQ(v.changed, changed);
    }
    EXPECT_EQ(engine().page_lru(), lru);
    engine().close_index(b, 3);
    EXPECT_EQ(walk("a.ix", 8).size(), 60u);
    EXPECT_EQ(walk("b.ix", 8).size(), 60u);
}

TEST_F(EngineTest, DataFileRecordsAndFreeChain) {
    // Records waiting to go out in a run are in the file for every read.
    for (const EngineOptions& options : {EngineOptions{}, EngineOptions{64, true}}) {
        SCOPED_TRACE(options.batch_writes);
        Engine e(sys(), hooks(), options);
        e.init_engine_memory(1);
        TDataFile f;
        e.make_file(f, IndexKey(path("d.dat")), 20, 1);
        ASSERT_EQ(e.engine_ok, 1);
        std::array<std::uint8_t, 20> rec{};
        std::vector<std::int32_t> numbers;
        for (std::uint8_t i = 1; i <= 3; ++i) {
            rec.fill(i);
            rec[0] = rec[1] = rec[2] = rec[3] = 0;
            // The 0xFF link makes record 2 look deleted, but with no free chain in the handle it
            // is still appended as number 2.
            if (i == 2) rec[0] = rec[1] = rec[2] = rec[3] = 0xFF;  // stored as a deleted record, link -1
            std::int32_t n = 0;
            e.add_rec(f, n, rec.data(), 2);
            numbers.push_back(n);
        }
        EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 2, 3}));
        // Record 2 is free: the next record takes its place and the chain moves on.
        f.first_free = 2;
        f.free_count = 1;
        rec.fill(9);
        rec[0] = rec[1] = rec[2] = rec[3] = 0;
        std::int32_t n = 0;
        e.add_rec(f, n, rec.data(), 2);
        EXPECT_EQ(n, 2);
        EXPECT_EQ(f.first_free, -1);
        EXPECT_EQ(f.free_count, 0);
        // With the chain empty the next record is appended as number 4.
        e.add_rec(f, n, rec.data(), 2);
        EXPECT_EQ(n, 4);
        e.close_file(f, 3);
        const Bytes b = read("d.dat");
        // Five 20-byte records: the header slot and data records 1 to 4.
        ASSERT_EQ(b.size(), 5u * 20u);
        // Written at close: no free record (-1), count 0, root 0 for a data file, record size 20.
        EXPECT_EQ(base::TFileHeader::decode(b.data()), (base::TFileHeader{-1, 0, 0, 20}));
        // Byte 4, the first after the link, shows the contents: record 2 now holds the 9s, record
        // 1 and record 3 their own bytes.
        EXPECT_EQ(b[1 * 20 + 4], 1);
        EXPECT_EQ(b[2 * 20 + 4], 9);
        EXPECT_EQ(b[3 * 20 + 4], 3);
        EXPECT_EQ(b[4 * 20 + 4], 9);
        EXPECT_TRUE(reports_.empty());
    }
}

TEST_F(EngineTest, ReadingPastTheEndAnswers100) {
    TDataFile f;
    engine().make_file(f, IndexKey(path("d.dat")), 100, 1);
    std::array<std::uint8_t, 100> buf{};
    // Record 5 lies beyond the file: status 100 and one report naming place 77 and code 100.
    engine().get_rec(f, 5, buf.data(), 77);
    EXPECT_EQ(engine().engine_status, 100);
    EXPECT_EQ(reports_, (std::vector<Report>{{77, 55, 1, 100}}));
    // The status is still set, but place 0 produces no report.
    engine().get_rec(f, 5, buf.data(), 0);  // place 0: no report
    EXPECT_EQ(engine().engine_status, 100);
    EXPECT_EQ(reports_.size(), 1u);
    engine().close_file(f, 0);
}

TEST_F(EngineTest, UncreatableFileIsTheCallersToReport) {
    TDataFile f;
    // A path in a folder that does not exist: make_file fails with engine_ok 0 yet leaves the
    // status at 0 and reports nothing.
    engine().make_file(f, IndexKey("C:\\NO\\SUCH\\FOLDER\\x.dat"), 100, 5);
    EXPECT_EQ(engine().engine_ok, 0);
    EXPECT_EQ(engine().engine_status, 0);
    EXPECT_TRUE(reports_.empty());
}

TEST_F(EngineTest, RecordSizesOutsideTheLimitsWriteNothing) {
    struct Case {
        std::uint16_t size;
        std::uint16_t status;
    };
    // 1530 is one above 1529 and gives status 1000; 13 gives 1001.
    for (const Case c : {Case{1530, 1000}, Case{13, 1001}}) {
        reports_.clear();
        TDataFile f;
        engine().make_file(f, IndexKey(path("bad.dat")), c.size, 6);
        EXPECT_EQ(engine().engine_status, c.status);
        EXPECT_EQ(engine().engine_ok, 0);
        EXPECT_EQ(reports_, (std::vector<Report>{{6, 55, 1, c.status}}));
        EXPECT_EQ(read("bad.dat").size(), 0u);
        std::array<std::uint8_t, 1530> rec{};
        std::int32_t n = 0;
        // Calls on the failed handle write nothing; close_file still reports, with its own place 8
        // as the last entry.
        engine().add_rec(f, n, rec.data(), 7);
        engine().close_file(f, 8);
        EXPECT_EQ(read("bad.dat").size(), 0u);
        EXPECT_EQ(reports_.back().place, 8);
    }
}

TEST_F(EngineTest, KeyLengthAbove33IsReported) {
    TIndexFile ix;
    // 34 is one above the 33-character limit: status 1002, a report at place 9, and later adds on
    // the handle fail.
    engine().make_index(ix, IndexKey(path("k.ix")), 34, 9, true);
    EXPECT_EQ(engine().engine_status, 1002);
    EXPECT_EQ(reports_, (std::vector<Report>{{9, 55, 1, 1002}}));
    EXPECT_FALSE(add(ix, "A", 1));
    EXPECT_EQ(read("k.ix").size(), 0u);
}

TEST_F(EngineTest, WithoutMemoryNothingIsTouched) {
    EngineHooks h = hooks();
    // The hook refuses every reservation, so init fails with 1005 at place 2710 and each later
    // call fails with 1005, reports its own place and creates no file.
    h.reserve_memory = [](std::size_t) { return false; };
    Engine starved(sys(), h);
    starved.init_engine_memory(2710);
    EXPECT_EQ(starved.engine_status, 1005);
    EXPECT_EQ(reports_, (std::vector<Report>{{2710, 55, 1, 1005}}));
    TDataFile f;
    starved.make_file(f, IndexKey(path("n.dat")), 100, 11);
    EXPECT_EQ(starved.engine_ok, 0);
    EXPECT_EQ(starved.engine_status, 1005);
    EXPECT_FALSE(exists("n.dat"));
    TIndexFile ix;
    starved.make_index(ix, IndexKey(path("n.ix")), 5, 12, true);
    EXPECT_FALSE(exists("n.ix"));
    EXPECT_EQ(reports_.back().place, 12);
}

TEST_F(EngineTest, CacheSizeAndWriteRunsLeaveTheFilesAlike) {
    // The same insertions under every setting: pages leave and come back
    // through caches of every size, records wait and go out in runs, and a
    // record read back while its run waits is the one just added. With a
    // spill, pages wait there on their way out: a few (so that changed pages
    // go on to their files, oldest first, and come back from there), one
    // page at most, none (smaller than a page), or all of them. With small
    // slots, the 5-character index's pages take those and the other's the
    // large ones, each kind leaving on its own.
    const EngineOptions settings[] = {{},
                                      {2, false},
                                      {13, false},
                                      {13, true},
                                      {64, true},
                                      {4096, true},
                                      {2, false, 4000},
                                      {13, true, 6000},
                                      {3, true, 700},
                                      {13, true, 100},
                                      {2, true, 1 << 22},
                                      {2, false, 0, 2},
                                      {3, true, 700, 5},
                                      {13, true, 6000, 40},
                                      {64, true, 0, 4096}};
    std::vector<Bytes> first;
    for (std::size_t c = 0; c < std::size(settings); ++c) {
        SCOPED_TRACE(c);
        Engine e(sys(), hooks(), settings[c]);
        e.init_engine_memory(1);
        // cache_pages() counts large and small slots together.
        ASSERT_EQ(e.cache_pages(), settings[c].cache_pages + settings[c].small_cache_pages);
        const std::string tag = std::to_string(c);
        TIndexFile unique, equal;
        TDataFile data;
        e.make_index(unique, IndexKey(path("u" + tag + ".ix")), 5, 1, false);
        e.make_index(equal, IndexKey(path("e" + tag + ".ix")), 33, 1, true);
        e.make_file(data, IndexKey(path("d" + tag + ".dat")), 40, 1);
        std::array<std::uint8_t, 40> rec{};
        std::array<std::uint8_t, 40> back{};
        int refused = 0;
        for (int i : scattered(2500)) {
            std::int32_t n = 0;
            rec.fill(static_cast<std::uint8_t>(i));
            base::put_i32le(rec.data(), 0);
            e.add_rec(data, n, rec.data(), 2);
            if (i % 97 == 0) {
                // Every 97th record is read straight back, which checks a record still waiting in
                // an unwritten run.
                e.get_rec(data, n, back.data(), 2);
                ASSERT_EQ(back, rec) << i;
            }
            // i runs 0 to 2499, so i % 1900 repeats 0 to 599 for i from 1900 on: 600 keys the
            // unique index refuses.
            IndexKey k1(wide_key(i % 1900));  // every key from 1900 on is met twice
            e.add_key(unique, n, k1, 2);
            refused += e.engine_ok == 0;
            // 20 X's plus five digits make 25 characters with only 40 distinct keys; the equal-key
            // index accepts each one, ordering repeats by record number.
            IndexKey k2(std::string(20, 'X') + wide_key(i % 40));
            e.add_key(equal, n, k2, 2);
            ASSERT_EQ(e.engine_ok, 1);
        }
        EXPECT_EQ(refused, 600);
        e.close_file(data, 3);
        e.close_index(unique, 3);
        e.close_index(equal, 3);
        EXPECT_TRUE(reports_.empty());
        const std::vector<Bytes> files = {read("u" + tag + ".ix"), read("e" + tag + ".ix"), read("d" + tag + ".dat")};
        // More than 100 pages in the 5-character index shows the cache was far exceeded under
        // every setting.
        EXPECT_GT(files[0].size() / 201, 100u);
        if (c == 0) {
            first = files;
        } else {
            // Every setting must give byte-identical files to the default run at index 0.
            for (std::size_t f = 0; f < files.size(); ++f) EXPECT_TRUE(files[f] == first[f]) << "file " << f;
        }
    }
}

TEST_F(EngineTest, LargeCacheFallsBackToTenSlots) {
    EngineHooks h = hooks();
    // The hook grants only what the default ten-slot cache needs, so each larger request is
    // refused and the engine must fall back without status or report.
    const std::size_t ten = Engine::memory_bytes(EngineOptions{});
    h.reserve_memory = [ten](std::size_t bytes) { return bytes <= ten; };
    for (const EngineOptions& options : {EngineOptions{5000, true}, EngineOptions{2000, false, 0, 3000}}) {
        Engine e(sys(), h, options);
        e.init_engine_memory(2710);
        EXPECT_EQ(e.engine_status, 0);
        EXPECT_TRUE(reports_.empty());
        EXPECT_EQ(e.cache_pages(), cache_slots);
        // A fresh cache lists its slots in order 1 to 10.
        EXPECT_EQ(e.page_lru(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    }
}

TEST_F(EngineTest, PagesOfShortKeysTakeTheSmallSlots) {
    // Three large slots (1-3) and three small ones (4-6): the 8-character
    // index's pages stand only in small slots, the 9-character index's only
    // in large ones, and each kind pushes out its own least recently used.
    Engine e(sys(), hooks(), EngineOptions{3, false, 0, 3});
    e.init_engine_memory(1);
    ASSERT_EQ(e.cache_pages(), 6u);
    TIndexFile short_keys, long_keys;
    e.make_index(short_keys, IndexKey(path("s.ix")), 8, 1, true);
    e.make_index(long_keys, IndexKey(path("l.ix")), 9, 1, true);
    for (int i : scattered(400)) {
        std::int32_t r = i + 1;
        IndexKey k(wide_key(i));
        e.add_key(short_keys, r, k, 2);
        IndexKey k2(wide_key(i));
        e.add_key(long_keys, r, k2, 2);
        for (std::size_t s = 1; s <= 6; ++s) {
            const CacheSlotView v = e.slot(s);
            if (v.owner != nullptr) {
                // Slots 4 to 6 may only hold the 8-character index, 1 to 3 only the 9-character
                // one: pages of 243 and 257 bytes (5 + 14 * 17 and 5 + 14 * 18).
                ASSERT_EQ(v.owner == &short_keys, s > 3) << "slot " << s << " key " << i;
            }
        }
    }
    const std::vector<std::uint32_t> lru = e.page_lru();
    ASSERT_EQ(lru.size(), 6u);
    // The LRU list keeps the large slots as its first three entries and the small slots as its
    // last three.
    EXPECT_TRUE(std::is_permutation(lru.begin(), lru.begin() + 3, std::vector<std::uint32_t>{1, 2, 3}.begin()));
    EXPECT_TRUE(std::is_permutation(lru.begin() + 3, lru.end(), std::vector<std::uint32_t>{4, 5, 6}.begin()));
    // A page of short keys coming in changes nothing among the large slots.
    std::int32_t r = 1000;
    // Eight Z's sort after every five-digit key, so this key goes to the last page of the short
    // index.
    IndexKey last("ZZZZZZZZ");
    e.add_key(short_keys, r, last, 2);
    const std::vector<std::uint32_t> after = e.page_lru();
    EXPECT_EQ(std::vector<std::uint32_t>(after.begin(), after.begin() + 3),
              std::vector<std::uint32_t>(lru.begin(), lru.begin() + 3));
    e.close_index(short_keys, 3);
    e.close_index(long_keys, 3);
    EXPECT_TRUE(reports_.empty());
    // Each file holds more than 40 pages, so both kinds of slot were cycled many times.
    EXPECT_GT(read("s.ix").size() / 243, 40u);
    EXPECT_GT(read("l.ix").size() / 257, 40u);
}

TEST(CompareKeys, OrdersAsTheIndexesDo) {
    struct Case {
        const char* k1;
        std::int32_t r1;
        const char* k2;
        std::int32_t r2;
        bool allow;
        int sign;
    };
    // Equal keys order by record number only when equal keys are allowed, otherwise they compare
    // as 0; a longer key with the same start is greater; 'a' (0x61) is above 'B' (0x42); 0xC4 is
    // above 'Z' as an unsigned byte; the empty key is below "A".
    const Case cases[] = {
        {"A", 5, "A", 3, true, 1},    {"A", 3, "A", 5, true, -1}, {"A", 3, "A", 5, false, 0},
        {"AB", 1, "A", 9, true, 1},   {"a", 1, "B", 1, true, 1},  // no case folding
        {"\xC4", 1, "Z", 1, true, 1},                             // unsigned bytes
        {"", 1, "A", 1, false, -1},
    };
    for (const Case& c : cases) {
        const int got = compare_keys(IndexKey(c.k1), c.r1, IndexKey(c.k2), c.r2, c.allow);
        // Reduces the result to -1, 0 or 1, since only its sign is defined.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.k1 << " " << c.k2;
    }
}

}  // namespace
}  // namespace data::testing
