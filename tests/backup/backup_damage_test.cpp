// Damaged and hostile sets: each fault is named, and a set that is refused
// writes nothing at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "backup/backup_reader.h"
#include "backup/backup_set.h"
#include "backup/backup_writer.h"
#include "base/cp1252.h"
#include "tests/backup/backup_fixture.h"
#include "tests/backup/data_folder_gen.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A small valid set: STAMM.DAT (record size 5439, 1 block), TLNDAT.IX1
// (481, header flag, 3 blocks), ERRTEXT.DAT (266, no block).
struct Crafted {
    // The catalogue bytes, base::TBackupCatalogue::size long. The expected messages put this at
    // 2408: an 8-byte head and 50 entries of 48 bytes. place writes them as the .W01 file.
    Bytes catalogue;
    // The data file holds every entry's blocks back to back: STAMM.DAT's one block, then
    // TLNDAT.IX1's three, and none for ERRTEXT.DAT. That makes 4 blocks of 16384 bytes, 65536 in
    // all, as the "block short" (49152) and "cut inside a block" (65436) messages bear out.
    Bytes data;

    // Builds the set much as a writer would. Each file's records go through a BlockPacker whose
    // callback appends every finished block to data, and the entry takes the packer's block count.
    // The catalogue is encoded only after all three files are packed.
    Crafted() {
        base::TBackupCatalogue cat;
        cat.count = 3;
        cat.records_per_percent = 1;
        // Here i counts entries from 0, unlike entry() and set_path, which count from 1.
        auto add_file = [&](std::size_t i, const char* name, std::uint16_t size, std::uint8_t header, std::uint32_t records) {
            auto& e = cat.entries[i];
            e.path.assign(std::string("\\WKORVELTD\\SEM\\") + name);
            e.record_size = size;
            e.header_flag = header;
            // A nonzero header flag tells the packer that record 0 is a header record. For
            // TLNDAT.IX1 that record is stored in 14 bytes, as the "header record not 14 bytes"
            // case expects.
            backup::BlockPacker packer(size, header != 0, [&](const std::uint8_t* b) {
                data.insert(data.end(), b, b + backup::block_size);
                return platform::code::ok;
            });
            Bytes rec(size);
            for (std::uint32_t n = 0; n < records; ++n) {
                // Every byte lies in 1..200 and is never 0, so TLNDAT.IX1's records are stored at
                // their full 481 bytes. For example, n=0, k=199 gives 200 and k=200 gives 1. The
                // "stored record ending in a zero" and "length fields" cases rely on this.
                for (std::size_t k = 0; k < size; ++k) rec[k] = static_cast<std::uint8_t>(1 + (n + k) % 200);
                // A keyed file's header names its record size.
                if (header && n == 0) base::put_u16le(rec.data() + 12, size);
                packer.add(rec.data());
            }
            packer.finish();
            // TLNDAT.IX1's 80 records fill 3 blocks. Block 1 holds the 14-byte header and 33
            // records of 483 bytes (length field plus 481), ending at 2+16+15939 = 15957. Block 2
            // holds 33 more, ending at 15941, and block 3 the last 13. STAMM.DAT's two records end
            // at 2+2*5441 = 10884 in its single block.
            e.block_count = static_cast<std::uint16_t>(packer.blocks());
        };
        add_file(0, "STAMM.DAT", 5439, 0, 2);
        add_file(1, "TLNDAT.IX1", 481, 1, 80);
        // No records means no block, yet the entry still names record size 266 and the file is
        // still rebuilt.
        add_file(2, "ERRTEXT.DAT", 266, 0, 0);
        catalogue.resize(base::TBackupCatalogue::size);
        cat.encode(catalogue.data());
    }

    // Entries start behind the 8-byte catalogue head, 48 bytes each, so entry(3) is at 8+2*48 =
    // 104. The cases use entry byte 1 as the path's length byte, 2..41 for its characters, 42 as
    // reserved, 43 as the header flag and 44..45 as the little-endian record size.
    std::uint8_t* entry(std::size_t index1) { return catalogue.data() + 8 + (index1 - 1) * 48; }
    // global1 counts blocks across the whole data file from 1. block(1) is STAMM.DAT's block, and
    // block(2) to block(4) are TLNDAT.IX1's blocks 1 to 3, which is the per-file numbering the
    // fault messages use.
    std::uint8_t* block(std::size_t global1) { return data.data() + (global1 - 1) * backup::block_size; }
    void set_path(std::size_t index1, std::string_view path) {
        // Rewrites only the length byte and characters of the path, leaving the entry's other
        // bytes as they were.
        base::ShortString<40>(path).encode(entry(index1) + 1);
    }
    // Offset just behind the last stored record of a block.
    static std::size_t end_of_records(const std::uint8_t* b) {
        // A block starts with a big-endian record count, and each record follows as a big-endian
        // length and that many bytes. For TLNDAT.IX1's block 1 the walk goes 2, then 18 after the
        // header, then 18+33*483 = 15957.
        std::size_t p = 2;
        for (std::uint16_t i = 0, c = base::get_u16be(b); i < c; ++i) p += 2 + base::get_u16be(b + p);
        return p;
    }
};

// One kind of damage: what labels it in the trace, damage alters a fresh Crafted, kind is the
// fault the check must report, and message_part is a piece of that fault's text.
struct Case {
    const char* what;
    std::function<void(Crafted&)> damage;
    backup::FaultKind kind;
    std::string message_part;  // UTF-8
};

// A function-local static, built once on the first call and shared by every later one.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"stored length above the record size",
         [](Crafted& s) { base::put_u16be(s.block(4) + 2, 600); }, backup::FaultKind::length_too_large,
         "Sicherung beschädigt: Satzlänge 600 größer als Satzgröße 481 (Datei \\WKORVELTD\\SEM\\TLNDAT.IX1, Block 3)"},
        {"record runs past the block",
         [](Crafted& s) {
             std::uint8_t* b = s.block(2);
             const std::size_t p = Crafted::end_of_records(b);
             // This makes sure a full 481-byte record cannot fit behind the last one, so the
             // record added by raising the count must cross the block's end.
             ASSERT_GT(p + 2 + 481, backup::block_size);
             base::put_u16be(b, static_cast<std::uint16_t>(base::get_u16be(b) + 1));
             // The added record's length field goes at p, the first byte no stored record uses.
             base::put_u16be(b + p, 481);
         },
         backup::FaultKind::record_past_block, "läuft über das Blockende (Datei \\WKORVELTD\\SEM\\TLNDAT.IX1, Block 1)"},
        {"length fields run past the block",
         [](Crafted& s) {
             // 33 full records end at 15941; one of 440 bytes ends at 16383,
             // where a third length field would need two bytes.
             std::uint8_t* b = s.block(3);
             // 2 + 33*(2+481) = 15941, the end of block 2's own records.
             ASSERT_EQ(Crafted::end_of_records(b), 15941u);
             base::put_u16be(b + 15941, 440);
             // This leaves only byte 16383 before the block's 16384-byte end.
             std::fill(b + 15943, b + 16383, 0x11);
             // A count of 35 names record 34, 440 bytes long, and a record 35 whose length field
             // would begin at 16383 and need byte 16384.
             base::put_u16be(b, 35);
         },
         backup::FaultKind::length_past_block, "beginnt hinter dem Blockende (Datei \\WKORVELTD\\SEM\\TLNDAT.IX1, Block 2)"},
        {"record count cannot fit a block", [](Crafted& s) { base::put_u16be(s.block(1), 0x2000); },
         backup::FaultKind::count_too_large, "Satzanzahl 8192 passt nicht in einen Block (Datei \\WKORVELTD\\SEM\\STAMM.DAT, Block 1)"},
        {"data file a block short", [](Crafted& s) { s.data.resize(s.data.size() - backup::block_size); },
         backup::FaultKind::data_short, "Datendatei hat 49152 Bytes, der Katalog verlangt 4 Blöcke"},
        {"data file cut inside a block", [](Crafted& s) { s.data.resize(s.data.size() - 100); },
         backup::FaultKind::data_short, "Datendatei hat 65436 Bytes"},
        {"empty data file", [](Crafted& s) { s.data.clear(); }, backup::FaultKind::data_short, "Datendatei hat 0 Bytes"},
        {"more than 50 files", [](Crafted& s) { s.catalogue[0] = 51; }, backup::FaultKind::file_count,
         "Katalog nennt 51 Dateien, höchstens 50"},
        {"record size 0", [](Crafted& s) { base::put_u16le(s.entry(1) + 44, 0); }, backup::FaultKind::record_size,
         "Satzgröße 0 ungültig"},
        {"record size above a block's room", [](Crafted& s) { base::put_u16le(s.entry(3) + 44, 16380); },
         backup::FaultKind::record_size, "Satzgröße 16380 ungültig, möglich sind 1 bis 16379 (Datei \\WKORVELTD\\SEM\\ERRTEXT.DAT)"},
        {"header flag 2", [](Crafted& s) { s.entry(2)[43] = 2; }, backup::FaultKind::header_flag, "Kopfsatzkennung 2"},
        {"path length byte above 40", [](Crafted& s) { s.entry(1)[1] = 41; }, backup::FaultKind::path_length,
         "Pfad in Eintrag 1 ist 41 Zeichen lang"},
        {"path climbing out", [](Crafted& s) { s.set_path(2, "\\WKORVELTD\\SEM\\..\\..\\x"); }, backup::FaultKind::unsafe_path,
         "Pfad \"\\WKORVELTD\\SEM\\..\\..\\x\" in Eintrag 2"},
        {"path with a drive", [](Crafted& s) { s.set_path(1, "C:\\x"); }, backup::FaultKind::unsafe_path, "Pfad \"C:\\x\""},
        {"path into a subfolder", [](Crafted& s) { s.set_path(3, "\\WKORVELTD\\SEM\\A\\B"); }, backup::FaultKind::unsafe_path,
         "Eintrag 3"},
        {"path in another folder", [](Crafted& s) { s.set_path(1, "\\WINDOWS\\x"); }, backup::FaultKind::unsafe_path,
         "\\WINDOWS\\x"},
        {"path with a doubled backslash", [](Crafted& s) { s.set_path(1, "\\WKORVELTD\\SEM\\\\x"); }, backup::FaultKind::unsafe_path,
         "Eintrag 1"},
        {"empty path", [](Crafted& s) { s.set_path(2, ""); }, backup::FaultKind::unsafe_path, "Pfad \"\" in Eintrag 2"},
        {"device name", [](Crafted& s) { s.set_path(2, "\\WKORVELTD\\SEM\\NUL"); }, backup::FaultKind::unsafe_path, "NUL"},
        // Departures that would change nothing written are damage all the
        // same: the catalogue contradicts its own set.
        {"records per percent 0", [](Crafted& s) { base::put_u16le(s.catalogue.data() + 6, 0); },
         backup::FaultKind::records_per_percent, "Sätze je Prozent ist 0"},
        {"records per percent off the records", [](Crafted& s) { base::put_u16le(s.catalogue.data() + 6, 3); },
         backup::FaultKind::records_per_percent, "Sätze je Prozent ist 3, die Sätze der Sicherung ergeben 1"},
        {"bytes after the last block", [](Crafted& s) { s.data.resize(s.data.size() + 500, 0); }, backup::FaultKind::data_extra,
         "500 Bytes nach dem letzten Block"},
        {"catalogue longer than its record", [](Crafted& s) { s.catalogue.resize(2500, 0); }, backup::FaultKind::catalogue_size,
         "Katalog hat 2500 statt 2408 Bytes"},
        {"reserved catalogue value", [](Crafted& s) { s.catalogue[2] = 1; }, backup::FaultKind::reserved,
         "reserviertes Byte 2 des Katalogs"},
        {"reserved byte of an entry", [](Crafted& s) { s.entry(2)[42] = 4; }, backup::FaultKind::reserved,
         "reserviertes Byte in Eintrag 2"},
        {"an entry behind the count", [](Crafted& s) { s.catalogue[0] = 2; }, backup::FaultKind::reserved,
         "Eintrag 3 hinter den 2 Dateien des Katalogs ist nicht leer"},
        {"a name outside the file table", [](Crafted& s) { s.set_path(3, "\\WKORVELTD\\SEM\\ERRTEXT.DA"); },
         backup::FaultKind::unknown_file, "\"\\WKORVELTD\\SEM\\ERRTEXT.DA\", keine Datei einer Sicherung"},
        {"a name in other letters", [](Crafted& s) { s.set_path(1, "\\WKORVELTD\\SEM\\sTAMM.DAT"); },
         backup::FaultKind::unknown_file, "sTAMM.DAT"},
        {"a file named twice", [](Crafted& s) { s.set_path(3, "\\WKORVELTD\\SEM\\TLNDAT.IX1"); },
         backup::FaultKind::unknown_file, "doppelt oder außer der Reihenfolge"},
        {"files out of the table's order", [](Crafted& s) { s.set_path(1, "\\WKORVELTD\\SEM\\PP.DAT"); },
         backup::FaultKind::unknown_file, "außer der Reihenfolge"},
        {"header flag off the table", [](Crafted& s) { s.entry(1)[43] = 1; }, backup::FaultKind::header_flag,
         "Kopfsatzkennung 1 passt nicht zur Datei, sie hat 0"},
        {"plain file's record size off the table", [](Crafted& s) { base::put_u16le(s.entry(1) + 44, 5438); },
         backup::FaultKind::record_size, "Satzgröße 5438 passt nicht zur Datei, sie hat 5439"},
        {"keyed file's record size off its header", [](Crafted& s) { base::put_u16le(s.entry(2) + 44, 480); },
         backup::FaultKind::record_size, "Satzgröße 480 passt nicht zur Datei, sie hat 481"},
        {"keyed file's header naming another size", [](Crafted& s) { base::put_u16le(s.block(2) + 4 + 12, 482); },
         backup::FaultKind::record_size, "Satzgröße 481 im Katalog, der Kopfsatz nennt 482 (Datei \\WKORVELTD\\SEM\\TLNDAT.IX1, Block 1)"},
        {"empty file's record size off the table", [](Crafted& s) { base::put_u16le(s.entry(3) + 44, 267); },
         backup::FaultKind::record_size, "Satzgröße 267 passt nicht zur Datei, sie hat 266"},
        {"header record not 14 bytes", [](Crafted& s) { base::put_u16be(s.block(2) + 2, 13); }, backup::FaultKind::stored_length,
         "Kopfsatz hat 13 statt 14 Bytes"},
        {"stored length below 3", [](Crafted& s) { base::put_u16be(s.block(1) + 2, 2); }, backup::FaultKind::stored_length,
         "Satz 1 hat die Länge 2"},
        {"stored record ending in a zero", [](Crafted& s) { s.block(1)[2 + 2 + 5438] = 0; }, backup::FaultKind::stored_length,
         "Satz 1 hat die Länge 5439, die beim Sichern nie entsteht"},
        {"a block closed early", [](Crafted& s) { base::put_u16be(s.block(2), 32); }, backup::FaultKind::block_packing,
         "Block ist nach 32 Sätzen abgeschlossen, obwohl der nächste noch Platz hatte (Datei \\WKORVELTD\\SEM\\TLNDAT.IX1, Block 1)"},
        {"an empty block", [](Crafted& s) { base::put_u16be(s.block(1), 0); }, backup::FaultKind::block_packing,
         "Block enthält keinen Satz"},
    };
    return all;
}

class BackupDamageTest : public ::testing::Test {
protected:
    backup_test::TempDrive drive;

    // Always writes the set as number 7 (SEM00007.W01 and SEM00007.001), whatever number it was
    // made under.
    void place(const Crafted& s) {
        fs::create_directories(drive.host("B"));
        std::ofstream(drive.host("B/SEM00007.W01"), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(s.catalogue.data()), static_cast<std::streamsize>(s.catalogue.size()));
        std::ofstream(drive.host("B/SEM00007.001"), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(s.data.data()), static_cast<std::streamsize>(s.data.size()));
        // Clearing T on every call keeps files from an earlier unpack in the same test out of
        // files_written's count.
        fs::remove_all(drive.host("T"));
        fs::create_directories(drive.host("T/WKORVELTD/SEM"));
    }
    // Counts regular files only, so the folders place creates under T count for nothing.
    std::size_t files_written() const {
        std::size_t n = 0;
        for (auto it = fs::recursive_directory_iterator(drive.host("T")); it != fs::recursive_directory_iterator(); ++it)
            n += it->is_regular_file();
        return n;
    }
};

// The baseline for every damage case: undamaged, the crafted set checks without faults and
// rebuilds all three files.
TEST_F(BackupDamageTest, TheCraftedSetIsSound) {
    place(Crafted{});
    backup::SetReader reader(drive.sys());
    ASSERT_TRUE(reader.open(backup::set_paths("C:\\B", 7)).ok());
    std::vector<backup::SetFault> faults;
    ASSERT_TRUE(reader.check(faults).ok());
    EXPECT_TRUE(faults.empty());
    // Records per entry, in catalogue order: 2, 80 (header included) and 0.
    EXPECT_EQ(reader.entry_records(), (std::vector<std::uint32_t>{2, 80, 0}));
    ASSERT_TRUE(reader.unpack("C:\\T").ok());
    // Three files: ERRTEXT.DAT, with no block, is written all the same.
    EXPECT_EQ(files_written(), 3u);
}

TEST_F(BackupDamageTest, EachDamageIsNamedAndARefusedSetWritesNothing) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.what);
        Crafted s;
        c.damage(s);
        // A failed ASSERT inside a damage lambda leaves only the lambda. This check ends the test
        // rather than placing a set whose damage did not happen as planned.
        if (::testing::Test::HasFatalFailure()) return;
        place(s);
        // The expected parts are written in UTF-8 here, and cp1252_to_utf8 is used to print the
        // reader's messages. utf8_literal turns the expected part into the reader's text before
        // the search.
        const std::string expected = base::utf8_literal(c.message_part);

        backup::SetReader reader(drive.sys());
        // Here the set is named by its data file's path rather than by a folder and a number.
        ASSERT_TRUE(reader.open(backup::set_paths("C:\\B\\SEM00007.001")).ok());
        std::vector<backup::SetFault> faults;
        ASSERT_TRUE(reader.check(faults).ok());
        // One damage may bring further faults along, so only the first fault of the case's kind is
        // checked.
        const auto hit = std::find_if(faults.begin(), faults.end(), [&](const auto& f) { return f.kind == c.kind; });
        ASSERT_NE(hit, faults.end());
        EXPECT_NE(hit->message.find(expected), std::string::npos) << base::cp1252_to_utf8(hit->message);
        // rfind at position 0 finds the prefix only at the very start.
        EXPECT_EQ(hit->message.rfind(base::utf8_literal("Sicherung beschädigt: "), 0), 0u);

        // The one judgement: verdict and unpack both refuse with the first fault.
        EXPECT_EQ(reader.verdict().outcome, backup::ReadOutcome::damaged);
        const backup::ReadResult r = reader.unpack("C:\\T");
        EXPECT_EQ(r.outcome, backup::ReadOutcome::damaged);
        // The refusal carries the first fault the check listed, which need not be the case's own
        // kind.
        EXPECT_EQ(r.message, faults.front().message);
        EXPECT_EQ(files_written(), 0u);
    }
}

// The sets the tests make: the crafted one and sets the writer makes from
// data folders of today's layout, of 3.51 (participant records of 1283
// bytes), without the optional file, and with many participants.
std::vector<std::pair<std::string, Crafted>> made_sets(backup_test::TempDrive& drive) {
    std::vector<std::pair<std::string, Crafted>> sets;
    // The crafted set goes in too, so the flip test also covers a set with an empty file.
    sets.emplace_back("crafted", Crafted{});
    struct Folder {
        const char* what;
        backup_test::GenOptions options;
        bool version_351;
    };
    const Folder folders[] = {
        {"3.52 data", {.participants = 5}, false},
        {"3.51 data", {.participants = 12, .seed = 3}, true},
        {"without ERRTEXT.DAT", {.participants = 30, .with_errtext = false, .seed = 2}, false},
        {"300 participants", {.participants = 300, .seed = 4}, false},
    };
    // Each folder gets made/N and set number N, with N counting from 1.
    int number = 0;
    for (const auto& f : folders) {
        const fs::path dir = drive.host("made/" + std::to_string(++number));
        backup_test::write_data_folder(dir, f.options);
        // The generator's TLNDAT.DAT is replaced after it has been written.
        if (f.version_351) {
            // A header naming 1283 and a few old-layout records.
            Bytes old(1283 * 4, 0);
            // This header holds -1 at offset 0 and the record size at 12, the offset where Crafted
            // puts a keyed header's size too.
            base::put_i32le(old.data(), -1);
            base::put_u16le(old.data() + 12, 1283);
            // Records 1 to 3 differ in byte 10 only, and all their other bytes stay 0.
            for (std::size_t r = 1; r < 4; ++r) old[r * 1283 + 10] = static_cast<std::uint8_t>(r);
            std::ofstream(dir / "TLNDAT.DAT", std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
        }
        const auto m = backup::make_backup_set(drive.sys(), "C:\\made\\" + std::to_string(number), "C:\\made", number);
        EXPECT_TRUE(m.ok()) << base::cp1252_to_utf8(m.message);
        // Crafted c first builds the crafted bytes, and both vectors are then replaced by the
        // files the writer made.
        Crafted c;
        c.catalogue = backup_test::read_host_file(drive.host("made/" + backup::catalogue_file_name(number)));
        c.data = backup_test::read_host_file(drive.host("made/" + backup::data_file_name(number)));
        sets.emplace_back(f.what, std::move(c));
    }
    return sets;
}

// Every single-bit flip of every catalogue byte, on every set the tests
// make: the check catches each one that the format can reveal. What passes
// lies only in the bytes behind a path's last character, which the format
// leaves undefined and the reader never uses, so the set rebuilds exactly
// as before.
TEST_F(BackupDamageTest, NoSingleBitFlipInACatalogueThatTheFormatCanRevealPasses) {
    for (auto& [what, set] : made_sets(drive)) {
        SCOPED_TRACE(what);
        place(set);
        {
            backup::SetReader reader(drive.sys());
            ASSERT_TRUE(reader.open(backup::set_paths("C:\\B", 7)).ok());
            std::vector<backup::SetFault> faults;
            ASSERT_TRUE(reader.check(faults).ok());
            ASSERT_TRUE(faults.empty()) << base::cp1252_to_utf8(faults.front().message);
        }
        // The decoded original is the reference for flips that pass and supplies each entry's path
        // length.
        const base::TBackupCatalogue original = base::TBackupCatalogue::decode(set.catalogue.data());
        std::size_t caught = 0, passed = 0;
        const fs::path cat = drive.host("B/SEM00007.W01");
        for (std::size_t at = 0; at < base::TBackupCatalogue::size; ++at) {
            // The bytes behind the n-th entry's path length: undefined.
            const std::size_t entry = at < 8 ? 0 : (at - 8) / 48 + 1;
            const std::size_t in_entry = at < 8 ? 0 : (at - 8) % 48;
            // in_entry >= 2 is tested first, so in_entry - 2 cannot wrap. Entries behind the count
            // are never undefined, so a flip there must be caught.
            const bool undefined = entry >= 1 && entry <= original.count && in_entry >= 2 && in_entry <= 41 &&
                                   in_entry - 2 >= original.entries[entry - 1].path.size();
            for (int bit = 0; bit < 8; ++bit) {
                // One byte rewritten in place (a truncated rewrite would make
                // the file system flush every time).
                const auto put = [&](std::uint8_t value) {
                    // Opening with in|out keeps the existing file untruncated, so the catalogue
                    // stays 2408 bytes and open still succeeds.
                    std::fstream io(cat, std::ios::binary | std::ios::in | std::ios::out);
                    io.seekp(static_cast<std::streamoff>(at));
                    io.put(static_cast<char>(value));
                };
                put(static_cast<std::uint8_t>(set.catalogue[at] ^ (1u << bit)));
                // The destructor writes the original byte back on every exit from the loop body:
                // continue, the normal end, or a failed ASSERT that returns from the test. Each
                // flip therefore starts from the sound catalogue.
                struct Restore {
                    std::function<void()> undo;
                    ~Restore() { undo(); }
                } restore{[&] { put(set.catalogue[at]); }};
                backup::SetReader reader(drive.sys());
                const backup::ReadResult opened = reader.open(backup::set_paths("C:\\B", 7));
                ASSERT_TRUE(opened.ok());
                std::vector<backup::SetFault> faults;
                ASSERT_TRUE(reader.check(faults).ok());
                // A caught flip must lie outside the undefined bytes, or the check rejects bytes
                // the reader never uses.
                if (!reader.verdict().ok()) {
                    ++caught;
                    EXPECT_FALSE(undefined) << "byte " << at << " bit " << bit;
                    continue;
                }
                ++passed;
                // The test stops at the first flip that passes in a byte the format defines.
                ASSERT_TRUE(undefined) << "a flip of byte " << at << " bit " << bit << " passed";
                // What the reader takes from the catalogue is unchanged.
                EXPECT_EQ(reader.catalogue().count, original.count);
                EXPECT_EQ(reader.catalogue().records_per_percent, original.records_per_percent);
                EXPECT_EQ(reader.catalogue().entries, original.entries);
            }
        }
        EXPECT_GT(caught, 0u);
        // 2408*8 = 19264 flips per set, each counted exactly once as caught or passed.
        EXPECT_EQ(caught + passed, base::TBackupCatalogue::size * 8);
    }
}

// unpack runs without a check beforehand and finds the fault by itself. It names entry 2
// (TLNDAT.IX1, counting from 1) and that file's block 3.
TEST_F(BackupDamageTest, TheExactReasonForAnOverlongRecord) {
    Crafted s;
    base::put_u16be(s.block(4) + 2, 600);
    place(s);
    backup::SetReader reader(drive.sys());
    ASSERT_TRUE(reader.open(backup::set_paths("C:\\B", 7)).ok());
    const auto r = reader.unpack("C:\\T");
    EXPECT_EQ(r.entry, 2u);
    EXPECT_EQ(base::cp1252_to_utf8(r.message),
              "Sicherung beschädigt: Satzlänge 600 größer als Satzgröße 481 (Datei \\WKORVELTD\\SEM\\TLNDAT.IX1, Block 3)");
}

// Four damages at once: one entry path, two block faults and one catalogue field.
TEST_F(BackupDamageTest, CheckListsEveryFaultNotOnlyTheFirst) {
    Crafted s;
    s.set_path(1, "\\WINDOWS\\SYSTEM.INI");
    base::put_u16be(s.block(2), 0x2000);
    base::put_u16be(s.block(4) + 2, 600);
    base::put_u16le(s.catalogue.data() + 6, 0);
    place(s);
    backup::SetReader reader(drive.sys());
    ASSERT_TRUE(reader.open(backup::set_paths("C:\\B", 7)).ok());
    std::vector<backup::SetFault> faults;
    ASSERT_TRUE(reader.check(faults).ok());
    std::vector<std::pair<backup::FaultKind, std::uint32_t>> seen;
    for (const auto& f : faults) seen.emplace_back(f.kind, f.block);
    // Catalogue faults come first (records per percent, then the entry's path), then block faults
    // in data order. Each block is numbered within its file, and 0 marks a fault outside the
    // blocks.
    EXPECT_EQ(seen, (std::vector<std::pair<backup::FaultKind, std::uint32_t>>{{backup::FaultKind::records_per_percent, 0},
                                                                              {backup::FaultKind::unsafe_path, 0},
                                                                              {backup::FaultKind::count_too_large, 1},
                                                                              {backup::FaultKind::length_too_large, 3}}));
    // The sound blocks between them are still counted.
    EXPECT_EQ(reader.entry_records()[0], 2u);
}

// One byte short of 2408 is refused by open itself, before any check.
TEST_F(BackupDamageTest, ShortCatalogueIsRefusedAtOpen) {
    Crafted s;
    s.catalogue.resize(2407);
    place(s);
    backup::SetReader reader(drive.sys());
    const auto r = reader.open(backup::set_paths("C:\\B", 7));
    EXPECT_EQ(r.outcome, backup::ReadOutcome::damaged);
    EXPECT_EQ(base::cp1252_to_utf8(r.message), "Sicherung beschädigt: Katalog hat 2407 statt 2408 Bytes");
}

TEST_F(BackupDamageTest, CatalogueWithoutFilesRebuildsNothing) {
    Crafted s;
    // A zero count with all entries empty. Byte 6 is the low byte of the little-endian records per
    // percent.
    std::fill(s.catalogue.begin(), s.catalogue.end(), 0);
    s.catalogue[6] = 1;  // records per percent is at least 1
    s.data.clear();
    place(s);
    backup::SetReader reader(drive.sys());
    ASSERT_TRUE(reader.open(backup::set_paths("C:\\B", 7)).ok());
    std::vector<backup::SetFault> faults;
    ASSERT_TRUE(reader.check(faults).ok());
    EXPECT_TRUE(faults.empty());
    EXPECT_TRUE(reader.unpack("C:\\T").ok());
    EXPECT_EQ(files_written(), 0u);
}

// catalogue() keeps the stored 0 as read, while records_per_percent() yields 1 for it.
TEST_F(BackupDamageTest, RecordsPerPercentNeverDividesByZero) {
    Crafted s;
    base::put_u16le(s.catalogue.data() + 6, 0);
    place(s);
    backup::SetReader reader(drive.sys());
    ASSERT_TRUE(reader.open(backup::set_paths("C:\\B", 7)).ok());
    EXPECT_EQ(reader.catalogue().records_per_percent, 0);
    EXPECT_EQ(reader.records_per_percent(), 1);
}

}  // namespace
