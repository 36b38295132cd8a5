// Making sets from a data folder and rebuilding it, on a simulated drive C:.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "backup/backup_reader.h"
#include "backup/backup_set.h"
#include "backup/backup_writer.h"
#include "base/bytes.h"
#include "tests/backup/backup_fixture.h"
#include "tests/backup/data_folder_gen.h"

namespace {

namespace fs = std::filesystem;
using backup_test::TempDrive;
using Bytes = std::vector<std::uint8_t>;

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    if (fs::exists(folder))
        for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

void write_host(const fs::path& p, const Bytes& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Recorder : backup::UnpackObserver {
    std::vector<std::string> events;
    std::vector<std::uint32_t> records;  // per entry
    std::vector<Bytes> first_records;    // record 0 of each entry as reported
    void begin_file(std::size_t index, const base::TBackupCatalogueEntry& e) override {
        events.push_back("begin " + std::to_string(index) + " " + e.path.str());
        records.resize(index, 0);
        first_records.resize(index);
    }
    void record_written(std::size_t index, std::uint32_t number, std::span<const std::uint8_t> bytes) override {
        EXPECT_EQ(number, records[index - 1]) << "records come in file order";
        if (number == 0) first_records[index - 1].assign(bytes.begin(), bytes.end());
        ++records[index - 1];
    }
    void end_file(std::size_t index, const base::TBackupCatalogueEntry&, std::uint32_t count) override {
        events.push_back("end " + std::to_string(index) + " " + std::to_string(count));
        EXPECT_EQ(count, records[index - 1]);
    }
};

class BackupSetTest : public ::testing::Test {
protected:
    TempDrive drive;
    platform::System& sys() { return drive.sys(); }
    fs::path sem() const { return drive.host("WKORVELTD/SEM"); }
    fs::path backups() const { return drive.host("WSICH-KORVELTD"); }
    fs::path target_sem() const { return drive.host("T/WKORVELTD/SEM"); }
};

TEST_F(BackupSetTest, RoundTripRebuildsEveryFile) {
    const auto originals = backup_test::write_data_folder(sem(), {.participants = 300});
    fs::create_directories(backups());
    const backup::MakeResult m = backup::make_backup_set(sys(), "C:\\WKORVELTD\\SEM", "C:\\WSICH-KORVELTD", 12);
    ASSERT_TRUE(m.ok()) << m.message;
    // Only the two files of the set, no temporary left over.
    EXPECT_EQ(names_in(backups()), (std::set<std::string>{"SEM00012.001", "SEM00012.W01"}));

    // The catalogue as written: 22 entries in table order, reserved bytes 0.
    const Bytes raw = backup_test::read_host_file(backups() / "SEM00012.W01");
    ASSERT_EQ(raw.size(), 2408u);
    EXPECT_EQ(raw[0], 22);
    EXPECT_EQ(Bytes(raw.begin() + 1, raw.begin() + 6), Bytes(5, 0));
    std::uint64_t units = 0;
    std::uint64_t blocks = 0;
    const auto cat = base::TBackupCatalogue::decode(raw.data());
    for (std::size_t i = 0; i < 22; ++i) {
        const auto& layout = backup::complete_set[i];
        const auto& e = cat.entries[i];
        EXPECT_EQ(e.path, "\\WKORVELTD\\SEM\\" + std::string(layout.name));
        EXPECT_EQ(e.record_size, layout.record_size);
        EXPECT_EQ(e.header_flag, layout.header_flag);
        const std::size_t whole = originals[i].size() / layout.record_size;
        units += std::max<std::size_t>(whole, 1);
        if (whole == 0) {
            EXPECT_EQ(e.block_count, 0) << layout.name;
        }
        blocks += e.block_count;
        const std::uint8_t* eb = base::TBackupCatalogue::entry_bytes(raw.data(), i);
        EXPECT_EQ(eb[0], 0);
        EXPECT_EQ(eb[42], 0);
    }
    EXPECT_EQ(cat.records_per_percent, units / 100);
    EXPECT_TRUE(std::all_of(raw.begin() + 8 + 22 * 48, raw.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(fs::file_size(backups() / "SEM00012.001"), blocks * backup::block_size);

    fs::create_directories(target_sem());
    backup::SetReader reader(sys());
    ASSERT_TRUE(reader.open(backup::set_paths("C:\\WSICH-KORVELTD\\SEM00012.W01")).ok());
    Recorder rec;
    const backup::ReadResult r = reader.unpack("C:\\T", &rec);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(rec.events.front(), "begin 1 \\WKORVELTD\\SEM\\STAMM.DAT");
    EXPECT_EQ(rec.events.size(), 44u);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < 22; ++i) {
        const auto& layout = backup::complete_set[i];
        const Bytes expected = backup_test::expected_after_restore(originals[i], layout);
        EXPECT_EQ(backup_test::read_host_file(target_sem() / std::string(layout.name)), expected) << layout.name;
        EXPECT_EQ(rec.records[i], expected.size() / layout.record_size) << layout.name;
        EXPECT_EQ(reader.entry_records()[i], rec.records[i]);
        if (!expected.empty()) {
            EXPECT_EQ(rec.first_records[i], Bytes(expected.begin(), expected.begin() + layout.record_size));
        }
        total += rec.records[i];
    }
    EXPECT_EQ(total, m.records);
    EXPECT_EQ(reader.total_records(), m.records);
}

TEST_F(BackupSetTest, KeyedFilesArePackedWithTheRecordSizeTheirHeaderNames) {
    auto originals = backup_test::write_data_folder(sem(), {.participants = 10});
    // Participant data of version 3.51: records of 1283 bytes, said so in the header.
    const backup::SetFileLayout old_participants{"TLNDAT.DAT", 1283, 1, 1};
    Bytes old(21 * 1283 + 100);
    std::uint32_t seed = 7;
    for (std::uint32_t n = 0; n < 21; ++n) backup_test::generated_record(old.data() + n * 1283, 1283, n, seed);
    std::fill(old.begin(), old.begin() + 1283, 0);
    base::put_i32le(old.data(), -1);
    base::put_u16le(old.data() + 12, 1283);
    write_host(sem() / "TLNDAT.DAT", old);
    // A header whose size field is no record size: the table's size is taken.
    Bytes& ix2 = originals[3];
    base::put_u16le(ix2.data() + 12, 0xFFFF);
    write_host(sem() / "TLNDAT.IX2", ix2);

    fs::create_directories(backups());
    const auto m = backup::make_backup_set(sys(), "C:\\WKORVELTD\\SEM", "C:\\WSICH-KORVELTD", 8);
    ASSERT_TRUE(m.ok()) << m.message;
    EXPECT_EQ(m.catalogue.entries[1].record_size, 1283);
    EXPECT_EQ(m.catalogue.entries[3].record_size, 201);

    fs::create_directories(target_sem());
    backup::SetReader reader(sys());
    ASSERT_TRUE(reader.open(backup::set_paths("C:\\WSICH-KORVELTD", 8)).ok());
    ASSERT_TRUE(reader.unpack("C:\\T").ok());
    EXPECT_EQ(backup_test::read_host_file(target_sem() / "TLNDAT.DAT"), backup_test::expected_after_restore(old, old_participants));
    EXPECT_EQ(backup_test::read_host_file(target_sem() / "TLNDAT.IX2"),
              backup_test::expected_after_restore(ix2, backup::complete_set[3]));
}

TEST_F(BackupSetTest, UnpackReplacesExistingFilesAndLeavesOthers) {
    backup_test::write_data_folder(sem(), {.participants = 10});
    fs::create_directories(backups());
    // A trailing backslash on the data folder is taken as well.
    ASSERT_TRUE(backup::make_backup_set(sys(), "C:\\WKORVELTD\\SEM\\", "C:\\WSICH-KORVELTD", 3).ok());
    write_host(target_sem() / "STAMM.DAT", Bytes(20000, 0x55));
    write_host(target_sem() / "OTHER.DAT", Bytes{1, 2, 3});
    backup::SetReader reader(sys());
    ASSERT_TRUE(reader.open(backup::set_paths("C:\\WSICH-KORVELTD", 3)).ok());
    ASSERT_TRUE(reader.unpack("C:\\T\\").ok());
    EXPECT_EQ(fs::file_size(target_sem() / "STAMM.DAT"), 5439u);
    EXPECT_EQ(backup_test::read_host_file(target_sem() / "OTHER.DAT"), (Bytes{1, 2, 3}));
}

TEST_F(BackupSetTest, MissingOptionalFileIsSavedWithoutRecordsAndRestoredEmpty) {
    backup_test::write_data_folder(sem(), {.participants = 5, .with_errtext = false});
    fs::create_directories(backups());
    const auto m = backup::make_backup_set(sys(), "C:\\WKORVELTD\\SEM", "C:\\WSICH-KORVELTD", 0);
    ASSERT_TRUE(m.ok()) << m.message;
    EXPECT_EQ(m.catalogue.count, 22);
    EXPECT_EQ(m.catalogue.entries[21].path, "\\WKORVELTD\\SEM\\ERRTEXT.DAT");
    EXPECT_EQ(m.catalogue.entries[21].block_count, 0);

    fs::create_directories(target_sem());
    backup::SetReader reader(sys());
    ASSERT_TRUE(reader.open(backup::set_paths("C:\\WSICH-KORVELTD\\SEM00000.001")).ok());
    ASSERT_TRUE(reader.unpack("C:\\T").ok());
    ASSERT_TRUE(fs::exists(target_sem() / "ERRTEXT.DAT"));
    EXPECT_EQ(fs::file_size(target_sem() / "ERRTEXT.DAT"), 0u);
}

TEST_F(BackupSetTest, MissingRequiredFileFailsAndLeavesNothing) {
    for (const char* missing : {"STAMM.DAT", "TLNDAT.IX4", "ORTDAT.IX2"}) {
        fs::remove_all(sem());
        backup_test::write_data_folder(sem(), {.participants = 5});
        fs::remove(sem() / missing);
        fs::create_directories(backups());
        const auto m = backup::make_backup_set(sys(), "C:\\WKORVELTD\\SEM", "C:\\WSICH-KORVELTD", 4);
        EXPECT_FALSE(m.ok()) << missing;
        EXPECT_NE(m.message.find(std::string("\\") + missing), std::string::npos) << m.message;
        EXPECT_NE(m.message.find("fehlt"), std::string::npos) << m.message;
        EXPECT_EQ(m.io, platform::code::file_not_found);
        EXPECT_TRUE(names_in(backups()).empty()) << missing;
    }
}

TEST_F(BackupSetTest, MissingBackupFolderFailsWithItsCode) {
    backup_test::write_data_folder(sem(), {.participants = 5});
    const auto m = backup::make_backup_set(sys(), "C:\\WKORVELTD\\SEM", "C:\\NOWHERE", 4);
    EXPECT_FALSE(m.ok());
    EXPECT_EQ(m.io, platform::code::path_not_found);
    EXPECT_FALSE(fs::exists(drive.host("NOWHERE")));
}

TEST_F(BackupSetTest, CounterNamesTheSetAndAdvances) {
    struct Case {
        const char* what;
        Bytes counter_file;  // empty: no file
        const char* set;
        std::int32_t after;
    };
    const auto counter_bytes = [](std::int32_t last, std::int32_t h5) {
        base::TBackupCounter c;
        c.values = {last, 1, 2, 3, 4, h5};
        Bytes b(24);
        c.encode(b.data());
        return b;
    };
    const std::vector<Case> cases = {
        {"fresh counter", counter_bytes(0, 9), "SEM00001", 1},
        {"counter 11", counter_bytes(11, 9), "SEM00012", 12},
        {"counter 9998 wraps", counter_bytes(9998, 9), "SEM09999", 1},
        {"missing counter counts as zeros", {}, "SEM00001", 1},
        {"short counter counts as zeros", Bytes(10, 0x7F), "SEM00001", 1},
    };
    backup_test::write_data_folder(sem(), {.participants = 3});
    fs::create_directories(backups());
    for (const auto& c : cases) {
        fs::remove(drive.host("WKORVELTD/ss.dat"));
        if (!c.counter_file.empty()) write_host(drive.host("WKORVELTD/ss.dat"), c.counter_file);
        const auto m = backup::make_counted_backup_set(sys(), "C:\\WKORVELTD\\SEM", "C:\\WSICH-KORVELTD", "C:\\WKORVELTD\\ss.dat");
        ASSERT_TRUE(m.ok()) << c.what << ": " << m.message;
        EXPECT_EQ(backup::set_name(m.number), c.set) << c.what;
        EXPECT_TRUE(fs::exists(backups() / (std::string(c.set) + ".001"))) << c.what;
        base::TBackupCounter after;
        ASSERT_EQ(backup::read_backup_counter(sys(), "C:\\WKORVELTD\\ss.dat", after), platform::code::ok) << c.what;
        EXPECT_EQ(after.values[0], c.after) << c.what;
        EXPECT_EQ(after.values[5], 0) << c.what;
        EXPECT_EQ(fs::file_size(drive.host("WKORVELTD/ss.dat")), 24u);
    }
    // The history moved up by one.
    write_host(drive.host("WKORVELTD/ss.dat"), counter_bytes(5, 9));
    ASSERT_TRUE(backup::make_counted_backup_set(sys(), "C:\\WKORVELTD\\SEM", "C:\\WSICH-KORVELTD", "C:\\WKORVELTD\\ss.dat").ok());
    base::TBackupCounter after;
    ASSERT_EQ(backup::read_backup_counter(sys(), "C:\\WKORVELTD\\ss.dat", after), platform::code::ok);
    EXPECT_EQ(after.values, (std::array<std::int32_t, 6>{6, 2, 3, 4, 9, 0}));
}

TEST_F(BackupSetTest, CounterBeyondFiveDigitsMakesNoSet) {
    backup_test::write_data_folder(sem(), {.participants = 3});
    fs::create_directories(backups());
    base::TBackupCounter c;
    c.values[0] = 99999;
    Bytes b(24);
    c.encode(b.data());
    write_host(drive.host("WKORVELTD/ss.dat"), b);
    const auto m = backup::make_counted_backup_set(sys(), "C:\\WKORVELTD\\SEM", "C:\\WSICH-KORVELTD", "C:\\WKORVELTD\\ss.dat");
    EXPECT_FALSE(m.ok());
    EXPECT_TRUE(names_in(backups()).empty());
    EXPECT_EQ(backup_test::read_host_file(drive.host("WKORVELTD/ss.dat")), b);
}

TEST_F(BackupSetTest, LoadCounterReplacesAnUnreadableFileByZeros) {
    fs::create_directories(drive.host("WKORVELTD"));
    for (const bool present : {false, true}) {
        if (present) write_host(drive.host("WKORVELTD/ss.dat"), Bytes(7, 0x33));
        base::TBackupCounter c;
        c.values[0] = 77;
        EXPECT_EQ(backup::load_backup_counter(sys(), "C:\\WKORVELTD\\ss.dat", c), platform::code::ok);
        EXPECT_EQ(c, base::TBackupCounter{});
        EXPECT_EQ(backup_test::read_host_file(drive.host("WKORVELTD/ss.dat")), Bytes(24, 0));
        fs::remove(drive.host("WKORVELTD/ss.dat"));
    }
}

TEST_F(BackupSetTest, CreateFailureIsAnIoErrorNamingTheFile) {
    backup_test::write_data_folder(sem(), {.participants = 3});
    fs::create_directories(backups());
    ASSERT_TRUE(backup::make_backup_set(sys(), "C:\\WKORVELTD\\SEM", "C:\\WSICH-KORVELTD", 1).ok());
    backup::SetReader reader(sys());
    ASSERT_TRUE(reader.open(backup::set_paths("C:\\WSICH-KORVELTD", 1)).ok());
    const auto r = reader.unpack("C:\\MISSING");  // no data folder below this root
    EXPECT_EQ(r.outcome, backup::ReadOutcome::io_error);
    EXPECT_EQ(r.io, platform::code::path_not_found);
    EXPECT_EQ(r.entry, 1u);
    EXPECT_NE(r.message.find("C:\\MISSING\\WKORVELTD\\SEM\\STAMM.DAT"), std::string::npos) << r.message;
}

TEST_F(BackupSetTest, WriteFailureKeepsTheFilesRebuiltSoFar) {
    const auto originals = backup_test::write_data_folder(sem(), {.participants = 20});
    fs::create_directories(backups());
    ASSERT_TRUE(backup::make_backup_set(sys(), "C:\\WKORVELTD\\SEM", "C:\\WSICH-KORVELTD", 1).ok());
    fs::create_directories(target_sem());
    // Room for the six files before SEMDAT.DAT and 6000 bytes more: its
    // first record of 14458 bytes finds the drive full.
    std::uint64_t room = 6000;
    for (std::size_t i = 0; i < 6; ++i)
        room += backup_test::expected_after_restore(originals[i], backup::complete_set[i]).size();
    drive.sys().set_free_space('C', room);
    backup::SetReader reader(sys());
    ASSERT_TRUE(reader.open(backup::set_paths("C:\\WSICH-KORVELTD", 1)).ok());
    Recorder rec;
    const auto r = reader.unpack("C:\\T", &rec);
    EXPECT_EQ(r.outcome, backup::ReadOutcome::io_error);
    EXPECT_EQ(r.entry, 7u);
    EXPECT_NE(r.io, platform::code::ok);
    EXPECT_NE(r.message.find("Satz 0 der Datei C:\\T\\WKORVELTD\\SEM\\SEMDAT.DAT"), std::string::npos) << r.message;
    for (std::size_t i = 0; i < 6; ++i) {
        const auto& layout = backup::complete_set[i];
        EXPECT_EQ(backup_test::read_host_file(target_sem() / std::string(layout.name)),
                  backup_test::expected_after_restore(originals[i], layout))
            << layout.name;
    }
    EXPECT_LT(fs::file_size(target_sem() / "SEMDAT.DAT"), 14458u);  // not even its first record
    EXPECT_FALSE(fs::exists(target_sem() / "SEMDAT.IX1"));
    EXPECT_EQ(rec.events.back(), "begin 7 \\WKORVELTD\\SEM\\SEMDAT.DAT");
}

TEST_F(BackupSetTest, FullBackupDriveLeavesNoSetBehind) {
    backup_test::write_data_folder(sem(), {.participants = 20});
    fs::create_directories(backups());
    drive.sys().set_free_space('C', 10000);  // less than one block
    const auto m = backup::make_backup_set(sys(), "C:\\WKORVELTD\\SEM", "C:\\WSICH-KORVELTD", 2);
    EXPECT_FALSE(m.ok());
    EXPECT_NE(m.io, platform::code::ok);
    EXPECT_NE(m.message.find("~SEM00002.001"), std::string::npos) << m.message;
    EXPECT_TRUE(names_in(backups()).empty());
}

TEST_F(BackupSetTest, MissingSetFilesAreIoErrors) {
    fs::create_directories(backups());
    backup::SetReader reader(sys());
    auto r = reader.open(backup::set_paths("C:\\WSICH-KORVELTD", 5));
    EXPECT_EQ(r.outcome, backup::ReadOutcome::io_error);
    EXPECT_EQ(r.io, platform::code::file_not_found);
    write_host(backups() / "SEM00005.W01", Bytes(2408, 0));
    r = reader.open(backup::set_paths("C:\\WSICH-KORVELTD", 5));
    EXPECT_EQ(r.outcome, backup::ReadOutcome::io_error);
    EXPECT_NE(r.message.find("SEM00005.001"), std::string::npos) << r.message;
}

}  // namespace
