// The cores of the data fuzz targets over a few inputs, so every native test
// run covers them: sound files pass the check, converted data pass it too,
// and every outcome of the conversion leaves the files as it must.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/records/file_header.h"
#include "base/records/master_record.h"
#include "base/records/participant_record.h"
#include "data/sample.h"
#include "fuzz/conversion_core.h"
#include "fuzz/data_files_core.h"

namespace {

using fuzz_support::Bytes;
using data::ConversionOutcome;

// The files of a sample data folder of `version`.
struct Sample {
    explicit Sample(const char* version) {
        data::SampleOptions o;
        o.participants = 20;
        o.version = version;
        o.seed = 3;
        std::string error;
        drive.clear("S");
        EXPECT_TRUE(data::write_sample(drive.sys(), "C:\\S", o, error)) << error;
    }
    Bytes file(const std::string& name) const { return *drive.get("S/" + name); }
    fuzz_support::TempDrive drive;
};

Bytes master_of(std::string_view version, std::size_t size = base::TMasterRecord::size) {
    Bytes m(size, 0x5A);
    m[base::TMasterRecord::off_data_version] = static_cast<std::uint8_t>(version.size());
    std::memcpy(m.data() + base::TMasterRecord::off_data_version + 1, version.data(), version.size());
    return m;
}

TEST(DataFuzzCore, CheckAndDumpReadAnyParticipantFiles) {
    const Sample s("3.52");
    std::vector<std::optional<Bytes>> sound;
    for (const char* n : data_files_fuzz::file_names) sound.push_back(s.file(n));
    auto without_ix2 = sound;
    without_ix2[2].reset();
    auto cut_data = sound;
    cut_data[0]->resize(cut_data[0]->size() - 100);
    auto loop_root = sound;
    base::put_i32le(loop_root[1]->data() + 8, 1);  // root of index 1 on its first page

    struct Case {
        const char* what;
        Bytes input;
        bool clean;
    };
    const std::vector<Case> cases = {
        {"sound files", fuzz_support::join_files(sound), true},
        {"index 2 missing", fuzz_support::join_files(without_ix2), false},
        {"data file cut", fuzz_support::join_files(cut_data), false},
        {"index 1 rooted elsewhere", fuzz_support::join_files(loop_root), false},
        {"nothing", {}, false},
        {"all 0xFF", Bytes(5000, 0xFF), false},
    };
    data_files_fuzz::DataFilesHarness harness;
    for (const auto& c : cases) {
        const auto o = harness.run(c.input.data(), c.input.size());
        EXPECT_EQ(o.violation, "") << c.what;
        EXPECT_EQ(o.clean, c.clean) << c.what;
        EXPECT_EQ(o.faults == 0, c.clean) << c.what;
    }
}

TEST(DataFuzzCore, ConversionKeepsOrConvertsTheOldData) {
    const Sample old_sample("3.51");
    const Sample new_sample("3.52");
    const Bytes old_file = old_sample.file("tlndat.dat");
    Bytes new_header = old_file;  // an old file whose header names the new record size
    base::put_u16le(new_header.data() + base::TFileHeader::off_record_size,
                    static_cast<std::uint16_t>(base::TParticipantRecord::size));

    struct Case {
        const char* what;
        std::optional<Bytes> data_file;
        std::optional<Bytes> copy;
        ConversionOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"old data", old_file, std::nullopt, ConversionOutcome::converted},
        {"old data beside a stale copy", old_file, new_sample.file("tlndat.dat"), ConversionOutcome::converted},
        {"run cut off during the rebuild", new_sample.file("tlndat.dat"), old_file, ConversionOutcome::converted},
        {"no participant file", std::nullopt, std::nullopt, ConversionOutcome::not_started},
        {"header of the new layout", new_header, std::nullopt, ConversionOutcome::not_started},
        {"header only", Bytes(old_file.begin(), old_file.begin() + base::TParticipantRecord351::size), std::nullopt,
         ConversionOutcome::converted},
    };
    conversion_fuzz::ConversionHarness harness;
    for (const auto& c : cases) {
        const Bytes input = fuzz_support::join_files({c.data_file, c.copy});
        const auto o = harness.run(input.data(), input.size());
        EXPECT_EQ(o.violation, "") << c.what;
        EXPECT_EQ(o.outcome, c.outcome) << c.what;
    }
}

TEST(DataFuzzCore, MasterRecordVersionDecidesTheConversion) {
    struct Case {
        const char* what;
        Bytes input;
        ConversionOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"3.51", master_of("3.51"), ConversionOutcome::converted},
        {"3.51 with a further character", master_of("3.51a"), ConversionOutcome::converted},
        {"3.52", master_of("3.52"), ConversionOutcome::already_current},
        {"3.6", master_of("3.6"), ConversionOutcome::already_current},
        {"3.5", master_of("3.5"), ConversionOutcome::too_old},
        {"empty file", {}, ConversionOutcome::too_old},
        {"short file holding 3.51", master_of("3.51", 200), ConversionOutcome::converted},
        {"two records", [] { Bytes m = master_of("3.51"); m.resize(2 * m.size(), 7); return m; }(),
         ConversionOutcome::converted},
        {"length byte 255 over 3.51", [] { Bytes m = master_of("3.51"); m[base::TMasterRecord::off_data_version] = 255; return m; }(),
         ConversionOutcome::converted},
    };
    conversion_fuzz::MasterRecordHarness harness;
    for (const auto& c : cases) {
        const auto o = harness.run(c.input.data(), c.input.size());
        EXPECT_EQ(o.violation, "") << c.what;
        EXPECT_EQ(o.outcome, c.outcome) << c.what;
    }
}

}  // namespace
