// The installer's state beside a simulated machine with a headless screen,
// fresh per test; drive C: is there from the start.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "setup/setup_state.h"
#include "tests/support/headless_machine.h"

namespace setup::testing {

class SetupFixture : public test_support::HeadlessMachine {
protected:
    void SetUp() override {
        HeadlessMachine::SetUp();
        if (HasFatalFailure()) return;
        drives_.clear();
        st_ = SetupState{};
        add_drive('C');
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

    SetupState st_;
};

}  // namespace setup::testing
