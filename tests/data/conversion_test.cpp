// The conversion of participant data from 3.51 to 3.52.
#include <gtest/gtest.h>

#include <random>

#include "platform/fault/fault_system.h"
#include "tests/data/conversion_fixture.h"

namespace data::testing {
namespace {

using base::TParticipantRecord;
using base::TParticipantRecord351;
using platform::fault::FaultSystem;
using platform::fault::Op;

// The exact text shown when the data are older than 3.51; tests compare whole message lists
// against it.
const std::string too_old_text = "UPDATE auf Version 3.51 fehlt, bitte zuerst einspielen";

// Adds helpers that write an old-format folder and prove that a refused run left every file as it
// was.
class Conversion : public ConversionTest {
protected:
    void write_old(const std::vector<TParticipantRecord351>& records) { write("tlndat.dat", keyed_file(records)); }
    // Removes every entry of the simulated drive's folder, for cases that need files absent or
    // spelled differently from what an earlier case left.
    void empty_folder() const {
        for (const auto& entry : std::filesystem::directory_iterator(host(""))) std::filesystem::remove(entry.path());
    }
    // The master record and the old participant file as written, to hold a
    // run that must leave them alone against.
    struct Written {
        Bytes master;
        Bytes participants;
    };
    // Returns the bytes just written, so expect_untouched can later compare them byte for byte.
    Written write_folder(const std::string& version, const std::vector<TParticipantRecord351>& records) {
        write_master(version);
        write_old(records);
        return {read("stamm.dat"), read("tlndat.dat")};
    }
    // Besides the two files being unchanged, neither working-copy name nor any index file may
    // exist, so a refused run cannot have begun a copy or an index.
    void expect_untouched(const Written& before) {
        EXPECT_EQ(read("stamm.dat"), before.master);
        EXPECT_EQ(read("tlndat.dat"), before.participants);
        for (const char* name : {"htlndat.dat", "htlndat.$$$", "tlndat.ix1", "tlndat.ix2", "tlndat.ix3", "tlndat.ix4"})
            EXPECT_FALSE(exists(name)) << name;
    }
};

TEST_F(Conversion, VersionDecidesWhetherToConvert) {
    struct Case {
        const char* version;
        ConversionOutcome outcome;
        std::uint8_t run_ok;
        bool told_too_old;
    };
    // An empty version and any version below 3.51 are too old; 3.52 and later leave the files
    // alone and set run_ok to 1.
    const Case cases[] = {
        {"3.52", ConversionOutcome::already_current, 1, false},
        {"3.6", ConversionOutcome::already_current, 1, false},  // newer data is never "converted" back
        {"", ConversionOutcome::too_old, 0, true},
        {"3.5", ConversionOutcome::too_old, 0, true},
        {"3.40", ConversionOutcome::too_old, 0, true},
    };
    // messages_ collects across calls, so it is emptied per case; write_folder overwrites both
    // files, so each case starts from the same data.
    for (const Case& c : cases) {
        messages_.clear();
        const Written before = write_folder(c.version, {old_record("1", "A"), old_record("2", "B")});
        EXPECT_EQ(convert(), c.outcome) << c.version;
        EXPECT_EQ(state_.run_ok, c.run_ok) << c.version;
        EXPECT_EQ(messages_, c.told_too_old ? std::vector<std::string>{too_old_text} : std::vector<std::string>{})
            << c.version;
        expect_untouched(before);
    }
}

// Names with umlauts check that index 1 sorts the keys' Latin-1 bytes in byte order.
TEST_F(Conversion, ConvertsLiveRecordsAndRebuildsTheIndexes) {
    write_master("3.51");
    write_old(
        {old_record("100", "Müller", "Jörg"), old_record("200", "Öztürk", "Ayla"), old_record("300", "Groß", "Anna")});
    const Bytes master_before = read("stamm.dat");
    EXPECT_EQ(convert(), ConversionOutcome::converted);
    EXPECT_EQ(state_.run_ok, 1);
    EXPECT_TRUE(messages_.empty());
    EXPECT_FALSE(exists("htlndat.dat"));
    EXPECT_FALSE(exists("htlndat.$$$"));
    // One header slot plus three converted records, 1529 bytes each.
    EXPECT_EQ(read("tlndat.dat").size(), 4u * 1529u);
    const Bytes master_after = read("stamm.dat");
    EXPECT_EQ(master().data_version(), "3.52");
    // Only the version changed in the master record.
    for (std::size_t i = 0; i < master_after.size(); ++i) {
        if (i < 102 || i > 107) {
            ASSERT_EQ(master_after[i], master_before[i]) << i;
        }
    }
    const Snapshot s = snapshot();
    EXPECT_TRUE(s.faults.empty()) << s.faults.front();
    // Index 1 lists names in byte order, 'G' (0x47) before 'M' (0x4D) before 0xD6, with record
    // numbers 3, 1, 2 from write order; index 2 lists the participant numbers.
    EXPECT_EQ(s.entries[0], (std::vector<IndexEntry>{{"Gro\xDF", 3}, {"M\xFCller", 1}, {"\xD6zt\xFCrk", 2}}));
    EXPECT_EQ(s.entries[1], (std::vector<IndexEntry>{{"100", 1}, {"200", 2}, {"300", 3}}));
}

// An empty old file must still give a header-only data file and four index files, each nothing but
// a header followed by zeros.
TEST_F(Conversion, HeaderOnlyFileGivesEmptyFiles) {
    write_master("3.51");
    write_old({});
    EXPECT_EQ(convert(), ConversionOutcome::converted);
    const Bytes data = read("tlndat.dat");
    ASSERT_EQ(data.size(), 1529u);
    EXPECT_EQ(base::TFileHeader::decode(data.data()), (base::TFileHeader{-1, 0, 0, 1529}));
    // Each size is one index page, 5 + 14 × (key length + 9): 481 for keys of 25, 201 for 5, 593
    // for 33 and 243 for 8.
    const std::pair<const char*, std::uint16_t> indexes[] = {
        {"tlndat.ix1", 481}, {"tlndat.ix2", 201}, {"tlndat.ix3", 593}, {"tlndat.ix4", 243}};
    for (const auto& [name, size] : indexes) {
        const Bytes b = read(name);
        ASSERT_EQ(b.size(), size) << name;
        EXPECT_EQ(base::TFileHeader::decode(b.data()), (base::TFileHeader{-1, 0, 0, size})) << name;
        EXPECT_TRUE(std::all_of(b.begin() + 14, b.end(), [](std::uint8_t x) { return x == 0; })) << name;
    }
    EXPECT_TRUE(snapshot().faults.empty());
}

// Records 2 and 4 are written deleted; the three survivors keep their order and take numbers 1 to
// 3, as index 2 shows.
TEST_F(Conversion, DeletedRecordsAreDroppedAndTheRestRenumbered) {
    write_master("3.51");
    write_old({old_record("1", "A"), old_record("2", "B", "", true), old_record("3", "C"),
               old_record("4", "D", "", true), old_record("5", "E")});
    EXPECT_EQ(convert(), ConversionOutcome::converted);
    const auto recs = records_of<TParticipantRecord>("tlndat.dat");
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].ix2_field(), "1");
    EXPECT_EQ(recs[1].ix2_field(), "3");
    EXPECT_EQ(recs[2].ix2_field(), "5");
    // A free link of 0 marks a live record, so no converted record is left on a free chain.
    for (const auto& r : recs) EXPECT_EQ(r.free_link(), 0);
    EXPECT_EQ(snapshot().entries[1], (std::vector<IndexEntry>{{"1", 1}, {"3", 2}, {"5", 3}}));
    EXPECT_EQ(stats_.deleted_records, 2);
}

// Fills every byte from 4 onward with 1 to 251, never 0, so a byte wrongly carried into a cleared
// place shows as non-zero.
TEST_F(Conversion, FieldsMoveToTheirNewPlaces) {
    TParticipantRecord351 old;
    // Every byte of the old record carries a value, including the bytes that are not taken over.
    for (std::size_t i = 4; i < TParticipantRecord351::size; ++i)
        old.data()[i] = static_cast<std::uint8_t>(i % 251 + 1);
    // Each pair gives a text field's offset in the old record and a value short enough for it; the
    // field at 972 moves to 1218 in the new layout, the others keep their offsets.
    const std::pair<std::size_t, std::string> texts[] = {{4, "N1"},     {10, "Name"},  {36, "Vorname"}, {57, "t57"},
                                                         {88, "P"},     {92, "S"},     {98, "t98"},     {124, "t124"},
                                                         {161, "t161"}, {222, "t222"}, {241, "t241"},   {260, "t260"},
                                                         {341, "t341"}, {452, "t452"}, {533, "t533"},   {972, "t972"}};
    for (const auto& [off, s] : texts) {
        old.data()[off] = static_cast<std::uint8_t>(s.size());
        std::memcpy(old.data() + off + 1, s.data(), s.size());
    }
    // Byte 447 and the four bytes at 448 are values, not texts, and must come over unchanged.
    old.data()[447] = 0x47;
    base::put_u32le(old.data() + 448, 0x11223344);
    old.set_code_count(3);
    // All 70 old code slots are filled but the count says 3, so only the first three may reach the
    // new record.
    for (std::size_t i = 1; i <= 70; ++i) old.set_code(i, base::ShortString<4>("C" + std::to_string(i)));
    old.data()[965] = 0xA1;
    old.data()[970] = 0xA2;
    old.data()[971] = 0xA3;
    write_master("3.51");
    write_old({old});
    ASSERT_EQ(convert(), ConversionOutcome::converted);
    const auto recs = records_of<TParticipantRecord>("tlndat.dat");
    ASSERT_EQ(recs.size(), 1u);
    const TParticipantRecord& r = recs[0];
    for (const auto& [off, s] : texts) {
        const std::size_t to = off == 972 ? 1218 : off;
        EXPECT_EQ(r.data()[to], s.size()) << off;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + to + 1), s.size()), s) << off;
    }
    EXPECT_EQ(r.data()[447], 0x47);
    EXPECT_EQ(base::get_u32le(r.data() + 448), 0x11223344u);
    EXPECT_EQ(r.code_count(), 3);
    for (std::size_t i = 1; i <= 3; ++i) EXPECT_EQ(r.code(i), "C" + std::to_string(i));
    // Codes 4 to 120 must have a zero length byte: uncounted old codes are not taken, and slots 71
    // to 120 have no old counterpart.
    for (std::size_t i = 4; i <= 120; ++i) EXPECT_EQ(r.data()[TParticipantRecord::code_offset(i)], 0) << i;
    EXPECT_EQ(r.data()[1215], 0xA1);
    EXPECT_EQ(r.data()[1216], 0xA2);
    EXPECT_EQ(r.data()[1217], 0xA3);
    EXPECT_EQ(r.free_link(), 0);
    // Everything past the last field, which ends at 1218 + 1 + 10 = 1229, must be zero.
    for (std::size_t i = 1229; i < TParticipantRecord::size; ++i) ASSERT_EQ(r.data()[i], 0) << i;
}

TEST(FieldCopy, AnyOldBytesGiveWhatTheFieldRuleGives) {
    // The rule field by field: texts as length and characters cut to the
    // field and zero after, values as bytes, the codes cleared and the
    // counted ones taken; every other byte of the new record stays as it was.
    struct Field {
        std::size_t from, to, max;
        bool text;
    };
    const Field fields[] = {{4, 4, 5, true},       {10, 10, 25, true},     {36, 36, 20, true},   {57, 57, 30, true},
                            {88, 88, 3, true},     {92, 92, 5, true},      {98, 98, 25, true},   {124, 124, 36, true},
                            {161, 161, 60, true},  {222, 222, 18, true},   {241, 241, 18, true}, {260, 260, 80, true},
                            {341, 341, 105, true}, {447, 447, 1, false},   {448, 448, 4, false}, {452, 452, 80, true},
                            {533, 533, 80, true},  {965, 1215, 1, false},  {970, 1216, 1, false}, {971, 1217, 1, false},
                            {972, 1218, 10, true}};
    // Models a text copy: a length byte of 7 in a 5-byte field gives length 5 and five characters,
    // and every byte past the length up to the field's end becomes 0.
    auto text = [](const std::uint8_t* from, std::uint8_t* to, std::size_t max) {
        const std::size_t len = std::min<std::size_t>(from[0], max);
        to[0] = static_cast<std::uint8_t>(len);
        for (std::size_t i = 1; i <= max; ++i) to[i] = i <= len ? from[i] : 0;
    };
    // A fixed seed keeps the 2000 rounds the same on every run, so the round number in a failure
    // can be replayed.
    std::mt19937 random(351);
    for (int round = 0; round < 2000; ++round) {
        TParticipantRecord351 old;
        for (std::size_t i = 0; i < TParticipantRecord351::size; ++i) old.data()[i] = static_cast<std::uint8_t>(random());
        // Lengths within, at and beyond their fields, and counts up to past 70.
        for (const Field& f : fields)
            if (f.text && random() % 2) old.data()[f.from] = static_cast<std::uint8_t>(random() % (f.max + 3));
        // One round in three takes any count up to 255; the others take counts below 75, which
        // crowd around the limit of 70.
        old.data()[614] = static_cast<std::uint8_t>(round % 3 == 0 ? random() : random() % 75);
        // Code lengths from 0 to 6 include lengths past the four characters a code holds.
        for (std::size_t i = 1; i <= 70; ++i)
            if (random() % 2) old.data()[TParticipantRecord351::code_offset(i)] = static_cast<std::uint8_t>(random() % 7);
        TParticipantRecord got;
        TParticipantRecord want;
        // got and want start from the same random bytes, so every byte the copy should leave alone
        // must still match.
        for (std::size_t i = 0; i < TParticipantRecord::size; ++i)
            got.data()[i] = want.data()[i] = static_cast<std::uint8_t>(random());
        // copy_participant reports whether the code count had to be cut.
        const bool cut = copy_participant(old, got);

        for (const Field& f : fields) {
            if (f.text) text(old.data() + f.from, want.data() + f.to, f.max);
            else std::memcpy(want.data() + f.to, old.data() + f.from, f.max);
        }
        const std::size_t count = old.data()[614];
        const std::size_t taken = std::min<std::size_t>(count, 70);
        want.data()[614] = static_cast<std::uint8_t>(taken);
        // All 120 new code slots of 5 bytes are cleared, then the first `taken` receive their old
        // codes, cut to four characters.
        for (std::size_t i = 1; i <= 120; ++i) {
            std::memset(want.data() + TParticipantRecord::code_offset(i), 0, 5);
            if (i <= taken) text(old.data() + TParticipantRecord351::code_offset(i), want.data() + TParticipantRecord::code_offset(i), 4);
        }
        // A count of 90 takes 70 codes and reports a cut; a count of 70 takes all of them and
        // reports none.
        ASSERT_EQ(cut, count > 70) << round;
        for (std::size_t i = 0; i < TParticipantRecord::size; ++i) ASSERT_EQ(got.data()[i], want.data()[i]) << "round " << round << ", byte " << i;
    }
}

// A count of 90 over 70 filled slots: the new record keeps 70 codes, slots 71 to 120 are empty,
// and one cut record is counted.
TEST_F(Conversion, CodeCountAboveSeventyIsCut) {
    TParticipantRecord351 old = old_record("1", "A");
    for (std::size_t i = 1; i <= 70; ++i) old.set_code(i, base::ShortString<4>(std::to_string(i)));
    old.set_code_count(90);
    write_master("3.51");
    write_old({old});
    ASSERT_EQ(convert(), ConversionOutcome::converted);
    const auto r = records_of<TParticipantRecord>("tlndat.dat").at(0);
    EXPECT_EQ(r.code_count(), 70);
    for (std::size_t i = 1; i <= 70; ++i) EXPECT_EQ(r.code(i), std::to_string(i));
    for (std::size_t i = 71; i <= 120; ++i) EXPECT_EQ(r.code(i), "");
    EXPECT_EQ(stats_.codes_cut, 1);
}

// The repeated number 777 is refused by index 2 alone: all three records are stored, index 2 holds
// only the first 777 (record 1), and the other indexes hold all three.
TEST_F(Conversion, SecondEqualParticipantNumberIsReportedOnce) {
    write_master("3.51");
    write_old({old_record("777", "A"), old_record("1", "B"), old_record("777", "C")});
    ASSERT_EQ(convert(), ConversionOutcome::converted);
    // One stop, with place 0, text 55, kind 1 and code 0, for the third record only.
    EXPECT_EQ(stops_, (std::vector<FileStop>{{0, 55, 1, 0}}));
    EXPECT_EQ(records_of<TParticipantRecord>("tlndat.dat").size(), 3u);
    const Snapshot s = snapshot();
    EXPECT_TRUE(s.faults.empty());
    EXPECT_EQ(s.entries[1], (std::vector<IndexEntry>{{"1", 2}, {"777", 1}}));
    EXPECT_EQ(s.entries[0].size(), 3u);
    EXPECT_EQ(s.entries[2].size(), 3u);
    EXPECT_EQ(s.entries[3].size(), 3u);
    // The report reached the master record on disk.
    EXPECT_EQ(master().stop_kind(), 1);
    EXPECT_EQ(master().stop_place(), 0);
}

// Each case blocks the working copy in another way; the run must stop before touching anything and
// say so in one message.
TEST_F(Conversion, NoWorkingCopyMeansNoConversion) {
    struct Case {
        const char* what;
        std::function<void(platform::posix::PosixSystem&, FaultSystem&)> arrange;
    };
    // The first case leaves 1000 bytes free on drive C; the others fail one operation, with the
    // given code, on files that match the pattern.
    const Case cases[] = {
        {"too little space", [](auto& posix, auto&) { posix.set_free_space('C', 1000); }},
        {"old file held by another program", [](auto&, auto& f) { f.fail(Op::open_file, "*\\TLNDAT.DAT", 32); }},
        {"copy not renamable", [](auto&, auto& f) { f.fail(Op::rename_file, "", 5); }},
        {"copy not openable", [](auto&, auto& f) { f.fail(Op::open_file, "*HTLNDAT.DAT", 5); }},
        {"copy not readable", [](auto&, auto& f) { f.fail(Op::read, "*HTLNDAT.DAT", 5); }},
    };
    // Twenty old records make a file far larger than the 1000 bytes of free space set in the first
    // case.
    std::vector<TParticipantRecord351> many;
    for (int i = 0; i < 20; ++i) many.push_back(old_record(std::to_string(i), "X"));
    for (const Case& c : cases) {
        messages_.clear();
        const Written before = write_folder("3.51", many);
        // A fresh pair of systems per case, so faults set for one case do not carry into the next.
        auto posix = make_system();
        FaultSystem faulty(*posix);
        c.arrange(*posix, faulty);
        EXPECT_EQ(convert(faulty), ConversionOutcome::not_started) << c.what;
        EXPECT_EQ(state_.run_ok, 0) << c.what;
        ASSERT_EQ(messages_.size(), 1u) << c.what;
        EXPECT_NE(messages_[0].find("Umsetzung nicht möglich"), std::string::npos) << messages_[0];
        EXPECT_NE(messages_[0].find("unverändert"), std::string::npos) << messages_[0];
        expect_untouched(before);
    }
}

TEST_F(Conversion, AnOldFileHeldForAMomentIsWaitedFor) {
    // A virus scanner looks at the file the restore has just written, and
    // the rename to the working copy is refused for a while.
    struct Case {
        const char* what;
        std::uint32_t refusals;
        platform::Result code;
        ConversionOutcome want;
        std::uint32_t waited_ms;
    };
    // Expected totals: two sharing refusals wait 150 ms and one lock refusal 50 ms; endless
    // sharing refusals stop at 2000 ms and refuse the run; path_not_found is not waited for at
    // all.
    const Case cases[] = {
        {"held twice", 2, platform::code::sharing_violation, ConversionOutcome::converted, 150},
        {"locked once", 1, platform::code::lock_violation, ConversionOutcome::converted, 50},
        {"held throughout", UINT32_MAX, platform::code::sharing_violation, ConversionOutcome::not_started, 2000},
        {"a refusal that does not pass", UINT32_MAX, platform::code::path_not_found, ConversionOutcome::not_started, 0},
    };
    // With patient_, the fixture's hooks add each wait to waited_ms_ instead of sleeping.
    patient_ = true;
    std::vector<TParticipantRecord351> recs;
    for (int i = 0; i < 30; ++i) recs.push_back(old_record(std::to_string(i), "N" + std::to_string(i % 4)));
    for (const Case& c : cases) {
        // Emptied per case because a converted case leaves index files that expect_untouched in a
        // later refused case would find.
        empty_folder();
        messages_.clear();
        waited_ms_ = 0;
        const Written before = write_folder("3.51", recs);
        auto posix = make_system();
        FaultSystem faulty(*posix);
        // Only renames matching the old data file are refused, c.refusals times, with the case's
        // code.
        faulty.fail(Op::rename_file, "*\\TLNDAT.DAT", c.code, 0, c.refusals);
        EXPECT_EQ(convert(faulty), c.want) << c.what;
        EXPECT_EQ(waited_ms_, c.waited_ms) << c.what;
        if (c.want == ConversionOutcome::converted) {
            const Snapshot s = snapshot();
            EXPECT_TRUE(s.faults.empty()) << c.what;
            EXPECT_EQ(s.live_records.size(), recs.size()) << c.what;
            EXPECT_FALSE(s.copy_left) << c.what;
        } else {
            ASSERT_EQ(messages_.size(), 1u) << c.what;
            // The refusal message carries the platform code, in the form "(Fehler " plus the code
            // and ")".
            EXPECT_NE(messages_[0].find("(Fehler " + std::to_string(c.code) + ")"), std::string::npos) << messages_[0];
            expect_untouched(before);
        }
    }
}

TEST_F(Conversion, AnOldFileThatCannotGoBackStaysTheWorkingCopy) {
    // The working copy cannot be read, and the old file cannot take its own
    // name again: the data wait whole in the copy, and the next run takes
    // them from there.
    write_master("3.51");
    write_old({old_record("1", "A"), old_record("2", "B")});
    const Bytes original = read("tlndat.dat");
    {
        // This system and its faults live only inside the braces; the second run below goes
        // through the fixture's own system.
        auto posix = make_system();
        FaultSystem faulty(*posix);
        faulty.fail(Op::read, "*HTLNDAT.DAT", 5);
        // Renames fail with code 5 after one has gone through; the checks below bear that out: the
        // old file became the copy and could not return.
        faulty.fail(Op::rename_file, "", 5, 1);
        EXPECT_EQ(convert(faulty), ConversionOutcome::stopped);
    }
    EXPECT_EQ(state_.run_ok, 0);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("htlndat.dat erhalten"), std::string::npos) << messages_[0];
    EXPECT_EQ(read("htlndat.dat"), original);
    EXPECT_FALSE(exists("tlndat.dat"));
    // The master record still says 3.51, so the next run converts again.
    EXPECT_EQ(master().data_version(), "3.51");
    // The second run, free of faults, finds the working copy and takes the data from it.
    EXPECT_EQ(convert(), ConversionOutcome::converted);
    EXPECT_TRUE(stats_.resumed);
    const Snapshot s = snapshot();
    EXPECT_TRUE(s.faults.empty());
    EXPECT_EQ(s.live_records.size(), 2u);
    EXPECT_FALSE(s.copy_left);
}

// Without stamm.dat the failure goes to check_io_failed with place 1 and code 2, and no working
// copy is made.
TEST_F(Conversion, MissingMasterFileIsAFileFailureAtPlaceOne) {
    write_old({old_record("1", "A")});
    EXPECT_EQ(convert(), ConversionOutcome::not_started);
    EXPECT_EQ(io_failures_, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 2}}));
    EXPECT_EQ(state_.run_ok, 0);
    EXPECT_FALSE(exists("htlndat.dat"));
}

// Each case fails one create with code 5; the run stops with the listed place, and a clean second
// run finishes from the working copy.
TEST_F(Conversion, FailedCreatesAreReportedWithTheirPlaces) {
    struct Case {
        const char* pattern;
        FileStop stop;
    };
    const Case cases[] = {
        {"*TLNDAT.DAT", {93002, 55, 1, 0}},  // a failed data-file create shows only in engine_ok
        {"*TLNDAT.IX1", {93003, 55, 1, 5}}, {"*TLNDAT.IX2", {93005, 55, 1, 5}},
        {"*TLNDAT.IX3", {93007, 55, 1, 5}}, {"*TLNDAT.IX4", {93009, 55, 1, 5}},
    };
    for (const Case& c : cases) {
        stops_.clear();
        write_master("3.51");
        write_old({old_record("1", "A"), old_record("2", "B")});
        const Bytes original = read("tlndat.dat");
        auto posix = make_system();
        FaultSystem faulty(*posix);
        faulty.fail(Op::create_file, c.pattern, 5);
        EXPECT_EQ(convert(faulty), ConversionOutcome::stopped) << c.pattern;
        EXPECT_EQ(stops_, std::vector<FileStop>{c.stop}) << c.pattern;
        // The old data wait in the working copy; the master record still says 3.51.
        EXPECT_EQ(read("htlndat.dat"), original);
        EXPECT_EQ(master().data_version(), "3.51");
        EXPECT_EQ(state_.run_ok, 0);
        // The next run finishes the job.
        EXPECT_EQ(convert(), ConversionOutcome::converted) << c.pattern;
        // The old file became the working copy before anything was created.
        EXPECT_TRUE(stats_.resumed) << c.pattern;
        const Snapshot s = snapshot();
        EXPECT_TRUE(s.faults.empty());
        EXPECT_EQ(s.live_records.size(), 2u);
        EXPECT_FALSE(s.copy_left);
        // Index files left by the finished run are deleted, so the next case starts from only the
        // master record and the old data file.
        for (const char* n : {"tlndat.ix1", "tlndat.ix2", "tlndat.ix3", "tlndat.ix4"}) std::remove(host(n).c_str());
    }
}

TEST_F(Conversion, WriteFailureMidwayKeepsTheOldDataForTheNextRun) {
    // The engine as described writes every page on its own; the conversion's
    // engine writes an index's pages in runs at its close, so its second
    // write of tlndat.ix1 is already one with pages in it. With two slots and
    // a spill of one page, that write sends a page on from the spill mid-run.
    struct Case {
        EngineOptions engine;
        std::uint32_t writes_before;
    };
    // writes_before is how many writes to tlndat.ix1 pass before one fails with code 112: three
    // for the default engine, one for the other two.
    const Case cases[] = {{EngineOptions{}, 3}, {conversion_engine, 1}, {EngineOptions{2, true, 700}, 1}};
    for (const Case& c : cases) {
        // Labels any failure in the loop with the case's slot count and spill size.
        SCOPED_TRACE(std::to_string(c.engine.cache_pages) + " slots, spill " + std::to_string(c.engine.spill_bytes));
        engine_options_ = c.engine;
        messages_.clear();
        std::vector<TParticipantRecord351> recs;
        for (int i = 0; i < 40; ++i) recs.push_back(old_record(std::to_string(i), "Name" + std::to_string(i % 7)));
        write_master("3.51");
        write_old(recs);
        // Any working copy is removed first, so this run starts from tlndat.dat.
        std::filesystem::remove(host("htlndat.dat"));
        const Bytes original = read("tlndat.dat");
        auto posix = make_system();
        FaultSystem faulty(*posix);
        faulty.fail(Op::write, "*TLNDAT.IX1", 112, c.writes_before);
        EXPECT_EQ(convert(faulty), ConversionOutcome::stopped);
        // After the failed write the master record still says 3.51 and the copy holds the old file
        // byte for byte, so the second run can redo everything.
        EXPECT_EQ(master().data_version(), "3.51");
        EXPECT_EQ(read("htlndat.dat"), original);
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_NE(messages_[0].find("htlndat.dat erhalten"), std::string::npos);
        EXPECT_EQ(convert(), ConversionOutcome::converted);
        const Snapshot s = snapshot();
        EXPECT_TRUE(s.faults.empty());
        EXPECT_EQ(s.live_records.size(), 40u);
    }
}

TEST_F(Conversion, LeftWorkingCopyIsTheSource) {
    // An earlier run was cut off after the working copy was complete and
    // "tlndat.dat" had been rebuilt in part.
    write_master("3.51");
    const std::vector<TParticipantRecord351> recs = {old_record("1", "A"), old_record("2", "B"), old_record("3", "C")};
    write("htlndat.dat", keyed_file(recs));
    // Two records' worth of 0x33 bytes play the half-rebuilt new file; the run must ignore them
    // and use the complete copy.
    write("tlndat.dat", Bytes(1529 * 2, 0x33));
    EXPECT_EQ(convert(), ConversionOutcome::converted);
    EXPECT_TRUE(stats_.resumed);
    const Snapshot s = snapshot();
    EXPECT_TRUE(s.faults.empty());
    ASSERT_EQ(s.live_records.size(), 3u);
    EXPECT_FALSE(s.copy_left);
}

TEST_F(Conversion, PartialCopyBesideIntactOldFileIsNotTheSource) {
    // A copy cut off half way (as a plain copy under the final name would
    // leave it) must not replace the intact old file as the source.
    write_master("3.51");
    const std::vector<TParticipantRecord351> recs = {old_record("1", "A"), old_record("2", "B"), old_record("3", "C")};
    const Bytes whole = keyed_file(recs);
    write("tlndat.dat", whole);
    // The copy holds only the first 2 × 1283 bytes of the whole file, so it cannot pass for
    // complete.
    write("htlndat.dat", Bytes(whole.begin(), whole.begin() + 2 * 1283));
    EXPECT_EQ(convert(), ConversionOutcome::converted);
    // resumed stays false because the source was tlndat.dat, not the copy.
    EXPECT_FALSE(stats_.resumed);
    const Snapshot s = snapshot();
    EXPECT_TRUE(s.faults.empty());
    EXPECT_EQ(s.live_records.size(), 3u);
    EXPECT_FALSE(s.copy_left);
}

TEST_F(Conversion, TheNewDataFileKeepsTheOldSpelling) {
    // A restored set writes its names in capitals. The old data file gives
    // the spelling; after a run cut off right after the working copy was
    // made, the old index files give it.
    struct Case {
        const char* what;
        const char* old_data;  // nullptr: only the working copy is there
        const char* index_spelling;
        const char* want;
    };
    const Case cases[] = {
        {"capitals", "TLNDAT.DAT", "TLNDAT.IX", "TLNDAT.DAT"},
        {"small letters", "tlndat.dat", "tlndat.ix", "tlndat.dat"},
        {"mixed", "TlnDat.Dat", "tlndat.ix", "TlnDat.Dat"},
        {"cut after the rename, capitals", nullptr, "TLNDAT.IX", "TLNDAT.DAT"},
        {"cut after the rename, small letters", nullptr, "tlndat.ix", "tlndat.dat"},
    };
    const std::vector<TParticipantRecord351> recs = {old_record("1", "A"), old_record("2", "B")};
    for (const Case& c : cases) {
        empty_folder();
        write_master("3.51");
        if (c.old_data) write(c.old_data, keyed_file(recs));
        else write("htlndat.dat", keyed_file(recs));
        // Four index files of 20 bytes each under the case's spelling; they must be replaced, not
        // left beside new ones.
        for (char n = '1'; n <= '4'; ++n) write(std::string(c.index_spelling) + n, Bytes(20, 0x11));
        ASSERT_EQ(convert(), ConversionOutcome::converted) << c.what;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(host(""))) names.push_back(entry.path().filename());
        // The new data file must carry exactly the spelling in want.
        EXPECT_NE(std::find(names.begin(), names.end(), c.want), names.end()) << c.what;
        EXPECT_EQ(names.size(), 6u) << c.what;  // stamm.dat, the data file, four index files
        auto system = make_system();
        const CheckResult check = check_participant_files(*system, folder);
        EXPECT_TRUE(check.clean()) << c.what;
        EXPECT_EQ(check.live_records, 2) << c.what;
    }
}

// With data already at 3.52 nothing is converted, but a leftover working copy is deleted.
TEST_F(Conversion, SpareWorkingCopyGoesWhenDataAreCurrent) {
    write_master("3.52");
    write("htlndat.dat", keyed_file(std::vector<TParticipantRecord351>{old_record("1", "A")}));
    EXPECT_EQ(convert(), ConversionOutcome::already_current);
    EXPECT_FALSE(exists("htlndat.dat"));
}

// A data file already in the new layout under a master record that says 3.51 is refused with one
// message, and nothing is touched.
TEST_F(Conversion, NewLayoutUnderAnOldVersionIsRefused) {
    write_master("3.51");
    write("tlndat.dat", keyed_file(std::vector<TParticipantRecord>{TParticipantRecord{}}));
    const Written before{read("stamm.dat"), read("tlndat.dat")};
    EXPECT_EQ(convert(), ConversionOutcome::not_started);
    EXPECT_EQ(state_.run_ok, 0);
    ASSERT_EQ(messages_.size(), 1u);
    expect_untouched(before);
}

// When reserve_memory refuses, a stop at place 2710 with code 1005 comes before any file changes.
TEST_F(Conversion, WithoutMemoryNothingChanges) {
    const Written before = write_folder("3.51", {old_record("1", "A")});
    ConversionHooks h = hooks();
    h.reserve_memory = [](std::size_t) { return false; };
    ParticipantConversion conversion(sys(), state_, h);
    EXPECT_EQ(conversion.run(), ConversionOutcome::not_started);
    EXPECT_EQ(stops_, (std::vector<FileStop>{{2710, 55, 1, 1005}}));
    EXPECT_EQ(state_.run_ok, 0);
    expect_untouched(before);
}

TEST_F(Conversion, ParticipantRoutinesUseTheRecordBuffer) {
    // The routines on their own, as the conversion drives them.
    ParticipantConversion conversion(sys(), state_, hooks());
    // After reset_participant_engine no participant files are open, so the close that follows does
    // nothing.
    conversion.reset_participant_engine();
    EXPECT_EQ(conversion.participant_files_open, 0);
    conversion.close_participant_files();  // nothing open: nothing happens
    EXPECT_FALSE(exists("tlndat.dat"));
    conversion.create_participant_files();
    EXPECT_EQ(conversion.participant_files_open, 1);
    // Index 1 gets the surname, index 2 the participant number and index 3 the first name.
    conversion.participant_record.set_ix1_field(base::ShortString<25>::from_utf8("Äbersold"));
    conversion.participant_record.set_ix2_field(base::ShortString<5>("42"));
    conversion.participant_record.set_ix3_field(base::ShortString<20>::from_utf8("Jürgen"));
    // The first add stores record 1, as participant_ref shows, and builds the composite keys.
    conversion.add_participant(1, 2, 3, 4, 5);
    EXPECT_EQ(conversion.participant_ref, 1);
    // key3_text is the surname with Ä written as AE, padded to 25 characters (9 + 16 spaces), then
    // the first name in Latin-1.
    EXPECT_EQ(conversion.key3_text.str(), std::string("AEbersold") + std::string(16, ' ') + "J\xFCrgen");
    // The index-4 key here is eight spaces.
    EXPECT_EQ(conversion.key4_text.str(), std::string(8, ' '));
    conversion.add_participant(1, 2, 3, 4, 5);  // same number again: refused by index 2 only
    // The refused duplicate still becomes record 2; its stop reports place 3.
    EXPECT_EQ(conversion.participant_ref, 2);
    EXPECT_EQ(stops_, (std::vector<FileStop>{{3, 55, 1, 0}}));
    conversion.close_participant_files();
    EXPECT_EQ(conversion.participant_files_open, 0);
    const CheckResult c = check_participant_files(sys(), folder);
    EXPECT_TRUE(c.faults.empty());
    // Index 2 holds the number once, for record 1, while index 3 holds both records.
    EXPECT_EQ(c.entries[1], (std::vector<IndexEntry>{{"42", 1}}));
    EXPECT_EQ(c.entries[2].size(), 2u);
}

}  // namespace
}  // namespace data::testing
