// A simulated machine whose drives are temporary host folders, a headless
// screen and a run context over both, fresh per test. The parts are built on
// first use, so a fixture can still shape drives and screen in its SetUp.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "common/run_context.h"
#include "forms/headless/headless.h"
#include "platform/posix/posix_system.h"

namespace test_support {

class HeadlessMachine : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/korvelt-run-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        ctx_.reset();
        session_.reset();
        sys_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    platform::posix::PosixConfig config() const {
        platform::posix::PosixConfig c;
        c.drives = drives_;
        c.current_directory = start_;
        c.mutex_folder = root_ + "/mutex";
        return c;
    }
    platform::posix::PosixSystem& sys() {
        if (!sys_) sys_ = std::make_unique<platform::posix::PosixSystem>(config());
        return *sys_;
    }
    forms::headless::Session& session() {
        if (!session_) session_ = std::make_unique<forms::headless::Session>(screen_);
        return *session_;
    }
    common::RunContext& ctx() {
        if (!ctx_) ctx_ = std::make_unique<common::RunContext>(sys(), session().app);
        return *ctx_;
    }
    forms::headless::ScriptedUser& user() { return session().user(); }
    forms::headless::Transcript& transcript() { return session().transcript(); }

    std::string root_;
    std::map<char, std::string> drives_;  // letter -> host folder
    std::string start_ = "C:\\";
    forms::headless::HeadlessConfig screen_;
    std::unique_ptr<platform::posix::PosixSystem> sys_;
    std::unique_ptr<forms::headless::Session> session_;
    std::unique_ptr<common::RunContext> ctx_;
};

}  // namespace test_support
