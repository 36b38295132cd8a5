// A conversion cut off at any file operation loses nothing: the next run
// ends with exactly what an uninterrupted run gives.
#include <gtest/gtest.h>

#include "data/sample.h"
#include "platform/fault/fault_system.h"
#include "tests/data/conversion_fixture.h"

namespace data::testing {
namespace {

using platform::fault::FaultSystem;
using platform::fault::SimulatedCrash;

class ConversionCrash : public ConversionTest {};

TEST_F(ConversionCrash, NextRunFinishesTheJob) {
    SampleOptions o;
    o.participants = 24;
    o.seed = 99;
    o.equal_ix2_percent = 10;
    std::string error;
    ASSERT_TRUE(write_sample(sys(), folder, o, error)) << error;
    const std::string before = root_ + "/before";
    save_folder(before);

    // The uninterrupted run, counting its file operations.
    std::uint64_t total = 0;
    {
        auto posix = make_system();
        FaultSystem counting(*posix);
        ASSERT_EQ(convert(counting), ConversionOutcome::converted);
        total = counting.file_ops();
    }
    const Snapshot reference = snapshot();
    ASSERT_TRUE(reference.faults.empty());
    ASSERT_FALSE(reference.copy_left);
    ASSERT_GT(total, 50u);

    for (std::uint64_t stop = 0; stop < total; ++stop) {
        restore_folder(before);
        bool crashed = false;
        {
            auto posix = make_system();
            FaultSystem dying(*posix);
            dying.stop_after_file_ops(stop);
            try {
                convert(dying);
            } catch (const SimulatedCrash&) {
                crashed = true;
            }
        }
        ASSERT_TRUE(crashed) << "stop " << stop;
        // A fresh process on what the crash left behind.
        auto posix = make_system();
        const ConversionOutcome again = convert(*posix);
        EXPECT_TRUE(again == ConversionOutcome::converted || again == ConversionOutcome::already_current)
            << "stop " << stop;
        EXPECT_EQ(snapshot(), reference) << "stop " << stop;
    }
}

}  // namespace
}  // namespace data::testing
