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
#include "tests/platform/contract/whole_file.h"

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
    static Result put(System& sys, const std::string& path, const std::string& bytes) {
        return contract::put_file(sys, path, bytes);
    }
    static std::string get(System& sys, const std::string& path) { return contract::get_file(sys, path); }

    std::string root_, c_, d_;
    std::unique_ptr<posix::PosixSystem> sys_;
};

}  // namespace platform::testing
