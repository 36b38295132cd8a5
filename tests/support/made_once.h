// A scratch folder that a test program fills once, the first time a test
// asks for it, and removes when the program ends: sample data, a medium or
// an installation that many cases copy or read.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace test_support {

class MadeOnce {
public:
    // `fill` receives the new folder; the folder's name begins with `prefix`.
    MadeOnce(const std::string& prefix, const std::function<void(const std::string&)>& fill) {
        std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
        if (!::mkdtemp(tmpl.data())) return;
        dir_ = tmpl;
        fill(dir_);
    }
    ~MadeOnce() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    MadeOnce(const MadeOnce&) = delete;
    MadeOnce& operator=(const MadeOnce&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return dir_; }

private:
    std::string dir_;
};

}  // namespace test_support
