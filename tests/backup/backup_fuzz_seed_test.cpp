// The fuzz target's core over a few seeds, so every native test run covers
// it: sound sets rebuild, damaged and hostile ones write nothing, and the
// core's own rules (nothing outside the data folder) hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "backup/backup_set.h"
#include "base/records/backup_catalogue.h"
#include "fuzz/backup_reader_core.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Catalogue of one file of record size 1198 (PP.DAT's) with `records` records, then its blocks.
Bytes one_file_set(const char* path, std::uint32_t records) {
    // Builds the catalogue of a one-file set and appends the packed blocks right behind it, which
    // is the layout the harness reads.
    base::TBackupCatalogue cat;
    cat.count = 1;
    // The value is records / 100, raised to at least 1. A catalogue whose records_per_percent is 0
    // is expected to be reported damaged.
    cat.records_per_percent = static_cast<std::uint16_t>(std::max<std::uint32_t>(records / 100, 1));
    cat.entries[0].path = path;
    cat.entries[0].record_size = 1198;
    Bytes data;
    backup::BlockPacker packer(1198, false, [&](const std::uint8_t* b) {
        data.insert(data.end(), b, b + backup::block_size);
        return platform::code::ok;
    });
    const Bytes rec(1198, 0x5A);
    for (std::uint32_t n = 0; n < records; ++n) packer.add(rec.data());
    packer.finish();
    cat.entries[0].block_count = static_cast<std::uint16_t>(packer.blocks());
    Bytes out(base::TBackupCatalogue::size);
    cat.encode(out.data());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(BackupFuzzCore, SeedsKeepTheReaderInsideItsBounds) {
    struct Case {
        const char* what;
        Bytes input;
        bool opened;
        backup::ReadOutcome outcome;
        std::size_t files;
    };
    Bytes overlong = one_file_set("\\WKORVELTD\\SEM\\PP.DAT", 3);
    // This offset is the high byte of the first record's length field, right after the 2-byte
    // count. An all-0x5A record stores 1198 = 0x04AE bytes, so the new byte makes the length
    // 0x05AE = 1454.
    overlong[base::TBackupCatalogue::size + 2] = 0x05;  // first stored length 1454 > 1198
    Bytes truncated = one_file_set("\\WKORVELTD\\SEM\\PP.DAT", 3);
    Bytes no_files(base::TBackupCatalogue::size, 0);
    // With records_per_percent set to 1, a catalogue listing no files is expected to open as ok.
    no_files[base::TBackupCatalogue::off_records_per_percent] = 1;
    // Dropping the last byte leaves the final block one byte short.
    truncated.resize(truncated.size() - 1);
    const std::vector<Case> cases = {
        {"empty input", {}, false, backup::ReadOutcome::damaged, 0},
        {"catalogue only, zeros (records per percent 0)", Bytes(base::TBackupCatalogue::size, 0), true,
         backup::ReadOutcome::damaged, 0},
        {"catalogue of no file", no_files, true, backup::ReadOutcome::ok, 0},
        {"sound set", one_file_set("\\WKORVELTD\\SEM\\PP.DAT", 1000), true, backup::ReadOutcome::ok, 1},
        {"a file outside the table", one_file_set("\\WKORVELTD\\SEM\\A.DAT", 3), true, backup::ReadOutcome::damaged, 0},
        {"hostile path", one_file_set("\\WKORVELTD\\SEM\\..\\..\\EVIL", 3), true, backup::ReadOutcome::damaged, 0},
        {"overlong record", overlong, true, backup::ReadOutcome::damaged, 0},
        {"truncated data", truncated, true, backup::ReadOutcome::damaged, 0},
        {"all 0xFF", Bytes(base::TBackupCatalogue::size + backup::block_size, 0xFF), true, backup::ReadOutcome::damaged, 0},
    };
    backup_fuzz::ReaderHarness harness;
    for (const auto& c : cases) {
        const auto o = harness.run(c.input.data(), c.input.size());
        // An empty violation string means the harness saw none of its own rules broken in that
        // run.
        EXPECT_EQ(o.violation, "") << c.what;
        EXPECT_EQ(o.opened, c.opened) << c.what;
        EXPECT_EQ(o.outcome, c.outcome) << c.what;
        EXPECT_EQ(o.files_written, c.files) << c.what;
    }
}

}  // namespace
