#include "common/copy_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/fault/fault_system.h"
#include "platform/posix/posix_system.h"

namespace {

namespace fs = std::filesystem;

// Keeps the handles that are open, so a test sees what a routine leaves open.
class TrackingSystem : public platform::posix::PosixSystem {
public:
    using PosixSystem::PosixSystem;
    platform::Result open_file(const std::string& path, platform::OpenMode mode, std::uint32_t record_size,
                               platform::FileHandle& out) override {
        const auto r = PosixSystem::open_file(path, mode, record_size, out);
        if (r == 0) open.insert(out.id);
        return r;
    }
    platform::Result create_file(const std::string& path, std::uint32_t record_size,
                                 platform::FileHandle& out) override {
        const auto r = PosixSystem::create_file(path, record_size, out);
        if (r == 0) open.insert(out.id);
        return r;
    }
    platform::Result close(platform::FileHandle f) override {
        open.erase(f.id);
        return PosixSystem::close(f);
    }
    std::set<std::uint32_t> open;
};

// Drive C: is a fresh temporary folder, the current directory its root.
class CopyFile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/korvelt-copy-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        platform::posix::PosixConfig cfg;
        cfg.drives['C'] = root_;
        sys_ = std::make_unique<TrackingSystem>(cfg);
    }
    void TearDown() override { fs::remove_all(root_); }

    static std::string pattern(std::size_t size) {
        std::string s(size, '\0');
        for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        return s;
    }
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(root_ + "/" + name, std::ios::binary) << bytes;
    }
    std::string get(const std::string& name) {
        std::ifstream in(root_ + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& name) { return fs::exists(root_ + "/" + name); }

    std::string root_;
    std::unique_ptr<TrackingSystem> sys_;
    common::RunState state;
};

TEST_F(CopyFile, CopiesEveryByteWhateverTheSize) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096},
                             std::size_t{4097}, std::size_t{10000}, std::size_t{3 * 4096}}) {
        const std::string content = pattern(size);
        put("src.dat", content);
        state.io_status = 99;
        EXPECT_TRUE(common::copy_file(*sys_, state, "C:\\src.dat", "C:\\dst.dat")) << size;
        EXPECT_EQ(state.io_status, 0) << size;
        EXPECT_EQ(get("dst.dat"), content) << size;
        EXPECT_EQ(get("src.dat"), content) << size;
        EXPECT_TRUE(sys_->open.empty()) << size;
    }
}

TEST_F(CopyFile, EmptiesAnExistingLongerTarget) {
    put("src.dat", "short");
    put("dst.dat", pattern(9000));
    EXPECT_TRUE(common::copy_file(*sys_, state, "\\src.dat", "\\dst.dat"));
    EXPECT_EQ(get("dst.dat"), "short");
}

TEST_F(CopyFile, NeedsTheSizePlus4096FreeOnTheCurrentDrive) {
    struct Case {
        std::uint64_t free;
        bool copies;
    };
    // 10,000 bytes need 14,096 free.
    for (const Case c : {Case{12000, false}, Case{14095, false}, Case{14096, true}, Case{1u << 20, true}}) {
        fs::remove(root_ + "/dst.dat");
        put("src.dat", pattern(10000));
        sys_->set_free_space('C', c.free);
        state.io_status = 0;
        EXPECT_EQ(common::copy_file(*sys_, state, "C:\\src.dat", "C:\\dst.dat"), c.copies) << c.free;
        EXPECT_EQ(exists("dst.dat"), c.copies) << c.free;
        EXPECT_EQ(state.io_status, c.copies ? 0 : platform::code::disk_full) << c.free;
        EXPECT_TRUE(sys_->open.empty());
    }
}

TEST_F(CopyFile, MissingSourceOrTargetFolderFails) {
    put("src.dat", pattern(100));
    EXPECT_FALSE(common::copy_file(*sys_, state, "C:\\none.dat", "C:\\dst.dat"));
    EXPECT_EQ(state.io_status, platform::code::file_not_found);
    EXPECT_FALSE(exists("dst.dat"));

    EXPECT_FALSE(common::copy_file(*sys_, state, "C:\\src.dat", "C:\\NOFOLDER\\dst.dat"));
    EXPECT_EQ(state.io_status, platform::code::path_not_found);
    EXPECT_TRUE(sys_->open.empty());
}

TEST_F(CopyFile, CopyOntoItselfIsRefusedAndLosesNothing) {
    fs::create_directory(root_ + "/WKORVELTD");
    const std::string content = pattern(5000);
    put("WKORVELTD/KORVELT-Handbuch.pdf", content);
    // The setup folder is the installed folder: source and target are one file.
    EXPECT_FALSE(common::copy_file(*sys_, state, "C:\\WKORVELTD\\KORVELT-Handbuch.pdf",
                                   "\\wkorveltd\\.\\korvelt-handbuch.PDF"));
    EXPECT_EQ(state.io_status, platform::code::sharing_violation);
    EXPECT_EQ(get("WKORVELTD/KORVELT-Handbuch.pdf"), content);
    EXPECT_TRUE(sys_->open.empty());
}

// A medium may lie in a deep folder: both paths are taken whole, however
// long, and a file whose name is the first 80 characters of them is neither
// read nor written.
TEST_F(CopyFile, WholePathsNameTheirFiles) {
    for (const std::size_t length : {77u, 78u, 150u, 230u}) {
        const std::string src_name = std::string(length, 's') + ".pdf";
        const std::string dst_name = std::string(length, 'd') + ".pdf";
        const std::string src_cut = ("C:\\" + src_name).substr(3, 77);
        const std::string dst_cut = ("C:\\" + dst_name).substr(3, 77);
        put(src_name, "whole " + std::to_string(length));
        if (src_cut != src_name) put(src_cut, "cut");
        EXPECT_TRUE(common::copy_file(*sys_, state, "C:\\" + src_name, "C:\\" + dst_name)) << length;
        EXPECT_EQ(get(dst_name), "whole " + std::to_string(length));
        if (dst_cut != dst_name) {
            EXPECT_FALSE(exists(dst_cut)) << length;
        }
    }
}

TEST_F(CopyFile, AFailureAfterTheTargetWasCreatedLeavesNoPartialCopy) {
    using platform::fault::Op;
    struct Case {
        const char* what;
        Op op;
        const char* pattern;
        platform::Result code;
        std::uint32_t after;
    };
    const Case cases[] = {
        {"short write after the first block", Op::write, "*DST.DAT", platform::code::short_write, 1},
        {"disk full on the first block", Op::write, "*DST.DAT", platform::code::disk_full, 0},
        {"source unreadable midway", Op::read, "*SRC.DAT", platform::code::not_ready, 2},
    };
    const std::string content = pattern(10000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("src.dat", content);
        platform::fault::FaultSystem faulty(*sys_);
        faulty.fail(c.op, c.pattern, c.code, c.after);
        EXPECT_FALSE(common::copy_file(faulty, state, "C:\\src.dat", "C:\\dst.dat"));
        EXPECT_EQ(state.io_status, c.code);
        EXPECT_FALSE(exists("dst.dat"));
        EXPECT_TRUE(sys_->open.empty());
        EXPECT_EQ(get("src.dat"), content);
    }
}

TEST_F(CopyFile, TargetThatCannotBeCreatedLeavesTheSourceClosed) {
    put("src.dat", "x");
    put("dst.dat", "held");
    platform::fault::FaultSystem faulty(*sys_);
    faulty.mark_in_use("C:\\dst.dat");
    EXPECT_FALSE(common::copy_file(faulty, state, "C:\\src.dat", "C:\\dst.dat"));
    EXPECT_EQ(state.io_status, platform::code::sharing_violation);
    EXPECT_TRUE(sys_->open.empty());
    EXPECT_EQ(get("dst.dat"), "held");
}

}  // namespace
