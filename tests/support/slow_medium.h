// A slow medium (a USB stick, a network share) for the tests of windows that
// must stay alive while a step reads through it: every read of a file whose
// path holds `slow_part` takes `ms_per_read` on the system's clock, which
// otherwise stands still. It tells the longest stretch of that clock
// without a round of message handling on the headless screen, from the
// first slow read up to the first file the run creates after it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "base/cp1252.h"
#include "forms/headless/headless.h"
#include "platform/fault/fault_system.h"

namespace test_support {

class SlowMedium : public platform::fault::FaultSystem {
public:
    SlowMedium(platform::System& inner, const forms::headless::HeadlessBackend& screen, std::string slow_part,
               std::uint32_t ms_per_read)
        : FaultSystem(inner), screen_(screen), slow_part_(base::cp1252_upper(slow_part)), step_(ms_per_read) {}

    platform::Result open_file(const std::string& path, platform::OpenMode mode, std::uint32_t record_size,
                               platform::FileHandle& out) override {
        const platform::Result r = FaultSystem::open_file(path, mode, record_size, out);
        if (r == platform::code::ok && base::cp1252_upper(path).find(slow_part_) != std::string::npos)
            slow_.insert(out.id);
        return r;
    }
    platform::Result create_file(const std::string& path, std::uint32_t record_size,
                                 platform::FileHandle& out) override {
        if (slow_reads_ > 0) measuring_ = false;
        return FaultSystem::create_file(path, record_size, out);
    }
    platform::Result close(platform::FileHandle f) override {
        slow_.erase(f.id);
        return FaultSystem::close(f);
    }
    platform::Result read(platform::FileHandle f, void* buffer, std::uint32_t count, std::uint32_t& done) override {
        if (measuring_ && slow_.count(f.id)) {
            if (slow_reads_ == 0 || screen_.message_rounds() != rounds_) {
                rounds_ = screen_.message_rounds();
                last_round_ = ticks_;
            }
            ++slow_reads_;
            ticks_ += step_;
            longest_ = std::max(longest_, ticks_ - last_round_);
        }
        return FaultSystem::read(f, buffer, count, done);
    }
    std::uint32_t tick_count() override { return ticks_; }

    // Slow reads measured, and the longest stretch between message rounds.
    std::uint32_t slow_reads() const { return slow_reads_; }
    std::uint32_t longest_without_messages() const { return longest_; }

private:
    const forms::headless::HeadlessBackend& screen_;
    std::string slow_part_;
    std::uint32_t step_;
    std::set<std::uint32_t> slow_;
    bool measuring_ = true;
    std::uint32_t ticks_ = 1000;
    std::uint32_t slow_reads_ = 0;
    std::uint64_t rounds_ = 0;
    std::uint32_t last_round_ = 0;
    std::uint32_t longest_ = 0;
};

}  // namespace test_support
