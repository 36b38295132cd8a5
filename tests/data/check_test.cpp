// The data check finds every kind of damage and never reads outside a file.
#include "data/check.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "base/records/index_page.h"
#include "data/sample.h"
#include "tests/data/data_fixture.h"

namespace data::testing {
namespace {

// Each test damages one copy of a sampled participant folder and expects check_participant_files
// to name the damage; the helpers below find index pages by the same byte layout the check reads.
class Check : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        SampleOptions o;
        o.participants = 300;
        o.version = "3.52";
        o.seed = 11;
        std::string error;
        // A fixed seed makes the sample the same on every run, so a failing case can be replayed.
        ASSERT_TRUE(write_sample(sys(), folder, o, error)) << error;
        const CheckResult c = check_participant_files(sys(), folder);
        ASSERT_TRUE(c.clean()) << c.faults.front();
        // With a depth of at least two, the root of the first index is an inner page and differs
        // from its leftmost leaf, which the root and leaf damage cases rely on.
        ASSERT_GE(c.shapes[0].depth, 2);
        // Every case restores this copy first, so damage from one case never reaches the next.
        save_folder(root_ + "/pristine");
    }
    CheckResult check() { return check_participant_files(sys(), folder); }

public:
    // An index page holds a five-byte head (count byte, then left child) and fourteen items of key
    // length plus nine bytes, so for tlndat.ix1 it is 5 + 14 × (25 + 9) = 481 bytes; at() throws
    // std::out_of_range for any other name.
    static std::size_t page_size(const std::string& name) {
        static const std::map<std::string, std::size_t> k = {
            {"tlndat.ix1", 25}, {"tlndat.ix2", 5}, {"tlndat.ix3", 33}, {"tlndat.ix4", 8}};
        return base::TIndexPage::record_size(k.at(name));
    }
    // Inverts the page size: for tlndat.ix1, (481 − 5) / 14 − 9 = 25.
    static std::size_t key_length(const std::string& name) { return (page_size(name) - 5) / 14 - 9; }
    // The header takes page 0, and page numbers count whole pages from the start of the file, so
    // page p starts at p × page_size.
    std::int32_t root(const std::string& name) const { return base::TFileHeader::decode(read(name).data()).root; }
    // The leftmost leaf below the root.
    std::int32_t leaf(const std::string& name) const {
        const Bytes b = read(name);
        std::int32_t p = root(name);
        for (;;) {
            // Follows left_child down from the root; a page whose left child is 0 is a leaf.
            const auto pg = base::TIndexPage::decode(b.data() + p * page_size(name), key_length(name));
            if (pg.left_child == 0) return p;
            p = pg.left_child;
        }
    }
    // Returns a pointer into the caller's buffer, so damage made through it lands in the bytes the
    // test writes back.
    std::uint8_t* page_at(Bytes& b, const std::string& name, std::int32_t p) {
        return b.data() + static_cast<std::size_t>(p) * page_size(name);
    }
};

// Matches a substring of any fault text, so each case names only a distinctive fragment of the
// German message.
bool mentions(const CheckResult& c, const std::string& text) {
    for (const auto& f : c.faults)
        if (f.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(Check, FindsEachKindOfDamage) {
    struct Case {
        const char* what;
        const char* file;
        std::function<void(Check&, Bytes&, const std::string&)> damage;
        const char* expected;
    };
    // Offsets the cases use: in a file header the root is the i32 at byte 8 and the record size
    // the u16 at byte 12; in an index page byte 0 is the item count and bytes 1 to 4 the left
    // child, with items from byte 5; in tlndat.dat the i32 at byte 0 heads the free chain and the
    // one at byte 4 counts free records.
    const Case cases[] = {
        {"header record size", "tlndat.ix2", [](Check&, Bytes& b, auto&) { base::put_u16le(b.data() + 12, 200); },
         "nennt die Satzlänge 200"},
        {"root outside", "tlndat.ix1", [](Check&, Bytes& b, auto&) { base::put_i32le(b.data() + 8, 9999); },
         "Wurzel 9999 liegt außerhalb"},
        {"item count", "tlndat.ix3", [](Check& t, Bytes& b, auto& n) { t.page_at(b, n, t.root(n))[0] = 200; },
         "nennt 200 Einträge"},
        {"underfull page", "tlndat.ix4", [](Check& t, Bytes& b, auto& n) { t.page_at(b, n, t.leaf(n))[0] = 3; },
         "hat 3 Einträge"},
        {"keys out of order", "tlndat.ix1",
         [](Check& t, Bytes& b, auto& n) {
             // Swapping the first two items of the leftmost leaf, 34 bytes each for index 1, puts
             // the larger key first while the count and children stay intact.
             std::uint8_t* p = t.page_at(b, n, t.leaf(n));
             const std::size_t item = 25 + 9;
             std::swap_ranges(p + 5, p + 5 + item, p + 5 + item);
         },
         "steht nicht hinter"},
        {"page used twice", "tlndat.ix2",
         [](Check& t, Bytes& b, auto& n) { base::put_i32le(t.page_at(b, n, t.root(n)) + 1, t.root(n)); },
         "mehrfach verwiesen"},
        {"child outside", "tlndat.ix1",
         [](Check& t, Bytes& b, auto& n) { base::put_i32le(t.page_at(b, n, t.root(n)) + 1, -5); },
         "außerhalb der Datei"},
        {"key too long", "tlndat.ix3", [](Check& t, Bytes& b, auto& n) { t.page_at(b, n, t.leaf(n))[5 + 8] = 255; },
         "Schlüssellänge über 33"},
        {"file cut", "tlndat.ix4", [](Check&, Bytes& b, auto&) { b.resize(b.size() - 100); }, "kein Vielfaches"},
        {"free count", "tlndat.dat", [](Check&, Bytes& b, auto&) { base::put_i32le(b.data() + 4, 99); },
         "nennt 99 freie Sätze"},
        {"free chain loop", "tlndat.dat",
         [](Check&, Bytes& b, auto&) {
             // Pointing the first free record's link at itself closes the chain into a loop of
             // one; records sit at multiples of 1529 bytes, with the header in slot 0.
             const std::int32_t first = base::get_i32le(b.data());
             base::put_i32le(b.data() + static_cast<std::size_t>(first) * 1529, first);
         },
         "kehrt zu Satz"},
        {"live record dropped", "tlndat.dat",
         [](Check&, Bytes& b, auto&) {
             // Starts at record 1, past the header, and takes the first record whose free link is
             // 0, the first live one; marking it -1 leaves index entries pointing at a record that
             // is no longer live.
             for (std::size_t at = 1529;; at += 1529)
                 if (base::get_i32le(b.data() + at) == 0) {
                     base::put_i32le(b.data() + at, -1);
                     break;
                 }
         },
         "nicht besteht oder gelöscht"},
        {"key changed in the record", "tlndat.dat",
         [](Check&, Bytes& b, auto&) {
             // Rewrites the text at offset 10, the field index 1 is keyed on, to length 3 and
             // "Zzz", so index 1 still files the record under its old name.
             for (std::size_t at = 1529;; at += 1529)
                 if (base::get_i32le(b.data() + at) == 0) {
                     b[at + 10] = 3;
                     std::memcpy(b.data() + at + 11, "Zzz", 3);
                     break;
                 }
         },
         "statt unter \"Zzz\""},
        {"file missing", "tlndat.ix2", nullptr, "tlndat.ix2 lässt sich nicht öffnen"},
    };
    // Damage is done on an in-memory copy and written back whole; a case without a damage function
    // deletes the file instead.
    for (const Case& c : cases) {
        restore_folder(root_ + "/pristine");
        if (c.damage) {
            Bytes b = read(c.file);
            c.damage(*this, b, c.file);
            write(c.file, b);
        } else {
            std::remove(host(c.file).c_str());
        }
        const CheckResult r = check();
        // On failure the output names the case and the first fault found, or "no fault" when the
        // check passed.
        EXPECT_TRUE(mentions(r, c.expected)) << c.what << ": " << (r.faults.empty() ? "no fault" : r.faults.front());
    }
}

// Random bytes over a whole root or leaf page must always make the check report a fault, however
// the count, children or key lengths come out.
TEST_F(Check, GarbagePagesAreFaultsNotCrashes) {
    std::uint64_t x = 1;
    for (const std::string name : {"tlndat.ix1", "tlndat.ix2", "tlndat.ix3", "tlndat.ix4"}) {
        for (int seed = 0; seed < 8; ++seed) {
            restore_folder(root_ + "/pristine");
            Bytes b = read(name);
            // Odd seeds hit the root and even seeds the leftmost leaf, four of each per index
            // file.
            const std::int32_t p = seed % 2 ? root(name) : leaf(name);
            std::uint8_t* page = page_at(b, name, p);
            for (std::size_t i = 0; i < page_size(name); ++i) {
                // A 64-bit linear congruential step whose top byte fills the page; x carries over
                // between pages, so each damaged page gets a fresh run of bytes.
                x = x * 6364136223846793005ULL + 1442695040888963407ULL;
                page[i] = static_cast<std::uint8_t>(x >> 56);
            }
            write(name, b);
            EXPECT_FALSE(check().clean()) << name << " page " << p;
        }
    }
}

TEST_F(Check, MissingRecordUnderAKeyIsFound) {
    // Drop the last item of a leaf of index 4: that record is filed nowhere else.
    Bytes b = read("tlndat.ix4");
    std::uint8_t* p = page_at(b, "tlndat.ix4", leaf("tlndat.ix4"));
    // Items of index 4 are 8 + 9 = 17 bytes; the last one starts at 5 + (count − 1) × 17, and its
    // first four bytes give the record number the check should find missing.
    const std::int32_t lost = base::get_i32le(p + 5 + (p[0] - 1) * 17);
    // Lowering the count alone drops the item; its bytes stay but lie past the counted items.
    --p[0];
    write("tlndat.ix4", b);
    const CheckResult r = check();
    EXPECT_TRUE(mentions(r, "Satz " + std::to_string(lost) + " mit dem Schlüssel")) << r.faults.front();
}

}  // namespace
}  // namespace data::testing
