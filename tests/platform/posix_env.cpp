// The contract environment of the simulated machine: two fresh temporary
// folders as drives C: and D:, seen through the fault decorator (which
// provides "in use" and otherwise passes every call on).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/fault/fault_system.h"
#include "platform/posix/posix_system.h"
#include "tests/platform/contract/contract_fixture.h"

namespace contract {
namespace {

class ProcessHolder : public Held {
public:
    ProcessHolder(pid_t pid, int release_fd) : pid_(pid), release_fd_(release_fd) {}
    ~ProcessHolder() override {
        ::close(release_fd_);  // the child reads end-of-file and ends
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

private:
    pid_t pid_;
    int release_fd_;
};

class InUse : public Held {
public:
    InUse(platform::fault::FaultSystem& sys, std::string path) : sys_(sys), path_(std::move(path)) {
        sys_.mark_in_use(path_);
    }
    ~InUse() override { sys_.release_in_use(path_); }

private:
    platform::fault::FaultSystem& sys_;
    std::string path_;
};

class PosixEnv : public ContractEnv {
public:
    PosixEnv() {
        char tmpl[] = "/tmp/korvelt-contract-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        std::filesystem::create_directory(root_ + "/c");
        std::filesystem::create_directory(root_ + "/d");
        config_.drives = {{'C', root_ + "/c"}, {'D', root_ + "/d"}};
        config_.current_directory = "C:\\";
        config_.mutex_folder = root_ + "/mutex";
        posix_ = std::make_unique<platform::posix::PosixSystem>(config_);
        fault_ = std::make_unique<platform::fault::FaultSystem>(*posix_);
    }
    ~PosixEnv() override {
        fault_.reset();
        posix_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    platform::System& sys() override { return *fault_; }
    char main_drive() const override { return 'C'; }
    char other_drive() const override { return 'D'; }
    char missing_drive() const override { return 'Q'; }

    bool set_free_space(char drive, std::uint64_t bytes) override {
        posix_->set_free_space(drive, bytes);
        return true;
    }
    bool set_not_ready(char drive, bool not_ready) override {
        posix_->set_not_ready(drive, not_ready);
        return true;
    }
    bool set_attributes(const std::string& path, std::uint32_t bits) override {
        return posix_->set_attributes(path, bits) == platform::code::ok;
    }
    std::unique_ptr<Held> hold_in_use(const std::string& path) override {
        return std::make_unique<InUse>(*fault_, path);
    }
    std::unique_ptr<Held> hold_mutex_in_other_process(const std::string& name) override {
        int ready[2], release[2];
        if (::pipe(ready) != 0) return nullptr;
        if (::pipe(release) != 0) return nullptr;
        pid_t pid = ::fork();
        if (pid < 0) return nullptr;
        if (pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            char answer = 'n';
            {
                platform::posix::PosixSystem other(config_);
                platform::MutexHandle m;
                bool existed = false;
                if (other.create_mutex(name, true, m, existed) == platform::code::ok && !existed) answer = 'y';
                if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
                char c;
                while (::read(release[0], &c, 1) > 0) {
                }
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char answer = 'n';
        if (::read(ready[0], &answer, 1) != 1) answer = 'n';
        ::close(ready[0]);
        auto holder = std::make_unique<ProcessHolder>(pid, release[1]);
        if (answer != 'y') ADD_FAILURE() << "the second process could not take mutex " << name;
        return holder;
    }
    bool set_tick_count(std::uint32_t value) override {
        posix_->set_tick_count(value);
        return true;
    }

private:
    std::string root_;
    platform::posix::PosixConfig config_;
    std::unique_ptr<platform::posix::PosixSystem> posix_;
    std::unique_ptr<platform::fault::FaultSystem> fault_;
};

}  // namespace

std::unique_ptr<ContractEnv> make_contract_env() { return std::make_unique<PosixEnv>(); }

}  // namespace contract
