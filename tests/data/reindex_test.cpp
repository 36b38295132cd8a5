// Rebuilding the index files of a 3.52 folder: the same files as the
// conversion builds, and the old ones kept whenever the new ones are not
// complete.
#include "data/reindex.h"

#include <gtest/gtest.h>

#include <functional>

#include "data/check.h"
#include "data/sample.h"
#include "platform/fault/fault_system.h"
#include "tests/data/data_fixture.h"

namespace data::testing {
namespace {

using platform::fault::FaultSystem;
using platform::fault::Op;

constexpr std::array<const char*, 4> index_files = {"tlndat.ix1", "tlndat.ix2", "tlndat.ix3", "tlndat.ix4"};

class Reindex : public DataFolderTest {
protected:
    void make_sample(std::int64_t participants) {
        SampleOptions o;
        o.participants = participants;
        o.version = "3.52";
        o.seed = 31;
        o.equal_ix2_percent = 10;
        o.deleted_percent = 20;
        std::string error;
        ASSERT_TRUE(write_sample(sys(), folder, o, error)) << error;
    }
    std::array<Bytes, 4> indexes() const {
        std::array<Bytes, 4> out;
        for (std::size_t i = 0; i < 4; ++i) out[i] = read(index_files[i]);
        return out;
    }
    bool temporaries_left() const {
        for (std::string_view t : reindex_temporary_names) {
            if (exists(std::string(t))) return true;
        }
        return false;
    }
};

TEST_F(Reindex, SameFilesAsTheSampleWithDeletedRecordsAndRepeatedNumbers) {
    // The sample's index files come from the engine as described (10 slots),
    // over the live records under their own numbers, holes and all.
    make_sample(900);
    const auto expected = indexes();
    std::filesystem::remove(host("tlndat.ix2"));
    const ReindexResult r = rebuild_participant_indexes(sys(), folder);
    ASSERT_EQ(r.outcome, ReindexOutcome::rebuilt) << r.message;
    EXPECT_EQ(r.live_records, 900);
    EXPECT_EQ(r.deleted_records, 181);
    EXPECT_EQ(r.records, 1081);
    EXPECT_FALSE(r.partial_record);
    ASSERT_FALSE(r.left_out_of_ix2.empty());
    const CheckResult c = check_participant_files(sys(), folder);
    EXPECT_TRUE(c.clean()) << c.faults.front();
    // Exactly the numbers the index leaves out are the ones reported.
    EXPECT_EQ(static_cast<std::size_t>(c.live_records) - c.entries[1].size(), r.left_out_of_ix2.size());
    for (const RepeatedNumber& rep : r.left_out_of_ix2) {
        for (const IndexEntry& e : c.entries[1]) {
            if (e.key == rep.number) {
                EXPECT_LT(e.record, rep.record) << rep.number;
            }
        }
    }
    const auto got = indexes();
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(got[i] == expected[i]) << index_files[i];
    EXPECT_FALSE(temporaries_left());
}

TEST_F(Reindex, FailedWriteKeepsTheOldIndexFiles) {
    make_sample(300);
    // Damaged index files the run is meant to replace; they must survive a run that cannot finish.
    write("tlndat.ix3", Bytes(593 * 3, 0x5A));
    const auto before = indexes();
    struct Case {
        Op op;
        const char* pattern;
        platform::Result code;
        platform::Result reported;  // the code the result names
    };
    const Case cases[] = {
        {Op::write, "*TLNDAT.$I3", 112, 112},  // disk full while the new index 3 grows: 112, as unpack says it
        {Op::write, "*TLNDAT.$I2", 5, 5},      // a folder it may not write: no participant number is "repeated"
        {Op::flush, "*TLNDAT.$I4", 21, platform::code::short_write},  // the last one cannot be made safe
        {Op::read, "*TLNDAT.DAT", 21, 21},     // the data file fails half way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto posix = make_system();
        FaultSystem faulty(*posix);
        faulty.fail(c.op, c.pattern, c.code, c.op == Op::read ? 3 : 0);
        const ReindexResult r = rebuild_participant_indexes(faulty, folder);
        EXPECT_EQ(r.outcome, ReindexOutcome::failed);
        EXPECT_EQ(r.failure_code, c.reported) << r.message;
        if (c.op == Op::write) {
            EXPECT_TRUE(r.left_out_of_ix2.empty()) << r.left_out_of_ix2.size();
        }
        EXPECT_NE(r.message.find("bleiben unverändert"), std::string::npos) << r.message;
        EXPECT_EQ(indexes(), before);
        EXPECT_FALSE(temporaries_left());
    }
    EXPECT_EQ(rebuild_participant_indexes(sys(), folder).outcome, ReindexOutcome::rebuilt);
    EXPECT_TRUE(check_participant_files(sys(), folder).clean());
}

TEST_F(Reindex, IndexInUseIsNamedAndTheNextRunFinishes) {
    make_sample(200);
    const auto expected = indexes();
    write("tlndat.ix4", Bytes(10, 1));
    auto posix = make_system();
    FaultSystem faulty(*posix);
    faulty.mark_in_use(path("tlndat.ix4"));
    const ReindexResult r = rebuild_participant_indexes(faulty, folder);
    EXPECT_EQ(r.outcome, ReindexOutcome::incomplete);
    EXPECT_EQ(r.failure_code, 32);
    EXPECT_NE(r.message.find("tlndat.ix4 lässt sich nicht ersetzen (Fehler 32)"), std::string::npos) << r.message;
    EXPECT_FALSE(temporaries_left());
    faulty.release_in_use(path("tlndat.ix4"));
    EXPECT_EQ(rebuild_participant_indexes(faulty, folder).outcome, ReindexOutcome::rebuilt);
    EXPECT_EQ(indexes(), expected);
}

TEST_F(Reindex, RefusesWhatIsNotA352Folder) {
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* message;
    };
    const Case cases[] = {
        {"3.51", [this] { write_master("3.51"); }, "Version \"3.51\", nicht 3.52"},
        {"newer", [this] { write_master("3.60"); }, "Version \"3.60\", nicht 3.52"},
        {"prefix", [this] { write_master("3.5"); }, "Version \"3.5\", nicht 3.52"},
        {"no master", [this] { std::filesystem::remove(host("stamm.dat")); },
         "stamm.dat lässt sich nicht öffnen (Fehler 2)"},
        {"short master", [this] { write("stamm.dat", Bytes(200, 0)); }, "kürzer als ein Stammsatz"},
        {"old layout", [this] { write("tlndat.dat", keyed_file(std::vector{old_record("1", "A")})); },
         "Sätze zu 1283 Bytes statt 1529"},
        {"no data", [this] { std::filesystem::remove(host("tlndat.dat")); },
         "tlndat.dat lässt sich nicht öffnen (Fehler 2)"},
        {"empty data", [this] { write("tlndat.dat", Bytes(100, 0)); }, "keinen vollständigen Kopfsatz"},
        // A damaged data file: the old index files may be the last list of what it lost.
        {"cut data",
         [this] {
             Bytes d = read("tlndat.dat");
             d.resize(d.size() - 700);
             write("tlndat.dat", d);
         },
         "kein Vielfaches von 1529"},
        {"free chain outside the file",
         [this] {
             Bytes d = read("tlndat.dat");
             base::put_i32le(d.data(), 99999);
             write("tlndat.dat", d);
         },
         "als ersten freien Satz 99999"},
        {"root field of a data file",
         [this] {
             Bytes d = read("tlndat.dat");
             base::put_i32le(d.data() + 8, 3);
             write("tlndat.dat", d);
         },
         "im Wurzelfeld 3 statt 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_sample(40);
        c.make();
        const auto before = indexes();
        const Bytes data = read("tlndat.dat");
        const ReindexResult r = rebuild_participant_indexes(sys(), folder);
        EXPECT_EQ(r.outcome, ReindexOutcome::refused);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        EXPECT_EQ(indexes(), before);
        EXPECT_EQ(read("tlndat.dat"), data);
        EXPECT_FALSE(temporaries_left());
    }
}

}  // namespace
}  // namespace data::testing
