// A test of korvelt-tool commands called in-process on a fresh host folder
// below /tmp, removed after the test: runs one command and keeps what it
// printed to stdout.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "tools/commands.h"

namespace test_support {

class ToolFolderTest : public ::testing::Test {
protected:
    // `prefix` names the folder, so that one left behind tells whose it was.
    explicit ToolFolderTest(const char* prefix) : prefix_(prefix) {}

    void SetUp() override {
        std::string tmpl = "/tmp/" + prefix_ + "-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // Runs one command; its exit code, and what it printed in `out`.
    int run(int (*cmd)(const tools::Args&), const tools::Args& args) {
        ::testing::internal::CaptureStdout();
        const int rc = cmd(args);
        out = ::testing::internal::GetCapturedStdout();
        return rc;
    }

    std::string root_;
    std::string out;

private:
    std::string prefix_;
};

}  // namespace test_support
