// A temporary host folder standing for drive C: of a simulated machine.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/posix/posix_system.h"

namespace backup_test {

// Owns a freshly made host folder and a PosixSystem whose drive 'C' is mapped onto it. The folder
// is deleted when the object is destroyed, so copying is deleted: two copies would each delete the
// same folder.
class TempDrive {
public:
    TempDrive() {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvelt-backup-XXXXXX").string();
        // mkdtemp fills in the trailing XXXXXX of the pattern in place, which is why it gets the
        // string's writable buffer.
        root_ = ::mkdtemp(pattern.data());
        platform::posix::PosixConfig config;
        config.drives['C'] = root_.string();
        sys_ = std::make_unique<platform::posix::PosixSystem>(std::move(config));
    }
    ~TempDrive() {
        // The system is released before its drive folder is removed, so it is already gone while
        // remove_all runs.
        sys_.reset();
        // This overload of remove_all reports failures through ec instead of throwing, so the
        // destructor never throws and a leftover folder is ignored.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    platform::posix::PosixSystem& sys() { return *sys_; }
    const std::filesystem::path& root() const { return root_; }
    // Host path of "C:\a\b" given as "a/b".
    std::filesystem::path host(const std::string& relative) const { return root_ / relative; }

private:
    std::filesystem::path root_;
    std::unique_ptr<platform::posix::PosixSystem> sys_;
};

}  // namespace backup_test
