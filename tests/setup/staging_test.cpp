// The staging on its own and as the extraction drives it: refusals that
// pass after a moment, an old file that will not go back, the customer's
// attributes, and the ".pdf" rule by the entry's name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "common/patience.h"
#include "setup/staging.h"
#include "tests/setup/package_fixture.h"

namespace setup::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using platform::fault::Op;
namespace code = platform::code;
namespace attr = platform::attr;

// Tries again on 5, 32 and 33 only, with waits that add up to two seconds.
TEST(Patience, TriesAgainOnlyOnTransientRefusals) {
    struct Case {
        std::vector<platform::Result> answers;  // of the tries in turn; the last one repeats
        platform::Result result;
        int tries;
        std::uint32_t waited_ms;
    };
    const Case cases[] = {
        {{0}, 0, 1, 0},
        {{2}, 2, 1, 0},
        {{112}, 112, 1, 0},
        {{32, 0}, 0, 2, 50},
        {{33, 33, 0}, 0, 3, 150},
        {{5, 32, 33, 5, 2}, 2, 5, 550},
        {{5, 5, 5, 5, 5, 5, 5, 0}, 0, 8, 2000},
        {{32}, 32, 8, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.answers));
        int tries = 0;
        std::uint32_t waited = 0;
        const platform::Result r = common::with_patience(
            [&] {
                const auto i = std::min<std::size_t>(static_cast<std::size_t>(tries), c.answers.size() - 1);
                ++tries;
                return c.answers[i];
            },
            [&](std::uint32_t ms) { waited += ms; });
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(tries, c.tries);
        EXPECT_EQ(waited, c.waited_ms);
    }
}

class Staged : public PackageFixture {
protected:
    std::string failure(const std::string& tail) const {
        return "message \"\" \"Probleme bei der Installation;Fehler :" + tail + " Bitte wenden Sie sich an VALNOR\"";
    }
    // An older installation of the two program files on D:.
    void older_installation() {
        PackageImage p = with_catalogue();
        p.add("\\WKORVELTD\\KORVELT.EXE", "neu exe").add("\\WKORVELTD\\hilfe.txt", "neu hilfe");
        put_medium(p);
        put('D', "WKORVELTD/KORVELT.EXE", "alt exe");
        put('D', "WKORVELTD/hilfe.txt", "alt hilfe");
    }
    std::uint32_t ticks() { return session().app.tick_count(); }
    std::uint32_t bits_of(const std::string& path) {
        std::uint32_t bits = 0;
        EXPECT_EQ(sys().get_attributes(path, bits), 0) << path;
        return bits & (attr::read_only | attr::hidden | attr::system);
    }
};

// A virus scanner that holds a file the run has just written: a refusal
// that passes within the waits installs exactly, one that stays ends as
// before, and no refusal makes the run wait more than two seconds.
TEST_F(Staged, TransientRefusalsAreWaitedOut) {
    constexpr std::uint32_t always = UINT32_MAX;
    struct Case {
        const char* what;
        Op op;
        const char* pattern;
        std::uint32_t times;
        platform::Result code;
        std::string tail;  // of the stop's message; empty: installed
    };
    const std::vector<Case> cases = {
        {"temporary not created once", Op::create_file, "*\\KORVELT.EXE.KVTMP", 1, 32, ""},
        {"temporary not created until the last try", Op::create_file, "*\\KORVELT.EXE.KVTMP", 7, 33, ""},
        {"temporary never created", Op::create_file, "*\\KORVELT.EXE.KVTMP", always, 33,
         "6/33\\WKORVELTD\\KORVELT.EXE"},
        {"old file given no second name once", Op::link_file, "*\\KORVELT.EXE.KVOLD.KVTMP", 1, 32, ""},
        {"old file given no second name", Op::link_file, "*\\KORVELT.EXE.KVOLD.KVTMP", always, 32,
         "6/32\\WKORVELTD\\KORVELT.EXE"},
        {"new file not put in place once", Op::rename_file, "*\\KORVELT.EXE.KVTMP", 1, 5, ""},
        {"new file not put in place six times", Op::rename_file, "*\\KORVELT.EXE.KVTMP", 6, 32, ""},
        {"new file never put in place", Op::rename_file, "*\\KORVELT.EXE.KVTMP", always, 5,
         "6/5\\WKORVELTD\\KORVELT.EXE"},
        {"old file not deleted once", Op::delete_file, "*\\KORVELT.EXE.KVOLD.KVTMP", 1, 32, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        older_installation();
        faults().fail(c.op, c.pattern, c.code, 0, c.times);
        if (!c.tail.empty()) user().enter();
        const std::uint32_t start = ticks();
        extract();
        const std::uint32_t waited = ticks() - start;
        EXPECT_TRUE(temporaries().empty()) << temporaries().front();
        if (c.tail.empty()) {
            EXPECT_EQ(run().state.run_ok, 1);
            EXPECT_TRUE(messages().empty()) << transcript().text();
            EXPECT_EQ(get('D', "WKORVELTD/KORVELT.EXE"), "neu exe");
            EXPECT_EQ(get('D', "WKORVELTD/hilfe.txt"), "neu hilfe");
            // At most the two seconds of one refusal, and a little for the rest of the run.
            EXPECT_LT(waited, 2100u);
        } else {
            EXPECT_EQ(run().state.run_ok, 0);
            EXPECT_THAT(messages(), ElementsAre(failure(c.tail)));
            EXPECT_EQ(get('D', "WKORVELTD/KORVELT.EXE"), "alt exe");
            EXPECT_EQ(get('D', "WKORVELTD/hilfe.txt"), "alt hilfe");
            // Two seconds for the refusal, a little for the rest of the run.
            EXPECT_GE(waited, 2000u);
            EXPECT_LT(waited, 2100u);
        }
    }
}

// A stop after KORVELT.EXE is in place puts its old file back; when that
// fails for a moment it is tried again, and when it fails every time the
// new files keep waiting, the message says what to do, and the next run
// puts the old file back first and then installs whole.
TEST_F(Staged, TheWayBackIsNeverLost) {
    for (const std::uint32_t times : {1u, UINT32_MAX}) {
        const bool every_time = times == UINT32_MAX;
        SCOPED_TRACE(every_time ? "fails every time" : "fails once");
        TearDown();
        SetUp();
        older_installation();
        ASSERT_EQ(sys().set_attributes("D:\\WKORVELTD\\KORVELT.EXE", attr::read_only), 0);
        faults().fail(Op::rename_file, "*\\HILFE.TXT.KVTMP", code::access_denied);
        faults().fail(Op::rename_file, "*\\KORVELT.EXE.KVOLD.KVTMP", code::sharing_violation, 0, times);
        user().enter();
        if (every_time) user().enter();
        extract();
        EXPECT_EQ(run().state.run_ok, 0);
        const auto shown = messages();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), failure("6/5\\WKORVELTD\\hilfe.txt"));
        EXPECT_EQ(get('D', "WKORVELTD/hilfe.txt"), "alt hilfe");
        if (!every_time) {
            EXPECT_EQ(shown.size(), 1u);
            EXPECT_EQ(get('D', "WKORVELTD/KORVELT.EXE"), "alt exe");
            EXPECT_EQ(bits_of("D:\\WKORVELTD\\KORVELT.EXE"), attr::read_only);
            EXPECT_TRUE(temporaries().empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_THAT(shown[1], HasSubstr("starten Sie die Installation noch einmal"));
        // The state the next run can finish: the old file waits, and so do the new ones.
        EXPECT_EQ(get('D', "WKORVELTD/KORVELT.EXE"), "neu exe");
        EXPECT_EQ(get('D', "WKORVELTD/KORVELT.EXE.kvold.kvtmp"), "alt exe");
        EXPECT_EQ(get('D', "WKORVELTD/hilfe.txt.kvtmp"), "neu hilfe");

        // The next run, the refusals gone: first the old installation is
        // whole again (with its bit), then it is replaced as a whole.
        faults().clear_faults();
        EXPECT_TRUE(finish_cut_run(faults(), {"D:\\WKORVELTD\\KORVELT.EXE", "D:\\WKORVELTD\\hilfe.txt"}, {}));
        EXPECT_EQ(get('D', "WKORVELTD/KORVELT.EXE"), "alt exe");
        EXPECT_EQ(bits_of("D:\\WKORVELTD\\KORVELT.EXE"), attr::read_only);
        EXPECT_TRUE(temporaries().empty());
        extract();
        EXPECT_EQ(run().state.run_ok, 1);
        EXPECT_EQ(get('D', "WKORVELTD/KORVELT.EXE"), "neu exe");
        EXPECT_EQ(get('D', "WKORVELTD/hilfe.txt"), "neu hilfe");
        EXPECT_TRUE(temporaries().empty());
    }
}

// The same run on the leftovers without the separate clearing: the run
// itself finishes what the stopped one left.
TEST_F(Staged, TheNextRunFinishesWhatAStopThatCouldNotGoBackLeft) {
    older_installation();
    faults().fail(Op::rename_file, "*\\HILFE.TXT.KVTMP", code::access_denied);
    faults().fail(Op::rename_file, "*\\KORVELT.EXE.KVOLD.KVTMP", code::sharing_violation);
    user().enter();
    user().enter();
    extract();
    ASSERT_EQ(messages().size(), 2u);
    faults().clear_faults();
    extract();
    EXPECT_EQ(run().state.run_ok, 1);
    EXPECT_EQ(messages().size(), 2u) << transcript().text();
    EXPECT_EQ(get('D', "WKORVELTD/KORVELT.EXE"), "neu exe");
    EXPECT_EQ(get('D', "WKORVELTD/hilfe.txt"), "neu hilfe");
    EXPECT_TRUE(temporaries().empty());
}

// Hidden and system as the customer set them, after the replacement; a
// read-only file is replaced by a writable one, at once.
TEST_F(Staged, AttributesAsTheCustomerSetThem) {
    struct Case {
        std::uint32_t before, after;
    };
    const Case cases[] = {
        {attr::hidden, attr::hidden},
        {attr::system, attr::system},
        {attr::hidden | attr::system, attr::hidden | attr::system},
        {attr::read_only | attr::hidden, attr::hidden},
        {attr::read_only, 0},
    };
    for (const bool links : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.before) + (links ? " with links" : " without links"));
            TearDown();
            SetUp();
            older_installation();
            if (!links) sys().set_no_hard_links('D', true);
            ASSERT_EQ(sys().set_attributes("D:\\WKORVELTD\\KORVELT.EXE", c.before), 0);
            const std::uint32_t start = ticks();
            extract();
            // A mark is no refusal to wait out.
            EXPECT_LT(ticks() - start, 500u);
            EXPECT_EQ(run().state.run_ok, 1) << transcript().text();
            EXPECT_EQ(get('D', "WKORVELTD/KORVELT.EXE"), "neu exe");
            EXPECT_EQ(bits_of("D:\\WKORVELTD\\KORVELT.EXE"), c.after);
            EXPECT_TRUE(temporaries().empty());
        }
    }
}

// The ".pdf" rule looks at the entry's name, exactly as spelt, whatever the
// spelling of the held file on the disk; the message names the entry.
TEST_F(Staged, ThePdfRuleGoesByTheEntrysName) {
    struct Case {
        const char* entry;
        const char* on_disk;
        std::string tail;  // empty: kept without a message
    };
    const Case cases[] = {
        {"\\WKORVELTD\\Handbuch.pdf", "WKORVELTD/HANDBUCH.PDF", ""},
        {"\\WKORVELTD\\handbuch.pdf", "WKORVELTD/Handbuch.pdf", ""},
        {"\\WKORVELTD\\Handbuch.PDF", "WKORVELTD/Handbuch.pdf", "6/32\\WKORVELTD\\Handbuch.PDF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        TearDown();
        SetUp();
        PackageImage p = with_catalogue();
        p.add(c.entry, "neues Handbuch").add("\\WKORVELTD\\danach.txt", "danach");
        put_medium(p);
        put('D', c.on_disk, "offen");
        faults().mark_in_use(std::string("D:\\") + c.on_disk);
        if (!c.tail.empty()) user().enter();
        extract();
        EXPECT_EQ(get('D', c.on_disk), "offen");
        EXPECT_TRUE(temporaries().empty());
        if (c.tail.empty()) {
            EXPECT_EQ(run().state.run_ok, 1);
            EXPECT_TRUE(messages().empty()) << transcript().text();
            EXPECT_EQ(get('D', "WKORVELTD/danach.txt"), "danach");
        } else {
            EXPECT_EQ(run().state.run_ok, 0);
            EXPECT_THAT(messages(), ElementsAre(failure(c.tail)));
            EXPECT_FALSE(exists('D', "WKORVELTD/danach.txt"));
        }
    }
}

// The staging without the extraction: files staged and dropped, a target
// staged twice, and a roll back after some are in place.
TEST_F(Staged, StagesPutsInPlaceAndRollsBack) {
    put('D', "WKORVELTD/a.txt", "alt a");
    put('D', "WKORVELTD/b.txt", "alt b");
    const auto stage = [&](Staging& s, const std::string& target, const std::string& bytes) {
        platform::FileHandle f;
        ASSERT_EQ(s.create(target, Kind::program, f), 0);
        std::uint32_t done = 0;
        ASSERT_EQ(faults().write(f, bytes.data(), static_cast<std::uint32_t>(bytes.size()), done), 0);
        ASSERT_EQ(faults().close(f), 0);
    };
    {
        Staging s(faults(), {});
        stage(s, "D:\\WKORVELTD\\a.txt", "eins");
        stage(s, "D:\\WKORVELTD\\A.TXT", "neu a");
        stage(s, "D:\\WKORVELTD\\c.txt", "neu c");
        stage(s, "D:\\WKORVELTD\\weg.txt", "weg");
        s.drop("D:\\WKORVELTD\\weg.txt");
        EXPECT_TRUE(s.put_in_place().ok());
    }
    EXPECT_EQ(get('D', "WKORVELTD/a.txt"), "neu a");
    EXPECT_EQ(get('D', "WKORVELTD/c.txt"), "neu c");
    EXPECT_FALSE(exists('D', "WKORVELTD/weg.txt"));
    EXPECT_TRUE(temporaries().empty());
    {
        faults().fail(Op::rename_file, "*\\B.TXT.KVTMP", code::file_not_found);
        Staging t(faults(), {});
        stage(t, "D:\\WKORVELTD\\a.txt", "neuer a");
        stage(t, "D:\\WKORVELTD\\d.txt", "neu d");
        stage(t, "D:\\WKORVELTD\\b.txt", "neu b");
        const PlaceFault f = t.put_in_place();
        EXPECT_EQ(f.target, "D:\\WKORVELTD\\b.txt");
        EXPECT_EQ(f.code, code::file_not_found);
        EXPECT_EQ(get('D', "WKORVELTD/a.txt"), "neuer a");
        EXPECT_TRUE(t.roll_back());
    }
    EXPECT_EQ(get('D', "WKORVELTD/a.txt"), "neu a");
    EXPECT_EQ(get('D', "WKORVELTD/b.txt"), "alt b");
    EXPECT_FALSE(exists('D', "WKORVELTD/d.txt"));
    EXPECT_TRUE(temporaries().empty());
}

}  // namespace
}  // namespace setup::testing
