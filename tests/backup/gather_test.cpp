// The rebuild may gather records into larger writes: the files and what
// the observer hears must not change with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "backup/backup_reader.h"
#include "tests/backup/restore_fixture.h"

namespace backup::testing {
namespace {


struct Heard : UnpackObserver {
    std::vector<std::string> calls;
    void begin_file(std::size_t index, const base::TBackupCatalogueEntry&) override { calls.push_back("begin " + std::to_string(index)); }
    void record_written(std::size_t index, std::uint32_t number, std::span<const std::uint8_t> bytes) override {
        calls.push_back(std::to_string(index) + "/" + std::to_string(number) + " " + std::string(bytes.begin(), bytes.end()));
    }
    void end_file(std::size_t index, const base::TBackupCatalogueEntry&, std::uint32_t records) override {
        calls.push_back("end " + std::to_string(index) + " " + std::to_string(records));
    }
};

class Gather : public RestoreFixture {
protected:
    std::map<std::string, std::string> folder(const std::string& rel) {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(host('C', rel))) {
            std::ifstream in(e.path(), std::ios::binary);
            out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return out;
    }
};

TEST_F(Gather, GatheredWritesGiveTheSameFilesAndTheSameReports) {
    write_complete_set('C', 1, 90);
    std::map<std::string, std::string> first_files;
    std::vector<std::string> first_calls;
    for (std::size_t gather : {std::size_t{0}, std::size_t{1}, std::size_t{5000}, std::size_t{64 * 1024}}) {
        const std::string rel = "out" + std::to_string(gather);
        std::filesystem::create_directories(host('C', rel + "/WKORVELTD/SEM"));
        SetReader reader(sys());
        ASSERT_TRUE(reader.open(set_paths("C:\\WSICH-KORVELTD", 1)).ok());
        reader.set_gather_bytes(gather);
        Heard heard;
        ASSERT_TRUE(reader.unpack("C:\\" + rel, &heard).ok()) << gather;
        reader.close();
        const auto files = folder(rel + "/WKORVELTD/SEM");
        if (gather == 0) {
            first_files = files;
            first_calls = heard.calls;
            ASSERT_EQ(files.size(), 22u);
        } else {
            EXPECT_EQ(files, first_files) << gather;
            EXPECT_EQ(heard.calls, first_calls) << gather;
        }
    }
}

}  // namespace
}  // namespace backup::testing
