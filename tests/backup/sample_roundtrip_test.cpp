// A sample data folder is a complete set: it packs into a backup set, the set
// reads back clean and rebuilds every file byte for byte, and old data
// restored from a set still convert.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/backup_reader.h"
#include "backup/backup_set.h"
#include "backup/backup_writer.h"
#include "base/records/file_header.h"
#include "base/records/participant_record.h"
#include "common/run_state.h"
#include "data/check.h"
#include "data/sample.h"
#include "data/umsetzrout_run.h"
#include "tests/backup/backup_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using backup::complete_set;

constexpr const char* source = "C:\\quelle\\WKORVELTD\\SEM";
constexpr const char* target_root = "C:\\ziel";
constexpr const char* restored = "C:\\ziel\\WKORVELTD\\SEM";
constexpr const char* sets = "C:\\WSICH-KORVELTD";

// The whole file through the simulated system (names without regard to case);
// `found` is false when it cannot be opened.
Bytes read_file(platform::System& sys, const std::string& path, bool& found) {
    Bytes out;
    platform::FileHandle f;
    found = sys.open_file(path, platform::OpenMode::read_only, 1, f) == platform::code::ok;
    if (!found) return out;
    std::uint64_t bytes = 0;
    std::uint32_t done = 0;
    if (sys.file_bytes(f, bytes) == platform::code::ok && bytes > 0) {
        out.resize(bytes);
        if (sys.read(f, out.data(), static_cast<std::uint32_t>(bytes), done) != platform::code::ok) out.clear();
        out.resize(done);
    }
    sys.close(f);
    return out;
}

std::string in(const std::string& folder, std::string_view name) { return folder + "\\" + std::string(name); }

class SampleBackup : public ::testing::Test {
protected:
    void write(const std::string& folder_relative, const char* version, std::uint64_t seed, const char* folder) {
        std::filesystem::create_directories(drive.host(folder_relative));
        data::SampleOptions o;
        o.participants = 60;
        o.version = version;
        o.seed = seed;
        std::string error;
        ASSERT_TRUE(data::write_sample(drive.sys(), folder, o, error)) << error;
    }
    Bytes file(const std::string& path) {
        bool found = false;
        Bytes b = read_file(drive.sys(), path, found);
        EXPECT_TRUE(found) << path;
        return b;
    }

    backup_test::TempDrive drive;
};

TEST_F(SampleBackup, EveryFileComesBackUnchanged) {
    for (const char* version : {"3.51", "3.52"}) {
        SCOPED_TRACE(version);
        std::filesystem::remove_all(drive.host("quelle"));
        std::filesystem::remove_all(drive.host("ziel"));
        std::filesystem::remove_all(drive.host("WSICH-KORVELTD"));
        write("quelle/WKORVELTD/SEM", version, 7, source);
        std::filesystem::create_directories(drive.host("WSICH-KORVELTD"));
        std::filesystem::create_directories(drive.host("ziel/WKORVELTD/SEM"));

        const backup::MakeResult made = backup::make_backup_set(drive.sys(), source, sets, 0);
        ASSERT_TRUE(made.ok()) << made.message;
        const std::uint16_t participant_size =
            std::string(version) == "3.51" ? base::TParticipantRecord351::size : base::TParticipantRecord::size;
        for (std::size_t i = 0; i < complete_set.size(); ++i) {
            const auto& layout = complete_set[i];
            const auto& entry = made.catalogue.entries[i];
            SCOPED_TRACE(std::string(layout.name));
            // A keyed file is packed with the size its header names: the
            // sample's headers must name the sizes the application uses.
            EXPECT_EQ(entry.record_size, i == 1 ? participant_size : layout.record_size);
            if (layout.required_flag) {
                EXPECT_GE(entry.block_count, 1u);
            } else {
                EXPECT_EQ(entry.block_count, 0u);  // no error texts in a sample
            }
        }

        backup::SetReader reader(drive.sys());
        ASSERT_TRUE(reader.open(backup::set_paths(sets, 0)).ok());
        std::vector<backup::SetFault> faults;
        const backup::ReadResult checked = reader.check(faults);
        EXPECT_TRUE(checked.ok()) << checked.message;
        for (const auto& f : faults) ADD_FAILURE() << "entry " << f.entry << ": " << f.message;
        ASSERT_EQ(reader.total_records(), made.records);
        const backup::ReadResult unpacked = reader.unpack(target_root);
        ASSERT_TRUE(unpacked.ok()) << unpacked.message;
        reader.close();

        // Header records carry nothing behind the header and no file ends in
        // a partial record, so the set keeps every byte.
        for (const auto& layout : complete_set) {
            SCOPED_TRACE(std::string(layout.name));
            bool found = false;
            const Bytes original = read_file(drive.sys(), in(source, layout.name), found);
            if (!layout.required_flag) {
                EXPECT_FALSE(found);
                EXPECT_TRUE(file(in(restored, layout.name)).empty());
                continue;
            }
            ASSERT_TRUE(found);
            EXPECT_FALSE(original.empty());
            EXPECT_TRUE(file(in(restored, layout.name)) == original);
        }

        const data::CheckResult check = data::check_participant_files(drive.sys(), restored);
        if (std::string(version) == "3.52") {
            EXPECT_TRUE(check.clean()) << check.faults.front();
            EXPECT_EQ(check.live_records, 60);
            continue;
        }
        // Old data restored from a set convert like the data they were saved from.
        common::RunState state;
        std::vector<std::string> messages;
        data::ConversionHooks hooks;
        hooks.plain_message = [&](const base::String255& t) { messages.push_back(t.utf8()); };
        data::ParticipantConversion conversion(drive.sys(), state, hooks, restored);
        ASSERT_EQ(conversion.run(), data::ConversionOutcome::converted) << (messages.empty() ? "" : messages.front());
        EXPECT_EQ(conversion.stats().live_records, 60);
        const data::CheckResult converted = data::check_participant_files(drive.sys(), restored);
        EXPECT_TRUE(converted.clean()) << converted.faults.front();
        EXPECT_EQ(converted.live_records, 60);
    }
}

// The files only a set carries are well-formed: keyed ones name their own
// record size, have an empty free chain, empty indexes, live data records;
// the print settings are one record that is not all zero.
TEST_F(SampleBackup, OtherFilesAreWellFormed) {
    write("quelle/WKORVELTD/SEM", "3.52", 3, source);
    for (std::size_t i = 6; i < complete_set.size(); ++i) {
        const auto& layout = complete_set[i];
        SCOPED_TRACE(std::string(layout.name));
        bool found = false;
        const Bytes b = read_file(drive.sys(), in(source, layout.name), found);
        if (!layout.required_flag) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        ASSERT_GE(b.size(), layout.record_size);
        ASSERT_EQ(b.size() % layout.record_size, 0u);
        const std::size_t records = b.size() / layout.record_size;
        if (!layout.header_flag) {
            EXPECT_EQ(records, 1u);
            EXPECT_NE(std::count(b.begin(), b.end(), 0), static_cast<std::ptrdiff_t>(b.size()));
            continue;
        }
        const base::TFileHeader h = base::TFileHeader::decode(b.data());
        EXPECT_EQ(h, (base::TFileHeader{-1, 0, 0, layout.record_size}));
        EXPECT_TRUE(std::all_of(b.begin() + base::TFileHeader::size, b.begin() + layout.record_size,
                                [](std::uint8_t c) { return c == 0; }));
        const bool index = std::string_view(layout.name).ends_with(".DAT") == false;
        if (index) {
            EXPECT_EQ(records, 1u);
            continue;
        }
        EXPECT_GE(records, 2u);
        for (std::size_t n = 1; n < records; ++n) {
            const std::uint8_t* rec = b.data() + n * layout.record_size;
            EXPECT_EQ(base::get_i32le(rec), 0) << "record " << n;
            EXPECT_GT(rec[10], 0) << "record " << n;  // a text after the number
        }
    }
}

TEST_F(SampleBackup, SameSeedSameFolder) {
    write("a", "3.51", 3, "C:\\a");
    write("b", "3.51", 3, "C:\\b");
    write("c", "3.51", 4, "C:\\c");
    for (const auto& layout : complete_set) {
        if (!layout.required_flag) continue;
        SCOPED_TRACE(std::string(layout.name));
        const Bytes a = file(in("C:\\a", layout.name));
        EXPECT_TRUE(a == file(in("C:\\b", layout.name)));
        // Another seed gives other participants and other seminars.
        if (layout.name == "SEMDAT.DAT" || layout.name == "TLNDAT.IX3") {
            EXPECT_FALSE(a == file(in("C:\\c", layout.name)));
        }
    }
}

}  // namespace
