// The behaviour of platform::System that the program relies on, written once
// and run against every backend: natively against the simulated machine,
// under Wine against the real Windows calls.
//
// A backend supplies one function, make_contract_env(), called afresh for
// every test. The environment it returns must give:
// - sys(): the System under test;
// - main_drive() and other_drive(): two drives whose roots are empty,
//   writable folders of their own for this test (leftovers of an earlier
//   test would change the answers); the current directory is the root of
//   main_drive();
// - missing_drive(): a letter that names no drive at all;
// - the hooks below. A hook answers false (or null) when the backend cannot
//   do what it asks; the test that needs it is then skipped, not failed.
//
// Operations on a closed or unknown file handle answer 103 on every backend.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/system.h"
#include "tests/platform/contract/whole_file.h"

namespace contract {

// Something kept up (a file held open, a mutex held by another process)
// for as long as the object lives.
struct Held {
    virtual ~Held() = default;
};

struct ContractEnv {
    virtual ~ContractEnv() = default;

    virtual platform::System& sys() = 0;
    virtual char main_drive() const = 0;
    virtual char other_drive() const = 0;
    virtual char missing_drive() const = 0;

    // From now on `drive` has `bytes` of room: free_space() answers that
    // figure less what the drive's files grow by from here (plus what they
    // shrink by), and a write that does not fit is cut short with 112.
    virtual bool set_free_space(char drive, std::uint64_t bytes) = 0;
    // Every operation on `drive` answers 21 until it is set back.
    virtual bool set_not_ready(char drive, bool not_ready) = 0;
    // Sets the read-only, hidden and system bits (platform::attr) of an
    // existing file or folder; `path` is spelt as sys() takes it.
    virtual bool set_attributes(const std::string& path, std::uint32_t bits) = 0;
    // The existing file `path` is held open without sharing (by another
    // program, or another handle that shares nothing) while the object lives.
    virtual std::unique_ptr<Held> hold_in_use(const std::string& path) = 0;
    // Another process creates the named mutex with initial ownership and
    // holds it while the object lives; the mutex is taken when this returns.
    virtual std::unique_ptr<Held> hold_mutex_in_other_process(const std::string& name) = 0;
    // tick_count() answers `value` now and counts on from there.
    virtual bool set_tick_count(std::uint32_t value) = 0;
};

std::unique_ptr<ContractEnv> make_contract_env();

class ContractTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = make_contract_env();
        ASSERT_TRUE(env_ != nullptr);
    }
    void TearDown() override { env_.reset(); }

    platform::System& sys() { return env_->sys(); }
    ContractEnv& env() { return *env_; }
    // "X:" of a drive letter, for building paths.
    static std::string drive(char letter) { return std::string{letter, ':'}; }
    std::string here() const { return drive(env_->main_drive()); }  // the current drive at the start
    std::string there() const { return drive(env_->other_drive()); }

    platform::Result put(const std::string& path, const std::string& bytes) { return put_file(sys(), path, bytes); }
    std::string get(const std::string& path) { return get_file(sys(), path); }

    std::unique_ptr<ContractEnv> env_;
};

}  // namespace contract
