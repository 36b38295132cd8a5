// A simulated machine whose drives are temporary host folders, a headless
// screen and the installer's state, fresh per test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "common/run_context.h"
#include "forms/headless/headless.h"
#include "platform/posix/posix_system.h"
#include "setup/setup_state.h"

namespace setup::testing {

class SetupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/korvelt-h4setup-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        drives_.clear();
        st_ = SetupState{};
        add_drive('C');
    }
    void TearDown() override {
        ctx_.reset();
        session_.reset();
        sys_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // Drives must be added before the first use of sys() / ctx().
    std::string add_drive(char letter) {
        std::string dir = root_ + "/" + std::string(1, static_cast<char>(letter - 'A' + 'a'));
        std::filesystem::create_directories(dir);
        drives_[letter] = dir;
        return dir;
    }
    void add_installation(char letter) {
        std::filesystem::create_directories((drives_.count(letter) ? drives_[letter] : add_drive(letter)) +
                                            "/WKORVELTD");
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

    // Every host entry below the drives with its size and time: "nothing touched" compares two of these.
    std::map<std::string, std::string> host_tree() const {
        std::map<std::string, std::string> out;
        for (const auto& [letter, dir] : drives_) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
                std::string v = e.is_directory() ? "dir" : std::to_string(e.file_size());
                v += " " + std::to_string(e.last_write_time().time_since_epoch().count());
                out[e.path().string()] = v;
            }
        }
        return out;
    }

    std::string root_;
    std::map<char, std::string> drives_;
    std::string start_ = "C:\\";
    forms::headless::HeadlessConfig screen_;
    std::unique_ptr<platform::posix::PosixSystem> sys_;
    std::unique_ptr<forms::headless::Session> session_;
    std::unique_ptr<common::RunContext> ctx_;
    SetupState st_;
};

}  // namespace setup::testing
