// The backup counter fuzz target's core over a few counter files, so every
// native test run covers it: readable counters number the next set, others
// count as zeros, and a counter out of range makes no set.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "base/records/backup_catalogue.h"
#include "fuzz/backup_counter_core.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes counter(std::int32_t last, std::size_t size = base::TBackupCounter::size) {
    base::TBackupCounter c;
    c.values = {last, 1, 2, 3, 4, 5};
    Bytes b(base::TBackupCounter::size);
    c.encode(b.data());
    b.resize(size, 0x33);
    return b;
}

TEST(BackupCounterFuzzCore, CounterFilesNumberTheNextSet) {
    struct Case {
        const char* what;
        Bytes input;
        bool readable;
        bool set_made;
    };
    const std::vector<Case> cases = {
        {"empty file", {}, false, true},
        {"23 bytes", counter(7, 23), false, true},
        {"zeros", counter(0), true, true},
        {"longer file", counter(41, 40), true, true},
        {"wraps after 9998", counter(9998), true, true},
        {"last possible set", counter(99998), true, true},
        {"beyond the last set", counter(99999), true, false},
        {"largest number", counter(INT_MAX), true, false},
        {"minus one", counter(-1), true, true},
        {"most negative", counter(INT_MIN), true, false},
    };
    backup_counter_fuzz::CounterHarness harness;
    for (const auto& c : cases) {
        const auto o = harness.run(c.input.data(), c.input.size());
        EXPECT_EQ(o.violation, "") << c.what;
        EXPECT_EQ(o.readable, c.readable) << c.what;
        EXPECT_EQ(o.set_made, c.set_made) << c.what;
    }
}

}  // namespace
