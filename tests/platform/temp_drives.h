// Fresh host folders for drives C: and D: of a simulated machine, removed
// again with the fixture.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/posix/posix_system.h"

namespace platform::testing {

class TempDrives : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/korvelt-posix-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        std::filesystem::create_directory(c_ = root_ + "/c");
        std::filesystem::create_directory(d_ = root_ + "/d");
        sys_ = std::make_unique<posix::PosixSystem>(config());
    }
    void TearDown() override {
        sys_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    posix::PosixConfig config() const {
        posix::PosixConfig c;
        c.drives = {{'C', c_}, {'D', d_}};
        c.mutex_folder = root_ + "/mutex";
        return c;
    }
    posix::PosixSystem& sys() { return *sys_; }

    static void host_write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string host_read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return "<missing>";
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Whole file through the system, records of one byte.
    static Result put(System& sys, const std::string& path, const std::string& bytes) {
        FileHandle f;
        if (Result rc = sys.create_file(path, 1, f)) return rc;
        std::uint32_t done = 0;
        Result rc = sys.write(f, bytes.data(), static_cast<std::uint32_t>(bytes.size()), done);
        Result rc2 = sys.close(f);
        return rc ? rc : rc2;
    }
    static std::string get(System& sys, const std::string& path) {
        FileHandle f;
        if (sys.open_file(path, OpenMode::read_only, 1, f)) return "<cannot open>";
        std::uint64_t n = 0;
        sys.file_bytes(f, n);
        std::string s(n, '\0');
        std::uint32_t done = 0;
        sys.read(f, s.data(), static_cast<std::uint32_t>(n), done);
        sys.close(f);
        s.resize(done);
        return s;
    }

    std::string root_, c_, d_;
    std::unique_ptr<posix::PosixSystem> sys_;
};

}  // namespace platform::testing
