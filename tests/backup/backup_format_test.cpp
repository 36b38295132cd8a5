// Packing and unpacking of blocks, names and the two small records, all in memory.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "backup/backup_reader.h"
#include "backup/backup_set.h"
#include "base/records/backup_catalogue.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Block = backup::TSetBlock;

struct Packed {
    std::vector<Block> blocks;
    std::uint32_t records = 0;
};

// Runs a BlockPacker over the records and collects every block it emits. The test fails unless
// each add and the finish return ok and the packer's block count equals the number of blocks the
// sink received.
Packed pack(std::size_t record_size, bool header_flag, const std::vector<Bytes>& records) {
    Packed p;
    backup::BlockPacker packer(record_size, header_flag, [&](const std::uint8_t* b) {
        Block copy;
        // The packer hands over a raw pointer, so the whole block is copied into the test's own
        // TSetBlock.
        std::copy_n(b, copy.size(), copy.begin());
        p.blocks.push_back(copy);
        return platform::code::ok;
    });
    for (const auto& r : records) {
        EXPECT_EQ(r.size(), record_size);
        EXPECT_EQ(packer.add(r.data()), platform::code::ok);
    }
    EXPECT_EQ(packer.finish(), platform::code::ok);
    EXPECT_EQ(packer.blocks(), p.blocks.size());
    p.records = packer.records();
    return p;
}

// Rebuilds the records of a block as the restore does: stored bytes, then zeros.
std::vector<Bytes> unpack(const Block& b, std::size_t record_size) {
    std::vector<Bytes> out;
    // The callback gets only the stored prefix and its length, so the record is rebuilt by padding
    // it with zeros up to record_size.
    const auto check = backup::unpack_block(b, record_size, [&](const std::uint8_t* stored, std::uint16_t length) {
        Bytes r(record_size, 0);
        std::copy_n(stored, length, r.begin());
        out.push_back(r);
        return true;
    });
    // Every block unpacked through this helper is expected to be sound.
    EXPECT_EQ(check.fault, backup::BlockFault::none);
    return out;
}

// Builds a record of `size` bytes that is all zero except for the given leading bytes.
Bytes record(std::size_t size, std::initializer_list<std::uint8_t> head) {
    Bytes r(size, 0);
    std::copy(head.begin(), head.end(), r.begin());
    return r;
}

// Traced layout: the count 2 as big-endian 00 02. The first record's last non-zero byte is at
// index 1, but the length is raised to the minimum of 3, giving 00 03 41 42 00. The second record
// ends at index 6, giving 00 07 and seven bytes. That makes 2 + 5 + 9 = 16 bytes.
TEST(BackupBlock, ExampleOfTwoRecordsPacksByteForByte) {
    const std::vector<Bytes> recs = {record(10, {0x41, 0x42}), record(10, {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47})};
    const Packed p = pack(10, false, recs);
    ASSERT_EQ(p.blocks.size(), 1u);
    const Bytes expected = {0x00, 0x02, 0x00, 0x03, 0x41, 0x42, 0x00, 0x00, 0x07, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47};
    EXPECT_EQ(Bytes(p.blocks[0].begin(), p.blocks[0].begin() + expected.size()), expected);
    // The filler is zeros.
    EXPECT_TRUE(std::all_of(p.blocks[0].begin() + expected.size(), p.blocks[0].end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(unpack(p.blocks[0], 10), recs);
}

// The stored length is the index of the last non-zero byte plus one, never below 3. A header
// record always stores 14 bytes, whatever its content.
TEST(BackupBlock, StoredLengthFollowsTheLastNonZeroByte) {
    struct Case {
        const char* what;
        Bytes rec;
        bool header;
        std::uint16_t length;
    };
    const std::vector<Case> cases = {
        {"all zero", record(10, {}), false, 3},
        {"last non-zero byte 1", record(10, {9}), false, 3},
        {"last non-zero byte 2", record(10, {0, 9}), false, 3},
        {"last non-zero byte 4", record(10, {0, 0, 0, 9}), false, 4},
        {"zero inside, non-zero at 6", record(10, {1, 0, 0, 0, 0, 2}), false, 6},
        {"full", Bytes(10, 0xFF), false, 10},
        {"header record", Bytes(40, 0xFF), true, 14},
        {"header record of zeros", Bytes(40, 0), true, 14},
    };
    for (const auto& c : cases)
        EXPECT_EQ(backup::stored_length(c.rec.data(), c.rec.size(), c.header), c.length) << c.what;
}

// A 20-byte zero record is stored under length 3 as three zero bytes, behind count 00 01.
TEST(BackupBlock, AllZeroRecordIsStoredAsThreeZeros) {
    const Packed p = pack(20, false, {Bytes(20, 0)});
    ASSERT_EQ(p.blocks.size(), 1u);
    EXPECT_EQ(Bytes(p.blocks[0].begin(), p.blocks[0].begin() + 7), (Bytes{0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00}));
    EXPECT_EQ(unpack(p.blocks[0], 20), std::vector<Bytes>{Bytes(20, 0)});
}

// The last non-zero byte is at index 1, which gives 2. That is raised to 3, so one trailing zero
// is stored.
TEST(BackupBlock, RecordEndingAtItsSecondByteKeepsThree) {
    const Packed p = pack(20, false, {record(20, {0x00, 0x05})});
    EXPECT_EQ(Bytes(p.blocks[0].begin(), p.blocks[0].begin() + 7), (Bytes{0x00, 0x01, 0x00, 0x03, 0x00, 0x05, 0x00}));
}

// Only the first record is cut to 14 bytes (00 0E), even though bytes 15 to 30 are non-zero.
// Restoring it puts zeros back from offset 14 on.
TEST(BackupBlock, HeaderRecordKeepsFourteenBytesAndUnpacksWithZerosBehind) {
    Bytes head(30);
    for (std::size_t i = 0; i < head.size(); ++i) head[i] = static_cast<std::uint8_t>(i + 1);
    const Bytes second(30, 0x77);
    const Packed p = pack(30, true, {head, second});
    ASSERT_EQ(p.blocks.size(), 1u);
    const Block& b = p.blocks[0];
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0x00, 0x02, 0x00, 0x0E}));
    EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 18), Bytes(head.begin(), head.begin() + 14));
    // Only record 0 is a header record: the next keeps all its bytes.
    EXPECT_EQ(Bytes(b.begin() + 18, b.begin() + 20), (Bytes{0x00, 30}));

    Bytes restored_head = head;
    std::fill(restored_head.begin() + 14, restored_head.end(), 0);
    EXPECT_EQ(unpack(b, 30), (std::vector<Bytes>{restored_head, second}));
}

// An empty file produces no block at all from finish, even with the header flag set.
TEST(BackupBlock, FileWithoutRecordsOwnsNoBlock) {
    const Packed p = pack(100, true, {});
    EXPECT_TRUE(p.blocks.empty());
}

// 258 is 0x0102, so the count bytes are 01 02. Each zero record takes 2 + 3 bytes, so 2 + 258 * 5
// = 1292 bytes, which fits one block.
TEST(BackupBlock, CountIsBigEndianBeyond255) {
    const Packed p = pack(10, false, std::vector<Bytes>(258, Bytes(10, 0)));
    ASSERT_EQ(p.blocks.size(), 1u);
    EXPECT_EQ(p.blocks[0][0], 0x01);
    EXPECT_EQ(p.blocks[0][1], 0x02);
    EXPECT_EQ(unpack(p.blocks[0], 10).size(), 258u);
}

TEST(BackupBlock, BlockTestUsesTheFullRecordSize) {
    // Records of size 100 fill the block up to `used`; then a record whose
    // stored length is only 3 comes. It goes into the same block while
    // used + 2 + 100 is at most 16383, even though 5 bytes would fit later too.
    struct Case {
        // Bytes of the first block in use, counting the 2-byte count, just before the probe record
        // is added.
        std::size_t used_before_probe;
        std::size_t blocks;
        std::uint16_t first_count;
    };
    // 159 * 102 = 16218. For 16281 the filler gets 61 bytes and 16281 + 102 = 16383, so the probe
    // stays and the count is 161. For 16282, 16282 + 102 = 16384 exceeds 16383, so a second block
    // starts and the count is 160.
    for (const Case c : {Case{16281, 1, 161}, Case{16282, 2, 160}}) {
        std::vector<Bytes> recs(159, Bytes(100, 0xAA));  // 159 * 102 bytes
        // `rest` is the space the filler record takes, its 2-byte length field included.
        const std::size_t rest = c.used_before_probe - 2 - 159 * 102;
        Bytes filler(100, 0);
        // With rest - 2 non-zero bytes the filler's stored length is rest - 2, so together with
        // its length field it takes exactly `rest` bytes. This needs rest - 2 to be at least 3.
        std::fill(filler.begin(), filler.begin() + (rest - 2), 0xBB);
        recs.push_back(filler);
        recs.push_back(record(100, {1}));
        const Packed p = pack(100, false, recs);
        ASSERT_EQ(p.blocks.size(), c.blocks) << c.used_before_probe + 2 + 100;
        // With no callback this reads only the block's record count.
        EXPECT_EQ(backup::unpack_block(p.blocks[0], 100, nullptr).count, c.first_count);
        std::vector<Bytes> back;
        for (const auto& b : p.blocks)
            for (auto& r : unpack(b, 100)) back.push_back(r);
        EXPECT_EQ(back, recs);
    }
}

// A single record of the largest size fills a block, so two records need two blocks.
TEST(BackupBlock, LargestRecordSizeFitsAnEmptyBlock) {
    const Packed p = pack(backup::max_record_size, false, {Bytes(backup::max_record_size, 1), Bytes(backup::max_record_size, 2)});
    ASSERT_EQ(p.blocks.size(), 2u);
    EXPECT_EQ(unpack(p.blocks[1], backup::max_record_size), std::vector<Bytes>{Bytes(backup::max_record_size, 2)});
}

// Worked cases with a 16384-byte block. 0x0258 = 600 exceeds 481 after one record is delivered. A
// count of 8192 needs 2 + 8192 * 2 bytes of length fields, which is too many, so it is refused
// before any delivery. 8191 zero-length records fill exactly 16384 bytes. With a first length of
// 3, only 8188 more 2-byte fields fit after byte 7. Lengths 0x3FF0 and 0x3FFA leave the second
// record's data ending past byte 16384.
TEST(BackupBlock, DamagedBlocksAreNamedAndNeverReadPastTheEnd) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::size_t, Bytes>> writes;  // offset, bytes
        std::size_t record_size;
        backup::BlockFault fault;
        std::uint16_t delivered;
    };
    const std::vector<Case> cases = {
        {"length above record size", {{0, {0, 2, 0, 3, 1, 2, 3, 0x02, 0x58}}}, 481, backup::BlockFault::length_too_large, 1},
        {"count too large", {{0, {0x20, 0x00}}}, 10, backup::BlockFault::count_too_large, 0},
        {"count 8191 just fits its length fields", {{0, {0x1F, 0xFF}}}, 10, backup::BlockFault::none, 8191},
        {"length fields run past the block", {{0, {0x1F, 0xFF, 0x00, 0x03}}}, 10, backup::BlockFault::length_past_block, 8189},
        {"record runs past the block", {{0, {0x00, 0x02, 0x3F, 0xF0}}, {16372, {0x00, 0x0B}}}, 16379,
         backup::BlockFault::record_past_block, 1},
        {"length field in the last two bytes, record past end", {{0, {0x00, 0x02, 0x3F, 0xFA}}, {16382, {0x00, 0x01}}}, 16379,
         backup::BlockFault::record_past_block, 1},
    };
    for (const auto& c : cases) {
        // The block starts zeroed, so bytes that are not written read as zero lengths.
        Block b{};
        for (const auto& [off, bytes] : c.writes) std::copy(bytes.begin(), bytes.end(), b.begin() + off);
        std::uint16_t delivered = 0;
        const auto check = backup::unpack_block(b, c.record_size, [&](const std::uint8_t*, std::uint16_t) {
            ++delivered;
            return true;
        });
        EXPECT_EQ(check.fault, c.fault) << c.what;
        EXPECT_EQ(delivered, c.delivered) << c.what;
    }
}

// Set numbers are zero-padded to five digits behind "SEM". The data file takes ".001" and the
// catalogue ".W01". Numbers outside 0 to 99999 give empty names.
TEST(BackupNames, SetNamesHaveFiveDigits) {
    struct Case {
        std::int32_t number;
        const char* name;
        const char* data;
        const char* catalogue;
    };
    for (const Case c : {Case{0, "SEM00000", "SEM00000.001", "SEM00000.W01"}, Case{12, "SEM00012", "SEM00012.001", "SEM00012.W01"},
                         Case{99999, "SEM99999", "SEM99999.001", "SEM99999.W01"}, Case{-1, "", "", ""},
                         Case{100000, "", "", ""}}) {
        EXPECT_EQ(backup::set_name(c.number), c.name) << c.number;
        EXPECT_EQ(backup::data_file_name(c.number), c.data) << c.number;
        EXPECT_EQ(backup::catalogue_file_name(c.number), c.catalogue) << c.number;
    }
}

// The extension of the given file is swapped, keeping the case of the rest: "sem00012.w01" gives
// "sem00012.001". A name with no extension is used as the data path, and the catalogue appends
// ".W01". The dot in the folder "a.b" is not treated as an extension.
TEST(BackupNames, SetPathsFromEitherFile) {
    struct Case {
        const char* given;
        const char* data;
        const char* catalogue;
    };
    for (const Case c : {Case{"C:\\WSICH-KORVELTD\\SEM00012.001", "C:\\WSICH-KORVELTD\\SEM00012.001", "C:\\WSICH-KORVELTD\\SEM00012.W01"},
                         Case{"C:\\WSICH-KORVELTD\\sem00012.w01", "C:\\WSICH-KORVELTD\\sem00012.001", "C:\\WSICH-KORVELTD\\sem00012.w01"},
                         Case{"Z:\\a.b\\SEM00003", "Z:\\a.b\\SEM00003", "Z:\\a.b\\SEM00003.W01"}}) {
        const auto p = backup::set_paths(std::string(c.given));
        EXPECT_EQ(p.data, c.data) << c.given;
        EXPECT_EQ(p.catalogue, c.catalogue) << c.given;
    }
    EXPECT_EQ(backup::set_paths("C:\\WSICH-KORVELTD\\", 7).catalogue, "C:\\WSICH-KORVELTD\\SEM00007.W01");
}

// advance shifts the five older values left, puts 0 in the last slot and sets the first to the old
// value plus one. 9998 wraps to 1, while 9999 goes on to 10000.
TEST(BackupCounter, AdvancesAndWrapsAfter9998) {
    struct Case {
        std::int32_t before;
        std::int32_t after;
    };
    for (const Case c : {Case{0, 1}, Case{11, 12}, Case{9997, 9998}, Case{9998, 1}, Case{9999, 10000}}) {
        base::TBackupCounter counter;
        counter.values = {c.before, 10, 20, 30, 40, 50};
        counter.advance();
        EXPECT_EQ(counter.values, (std::array<std::int32_t, 6>{c.after, 20, 30, 40, 50, 0})) << c.before;
    }
    base::TBackupCounter counter;
    counter.values[0] = 9998;
    // Here next_set is values[0] plus one: 9998 gives 9999, and after the wrap to 1 it gives 2.
    EXPECT_EQ(counter.next_set(), 9999);
    counter.advance();
    EXPECT_EQ(counter.next_set(), 2);
}

// Six int32 values take 24 bytes, each little-endian: 0x01020304 becomes 04 03 02 01, and -1
// becomes FF FF FF FF.
TEST(BackupCounter, SixLittleEndianNumbers) {
    base::TBackupCounter counter;
    counter.values = {0x01020304, -1, 0, 7, 0x7FFFFFFF, -2};
    std::array<std::uint8_t, 24> raw{};
    counter.encode(raw.data());
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 8), (Bytes{0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(base::TBackupCounter::decode(raw.data()), counter);
}

TEST(BackupCatalogue, LayoutAtTheDocumentedOffsets) {
    std::array<std::uint8_t, base::TBackupCatalogue::size> raw;
    // Filling with 0xEE first shows that encode writes every byte, padding included.
    raw.fill(0xEE);
    base::TBackupCatalogue cat;
    cat.count = 2;
    cat.records_per_percent = 0x0102;
    cat.entries[0].path = "\\WKORVELTD\\SEM\\STAMM.DAT";
    cat.entries[0].header_flag = 0;
    cat.entries[0].record_size = 5439;
    cat.entries[0].block_count = 1;
    cat.entries[1].path = "\\WKORVELTD\\SEM\\TLNDAT.DAT";
    cat.entries[1].header_flag = 1;
    cat.entries[1].record_size = 1529;
    cat.entries[1].block_count = 0x0304;
    cat.entries[2].path = "left over";  // beyond the count: written as zeros
    cat.encode(raw.data());

    EXPECT_EQ(raw[0], 2);
    // Bytes 1 to 5 are zero, and records_per_percent 0x0102 is stored little-endian at offsets 6
    // and 7 as 02 01.
    EXPECT_EQ(Bytes(raw.begin() + 1, raw.begin() + 8), (Bytes{0, 0, 0, 0, 0, 0x02, 0x01}));
    // Entries are 48 bytes each from offset 8. An entry holds a zero byte, the path length, the
    // path, and zero padding up to offset 43.
    const std::uint8_t* e2 = raw.data() + 8 + 48;
    EXPECT_EQ(e2[0], 0);
    EXPECT_EQ(e2[1], 25);  // length of "\WKORVELTD\SEM\TLNDAT.DAT"
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e2 + 2), 25), "\\WKORVELTD\\SEM\\TLNDAT.DAT");
    // Offset 43 holds header_flag. 1529 = 0x05F9 appears as F9 05, and block_count 0x0304 as 04
    // 03, both little-endian.
    EXPECT_EQ(Bytes(e2 + 27, e2 + 48), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xF9, 0x05, 0x04, 0x03}));
    // Entries beyond count are written as zeros even though entry 2 has a path, so they decode as
    // default entries.
    EXPECT_TRUE(std::all_of(raw.begin() + 8 + 2 * 48, raw.end(), [](std::uint8_t b) { return b == 0; }));

    const auto back = base::TBackupCatalogue::decode(raw.data());
    EXPECT_EQ(back.count, 2);
    EXPECT_EQ(back.records_per_percent, 0x0102);
    EXPECT_EQ(back.entries[0], cat.entries[0]);
    EXPECT_EQ(back.entries[1], cat.entries[1]);
    EXPECT_EQ(back.entries[2], base::TBackupCatalogueEntry{});
}

TEST(BackupPaths, OnlyPlainFilesDirectlyInTheDataFolder) {
    struct Case {
        const char* path;
        bool safe;
    };
    const std::vector<Case> cases = {
        {"\\WKORVELTD\\SEM\\STAMM.DAT", true},
        {"\\wkorveltd\\sem\\tlndat.ix1", true},
        {"\\WKORVELTD\\SEM\\ERRTEXT.DAT", true},
        {"\\WKORVELTD\\SEM\\NOEXT", true},
        {"\\WKORVELTD\\SEM\\CONFIG.DAT", true},
        {"\\WKORVELTD\\SEM\\..\\..\\x", false},
        {"\\WKORVELTD\\SEM\\..", false},
        {"\\WKORVELTD\\SEM\\.", false},
        {"\\WKORVELTD\\SEM\\...", false},
        {"C:\\x", false},
        {"C:\\WKORVELTD\\SEM\\x", false},
        {"\\WKORVELTD\\SEM\\A\\B", false},
        {"\\WINDOWS\\x", false},
        {"\\WKORVELTD\\SEM\\\\x", false},
        {"", false},
        {"\\WKORVELTD\\SEM\\", false},
        {"\\WKORVELTD\\SEMX\\a", false},
        {"\\WKORVELTD\\x", false},
        {"WKORVELTD\\SEM\\x", false},
        {"\\WKORVELTD\\SEM\\a/b", false},
        {"\\WKORVELTD\\SEM\\D:x", false},
        {"\\WKORVELTD\\SEM\\*.DAT", false},
        {"\\WKORVELTD\\SEM\\A?.DAT", false},
        {"\\WKORVELTD\\SEM\\A\"B", false},
        {"\\WKORVELTD\\SEM\\A<B", false},
        {"\\WKORVELTD\\SEM\\A>B", false},
        {"\\WKORVELTD\\SEM\\A|B", false},
        {"\\WKORVELTD\\SEM\\A\tB", false},
        {"\\WKORVELTD\\SEM\\STAMM.DAT ", false},
        {"\\WKORVELTD\\SEM\\NUL", false},
        {"\\WKORVELTD\\SEM\\con.dat", false},
        {"\\WKORVELTD\\SEM\\COM1", false},
        {"\\WKORVELTD\\SEM\\LPT9.TXT", false},
    };
    for (const auto& c : cases) EXPECT_EQ(backup::safe_catalogue_path(c.path), c.safe) << c.path;
}

}  // namespace
