// Byte images of the data file layouts: every field at its offset, both ways.
#include <gtest/gtest.h>

#include <vector>

#include "base/records/file_header.h"
#include "base/records/index_page.h"
#include "base/records/master_record.h"
#include "base/records/participant_record.h"
#include "base/version.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The 14-byte header holds four little-endian fields: first_free at 0, free_count at 4, root at 8
// and a 16-bit record_size at 12, so 0xE1, 0x01 reads as 0x01E1 = 481.
TEST(FileHeader, ReadsAndWritesItsImage) {
    // No deleted records (-1), root page 3, records of 481 bytes.
    const Bytes image = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 3, 0, 0, 0, 0xE1, 0x01};
    const auto h = base::TFileHeader::decode(image.data());
    EXPECT_EQ(h.first_free, -1);
    EXPECT_EQ(h.free_count, 0);
    EXPECT_EQ(h.root, 3);
    EXPECT_EQ(h.record_size, 481);
    // Filled with 0xAA so that any byte encode leaves unwritten shows up as a mismatch with the
    // image.
    Bytes out(14, 0xAA);
    h.encode(out.data());
    EXPECT_EQ(out, image);

    // 0xF9, 0x05 reads as 0x05F9 = 1529, the record size of the current participant layout checked
    // below.
    const Bytes chain = {0x07, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0xF9, 0x05};
    const auto c = base::TFileHeader::decode(chain.data());
    EXPECT_EQ(c.first_free, 7);
    EXPECT_EQ(c.free_count, 2);
    EXPECT_EQ(c.record_size, 1529);
}

// Field offsets the two participant layouts share, and where each keeps its tail.
template <typename Layout>
void check_shared_fields() {
    Bytes image(Layout::size, 0);
    // Text fields are length-prefixed: one length byte at the offset, the characters right after
    // it.
    auto put_text = [&](std::size_t off, const std::string& s) {
        image[off] = static_cast<std::uint8_t>(s.size());
        std::copy(s.begin(), s.end(), image.begin() + static_cast<std::ptrdiff_t>(off) + 1);
    };
    put_text(4, "12345");
    put_text(10, "M\xDCLLER");
    put_text(36, "J\xD6RG");
    put_text(88, "K\xD6L");
    put_text(92, "00042");
    // The code count byte sits at 614 and codes start at 615 in 5-byte slots (a length byte and
    // four characters), hence the second code at 620.
    image[614] = 2;
    put_text(615, "A1");
    put_text(620, "B22");
    put_text(Layout::off_tail_text, "01.02.2003");
    Layout r;
    std::copy(image.begin(), image.end(), r.data());
    // The first four bytes are zero, so the free link reads 0; a live record keeps its text fields
    // behind it, index 2 starting at offset 4.
    EXPECT_EQ(r.free_link(), 0);
    EXPECT_EQ(r.ix2_field(), "12345");
    EXPECT_EQ(r.ix1_field(), "M\xDCLLER");
    EXPECT_EQ(r.ix3_field(), "J\xD6RG");
    EXPECT_EQ(r.ix4_prefix(), "K\xD6L");
    EXPECT_EQ(r.ix4_suffix(), "00042");
    EXPECT_EQ(r.code_count(), 2);
    EXPECT_EQ(r.code(1), "A1");
    EXPECT_EQ(r.code(2), "B22");
    EXPECT_EQ(r.code(Layout::code_entries + 1), "");  // past the array: empty, nothing read
    EXPECT_EQ(r.template text<10>(Layout::off_tail_text), "01.02.2003");

    // Writing through the accessors gives the same image.
    Layout w;
    w.set_ix2_field(base::ShortString<5>("12345"));
    w.set_ix1_field(base::ShortString<25>("M\xDCLLER"));
    w.set_ix3_field(base::ShortString<20>("J\xD6RG"));
    w.set_ix4_prefix(base::ShortString<3>("K\xD6L"));
    w.set_ix4_suffix(base::ShortString<5>("00042"));
    w.set_code_count(2);
    w.set_code(1, base::ShortString<4>("A1"));
    w.set_code(2, base::ShortString<4>("B22"));
    w.set_code(Layout::code_entries + 1, base::ShortString<4>("ZZZZ"));  // ignored
    w.set_text(Layout::off_tail_text, base::ShortString<10>("01.02.2003"));
    // Comparing the whole image also proves that the out-of-range set_code above wrote nothing and
    // every untouched byte stayed zero.
    EXPECT_EQ(Bytes(w.data(), w.data() + Layout::size), image);
}

TEST(ParticipantRecord, CurrentLayoutFields) {
    check_shared_fields<base::TParticipantRecord>();
    EXPECT_EQ(base::TParticipantRecord::size, 1529u);
    // code_offset(n) is 615 + (n - 1) * 5, so entry 120 is at 615 + 595 = 1210 and the tail value
    // follows 5 bytes later at 1215.
    EXPECT_EQ(base::TParticipantRecord::code_offset(120), 1210u);
    EXPECT_EQ(base::TParticipantRecord::off_tail_value1, 1215u);
    EXPECT_EQ(base::TParticipantRecord::off_rest, 1229u);
}

TEST(ParticipantRecord, OldLayoutFields) {
    check_shared_fields<base::TParticipantRecord351>();
    EXPECT_EQ(base::TParticipantRecord351::size, 1283u);
    // Same rule in the old layout: entry 70 is at 615 + 69 * 5 = 960.
    EXPECT_EQ(base::TParticipantRecord351::code_offset(70), 960u);
    EXPECT_EQ(base::TParticipantRecord351::off_tail_value1, 965u);
    EXPECT_EQ(base::TParticipantRecord351::off_tail_value2, 970u);
    EXPECT_EQ(base::TParticipantRecord351::off_rest, 983u);
}

TEST(ParticipantRecord, DeletedRecordShowsItsLink) {
    base::TParticipantRecord351 r;
    r.data()[0] = 0xFF;
    r.data()[1] = 0xFF;
    r.data()[2] = 0xFF;
    r.data()[3] = 0xFF;
    // Four 0xFF bytes read as the little-endian int32 -1; writing 9 puts its low byte first, at
    // offset 0.
    EXPECT_EQ(r.free_link(), -1);
    r.set_free_link(9);
    EXPECT_EQ(r.data()[0], 9);
}

// A page is a count byte, the left child as an int32 at 1, then 14 items of 9 + K bytes (record,
// right child, key length, K characters): 5 + 14 * 14 = 201 for K = 5, with item 2 at 5 + 14 = 19.
TEST(IndexPage, ReadsAndWritesThePackedImage) {
    // Index 2 page: K = 5, items of 14 bytes, 201 bytes in all.
    Bytes image(base::TIndexPage::record_size(5), 0);
    ASSERT_EQ(image.size(), 201u);
    image[0] = 2;
    image[1] = 4;  // left child 4
    // item 1 at 5: record 7, right child 8, key "AB"
    image[5] = 7;
    image[9] = 8;
    image[13] = 2;
    image[14] = 'A';
    image[15] = 'B';
    // item 2 at 19: record 0x010203, right child 9, key "ABCDE"
    image[19] = 3;
    image[20] = 2;
    image[21] = 1;
    image[23] = 9;
    image[27] = 5;
    for (int i = 0; i < 5; ++i) image[28 + i] = static_cast<std::uint8_t>('A' + i);
    const auto page = base::TIndexPage::decode(image.data(), 5);
    EXPECT_EQ(page.count, 2);
    EXPECT_EQ(page.left_child, 4);
    EXPECT_EQ(page.items[0], (base::TIndexItem{7, 8, base::ShortString<33>("AB")}));
    EXPECT_EQ(page.items[1], (base::TIndexItem{0x010203, 9, base::ShortString<33>("ABCDE")}));
    Bytes out(image.size(), 0xAA);
    page.encode(out.data(), 5);
    EXPECT_EQ(out, image);
}

TEST(IndexPage, DamagedKeyLengthStaysInsideItsItem) {
    Bytes image(base::TIndexPage::record_size(8), 0);
    // item_offset(14, 8) is the last item of a K = 8 page; adding 8 skips its record and right
    // child to land on the key length byte.
    const std::size_t last_key = base::TIndexPage::item_offset(14, 8) + 8;
    image[last_key] = 200;  // far beyond the 8 characters the field holds
    const auto page = base::TIndexPage::decode(image.data(), 8);
    // Decoding caps the key at K characters so it never reads past the item, while raw_key_length
    // still reports the stored byte; the last check shows the key field ends exactly at the page
    // end.
    EXPECT_EQ(page.items[13].key.size(), 8u);
    EXPECT_EQ(base::TIndexPage::raw_key_length(image.data(), 14, 8), 200);
    EXPECT_EQ(last_key + 1 + 8, image.size());
}

TEST(DataVersion, ComparesAsShortStrings) {
    struct Case {
        const char* stored;
        int against_352;  // sign of the comparison with "3.52"
        int against_351;
    };
    // Versions compare as short strings: "3.5" is a prefix of "3.52" and so smaller, "3.51a" is
    // longer than "3.51" and so larger, and "" is below both.
    const Case cases[] = {
        {"3.52", 0, 1}, {"3.5", -1, -1}, {"3.51", -1, 0}, {"3.51a", -1, 1}, {"", -1, -1}, {"3.6", 1, 1},
    };
    for (const Case& c : cases) {
        base::TMasterRecord m;
        // The data version is a length byte at 102 followed by its characters from 103.
        m.data()[102] = static_cast<std::uint8_t>(std::strlen(c.stored));
        std::memcpy(m.data() + 103, c.stored, std::strlen(c.stored));
        const auto v = m.data_version();
        // Reduces the ordering to -1, 0 or 1 for comparison with the table.
        auto sign = [](std::strong_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; };
        EXPECT_EQ(sign(base::compare_versions(v.view(), base::current_data_version)), c.against_352) << c.stored;
        EXPECT_EQ(sign(base::compare_versions(v.view(), base::oldest_convertible_version)), c.against_351) << c.stored;
    }
}

}  // namespace
