// Random participant sets: after the conversion the check is clean and
// every index yields exactly the expected keys in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "data/sample.h"
#include "data/tlndb.h"
#include "tests/data/conversion_fixture.h"

namespace data::testing {
namespace {

class ConversionProperty : public ConversionTest {};

// Each case writes a fresh sample folder, converts it, then rebuilds the content of all four
// indexes from the converted records alone and compares it with what the check walked out of the
// index files.
TEST_F(ConversionProperty, EveryKeyIsFoundInOrder) {
    struct Case {
        std::int64_t participants;
        std::uint64_t seed;
        int equal_percent;
    };
    // Each case gives the participant count, the seed and the percentage of records that share an
    // index 2 key; 14 and 15 participants put 14 and 15 keys into each index, the count at which
    // the engine tests show a full page splitting.
    const Case cases[] = {{1, 1, 0}, {14, 2, 0}, {15, 3, 0}, {120, 4, 30}, {700, 5, 2}, {1500, 6, 60}};
    for (const Case& c : cases) {
        SampleOptions o;
        o.participants = c.participants;
        o.seed = c.seed;
        o.equal_ix2_percent = c.equal_percent;
        std::string error;
        ASSERT_TRUE(write_sample(sys(), folder, o, error)) << error;
        // Cleared per case so that the count compared at the end covers only this conversion.
        stops_.clear();
        ASSERT_EQ(convert(), ConversionOutcome::converted);

        const CheckResult r = check_participant_files(sys(), folder);
        EXPECT_TRUE(r.clean()) << c.seed << ": " << r.faults.front();
        EXPECT_EQ(r.live_records, c.participants);

        // What each index must hold, worked out from the records alone.
        const auto recs = records_of<base::TParticipantRecord>("tlndat.dat");
        ASSERT_EQ(static_cast<std::int64_t>(recs.size()), c.participants);
        std::array<std::vector<IndexEntry>, 4> expected;
        std::map<std::string, std::int32_t> first_number;
        for (std::size_t i = 0; i < recs.size(); ++i) {
            const auto n = static_cast<std::int32_t>(i + 1);
            const auto keys = participant_keys(recs[i].data());
            for (std::size_t ix : {0u, 2u, 3u}) expected[ix].push_back({keys[ix], n});
            // emplace leaves an existing key untouched, so a later record with the same index 2
            // key is dropped and the key keeps the lowest record number.
            first_number.emplace(keys[1], n);  // the first record with a number keeps it
        }
        for (const auto& [key, n] : first_number) expected[1].push_back({key, n});
        for (auto& e : expected) {
            // Sorted with equal keys allowed, so two entries with the same key order by record
            // number, as they do in the index trees.
            std::sort(e.begin(), e.end(), [](const IndexEntry& a, const IndexEntry& b) {
                return compare_keys(IndexKey(a.key), a.record, IndexKey(b.key), b.record, true) < 0;
            });
        }
        for (std::size_t ix = 0; ix < 4; ++ix) EXPECT_EQ(r.entries[ix], expected[ix]) << "index " << ix + 1;
        // One stop is expected for each record left out of index 2: 120 participants with 100
        // distinct keys would give 20 stops.
        EXPECT_EQ(static_cast<std::int64_t>(stops_.size()),
                  c.participants - static_cast<std::int64_t>(first_number.size()));
    }
}

}  // namespace
}  // namespace data::testing
