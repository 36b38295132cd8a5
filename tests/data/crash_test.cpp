// A conversion or an index rebuild cut off at any file operation loses
// nothing: the next run ends with exactly what an uninterrupted run gives.
#include <gtest/gtest.h>

#include <string>

#include "data/reindex.h"
#include "data/sample.h"
#include "platform/fault/fault_system.h"
#include "tests/data/conversion_fixture.h"

namespace data::testing {
namespace {

using platform::fault::FaultSystem;
using platform::fault::SimulatedCrash;

// The engine's settings as a failure names them.
std::string settings(const EngineOptions& e) {
    return std::to_string(e.cache_pages) + " + " + std::to_string(e.small_cache_pages) + " slots, spill " +
           std::to_string(e.spill_bytes);
}

// Runs `work` as a process whose file layer dies after `stop` operations;
// true when it died there.
template <class Work>
bool dies_at(std::uint64_t stop, std::unique_ptr<platform::System> posix, Work work) {
    FaultSystem dying(*posix);
    dying.stop_after_file_ops(stop);
    try {
        work(dying);
    } catch (const SimulatedCrash&) {
        return true;
    }
    return false;
}

class ConversionCrash : public ConversionTest {};

TEST_F(ConversionCrash, NextRunFinishesTheJob) {
    // The conversion's own engine, and one whose small cache sends pages out
    // and back while records and pages go out in runs.
    struct Case {
        EngineOptions engine;
        std::int64_t participants;
    };
    // The spill holds a few pages: changed pages go to their files from there;
    // with four small slots, the number indexes' pages travel on their own.
    const Case cases[] = {{conversion_engine, 24},
                          {EngineOptions{12, true}, 60},
                          {EngineOptions{12, true, 5000}, 60},
                          {EngineOptions{12, true, 5000, 4}, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(settings(c.engine));
        engine_options_ = c.engine;
        SampleOptions o;
        o.participants = c.participants;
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
            ASSERT_TRUE(dies_at(stop, make_system(), [&](platform::System& dying) { convert(dying); })) << "stop " << stop;
            // A fresh process on what the crash left behind.
            auto posix = make_system();
            const ConversionOutcome again = convert(*posix);
            EXPECT_TRUE(again == ConversionOutcome::converted || again == ConversionOutcome::already_current)
                << "stop " << stop;
            EXPECT_EQ(snapshot(), reference) << "stop " << stop;
        }
    }
}

class ReindexCrash : public DataFolderTest {};

TEST_F(ReindexCrash, NextRunFinishesTheJob) {
    struct Case {
        EngineOptions engine;
        std::int64_t participants;
    };
    const Case cases[] = {{conversion_engine, 40},
                          {EngineOptions{12, true}, 60},
                          {EngineOptions{12, true, 5000}, 60},
                          {EngineOptions{12, true, 5000, 4}, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(settings(c.engine));
        SampleOptions o;
        o.participants = c.participants;
        o.version = "3.52";
        o.seed = 17;
        o.equal_ix2_percent = 10;
        std::string error;
        ASSERT_TRUE(write_sample(sys(), folder, o, error)) << error;
        // What the sample built is what a rebuild must give; the run starts
        // from index files that are damaged or gone.
        std::vector<Bytes> expected;
        for (const char* name : {"tlndat.ix1", "tlndat.ix2", "tlndat.ix3", "tlndat.ix4"}) expected.push_back(read(name));
        write("tlndat.ix1", Bytes(481 * 2, 0x77));
        std::filesystem::remove(host("tlndat.ix3"));
        const std::string before = root_ + "/before";
        save_folder(before);
        auto result = [&] {
            std::vector<Bytes> got;
            for (const char* name : {"tlndat.ix1", "tlndat.ix2", "tlndat.ix3", "tlndat.ix4"}) got.push_back(read(name));
            return got;
        };

        std::uint64_t total = 0;
        {
            auto posix = make_system();
            FaultSystem counting(*posix);
            ASSERT_EQ(rebuild_participant_indexes(counting, folder, c.engine).outcome, ReindexOutcome::rebuilt);
            total = counting.file_ops();
        }
        ASSERT_TRUE(result() == expected);
        ASSERT_GT(total, 20u);

        for (std::uint64_t stop = 0; stop < total; ++stop) {
            restore_folder(before);
            ASSERT_TRUE(dies_at(stop, make_system(), [&](platform::System& dying) { rebuild_participant_indexes(dying, folder, c.engine); })) << "stop " << stop;
            auto posix = make_system();
            ASSERT_EQ(rebuild_participant_indexes(*posix, folder, c.engine).outcome, ReindexOutcome::rebuilt)
                << "stop " << stop;
            EXPECT_TRUE(result() == expected) << "stop " << stop;
            for (std::string_view t : reindex_temporary_names) EXPECT_FALSE(exists(std::string(t))) << "stop " << stop;
            EXPECT_TRUE(check_participant_files(*posix, folder).clean()) << "stop " << stop;
        }
    }
}

}  // namespace
}  // namespace data::testing
