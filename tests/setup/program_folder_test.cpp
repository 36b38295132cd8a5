// The program folder check with the shared state it resets, and the
// closing routine: work files, end screen, the end of the process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "setup/program_folder.h"
#include "tests/setup/package_fixture.h"

namespace setup::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ProgramFolder : public PackageFixture {
protected:
    void SetUp() override {
        PackageFixture::SetUp();
        if (HasFatalFailure()) return;
        put('D', "WKORVELTD/TDB/text.txt", text_catalogue());
    }
    // Values the check must reset, or must leave alone when it fails.
    void dirty_state() {
        auto& s = run().state;
        s.error_insert = "e";
        s.question_insert = "q";
        s.help_insert = "h";
        s.info_insert = "i";
        s.help_number = 77;
        s.row_chosen = 1;
        s.current_table = 3;
        s.catalogue_reporting = 0;
        s.answer_key = 27;
    }
    bool state_untouched() {
        const auto& s = run().state;
        return s.error_insert.view() == "e" && s.question_insert.view() == "q" && s.help_insert.view() == "h" &&
               s.info_insert.view() == "i" && s.help_number == 77 && s.row_chosen == 1 && s.current_table == 3 &&
               s.catalogue_reporting == 0 && s.answer_key == 27;
    }
    bool state_reset() {
        const auto& s = run().state;
        return s.error_insert.empty() && s.question_insert.empty() && s.help_insert.empty() &&
               s.info_insert.empty() && s.help_number == 0 && s.row_chosen == 0 && s.current_table == 0 &&
               s.catalogue_reporting == 1;
    }
    int hook_calls_ = 0;
    std::function<void()> hook() {
        return [this] { ++hook_calls_; };
    }
};

TEST_F(ProgramFolder, SuccessPutsTheSharedStateIntoItsWorkingValues) {
    sys().set_free_space('D', 20'000'000);
    dirty_state();
    open_program_folder(run(), hook());
    EXPECT_EQ(run().state.run_ok, 1);
    EXPECT_EQ(run().state.program_drive.str(), "D:");
    EXPECT_EQ(run().catalogue.catalogue_ok, 1);
    EXPECT_TRUE(state_reset());
    EXPECT_EQ(run().state.answer_key, 0);
    EXPECT_TRUE(transcript().lines().empty()) << transcript().text();
    // The procedure is the termination hook and runs at a normal end as well.
    ASSERT_TRUE(run().state.termination_hook);
    run().state.termination_hook();
    ASSERT_EQ(run().state.exit_procedures.size(), 1u);
    run().state.exit_procedures[0]();
    EXPECT_EQ(hook_calls_, 2);
}

// The customer's program folder, hidden, system or read-only: the run has
// just written into it, so it is there.
TEST_F(ProgramFolder, AFolderMarkedByTheCustomerIsFound) {
    for (const std::uint32_t bits : {platform::attr::hidden, platform::attr::system,
                                     platform::attr::hidden | platform::attr::system, platform::attr::read_only}) {
        SCOPED_TRACE(bits);
        TearDown();
        SetUp();
        sys().set_free_space('D', 20'000'000);
        ASSERT_EQ(sys().set_attributes("D:\\WKORVELTD", bits), 0);
        open_program_folder(run(), hook());
        EXPECT_EQ(run().state.run_ok, 1);
        EXPECT_EQ(run().catalogue.catalogue_ok, 1);
        EXPECT_TRUE(transcript().lines().empty()) << transcript().text();
    }
}

TEST_F(ProgramFolder, AMissingFolderOrCatalogueStopsWithAPlainMessageAndTouchesNothing) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* message;
        std::uint8_t catalogue_ok;
    };
    const char* gone = "Ordner \\WKORVELTD gelöscht oder in einen Unterordner verschoben.";
    const char* missing = "DATEIEN fehlen; führen Sie bitte den SETUP-Lauf nochmals durch.";
    const std::vector<Case> cases = {
        {"folder removed", [this] { std::filesystem::remove_all(drives_['D'] + "/WKORVELTD"); }, gone, 0},
        {"folder search fails", [this] { faults().fail(platform::fault::Op::find_files, "D:\\WKORVELTD", 21); },
         gone, 0},
        {"catalogue missing", [this] { std::filesystem::remove(drives_['D'] + "/WKORVELTD/TDB/text.txt"); },
         missing, 0},
        {"catalogue damaged", [this] { put('D', "WKORVELTD/TDB/text.txt", text_catalogue().substr(0, 94)); },
         missing, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.arrange();
        dirty_state();
        user().enter();
        open_program_folder(run(), hook());
        EXPECT_EQ(run().state.run_ok, 0);
        EXPECT_THAT(transcript().lines(), ElementsAre("message \"\" \"" + std::string(c.message) + "\"",
                                                      "> key Enter", "close MessageBox ok"))
            << transcript().text();
        EXPECT_TRUE(state_untouched());
        EXPECT_EQ(run().catalogue.catalogue_ok, c.catalogue_ok);
        EXPECT_TRUE(user().empty());
    }
}

TEST_F(ProgramFolder, NeedsTwentyMillionFreeBytes) {
    struct Case {
        const char* what;
        std::uint64_t free;
        bool space_unreadable;
        std::uint8_t run_ok;
    };
    const std::vector<Case> cases = {
        {"19,999,999 bytes", 19'999'999, false, 0},
        {"20,000,000 bytes", 20'000'000, false, 1},
        {"free space unreadable", 1'000'000'000, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        sys().set_free_space('D', c.free);
        if (c.space_unreadable) faults().fail(platform::fault::Op::free_space, "", 21);
        dirty_state();
        if (c.run_ok == 0) user().in("Tinfofrm").enter();
        open_program_folder(run(), hook());
        EXPECT_EQ(run().state.run_ok, c.run_ok);
        // The state is reset and the catalogue loaded either way.
        EXPECT_TRUE(state_reset());
        EXPECT_EQ(run().catalogue.catalogue_ok, 1);
        EXPECT_EQ(transcript().contains("weniger als 20 MB frei"), c.run_ok == 0) << transcript().text();
        if (c.run_ok == 0) {
            EXPECT_TRUE(transcript().contains("(9601)")) << transcript().text();
            EXPECT_TRUE(run().state.info_insert.empty());  // the text took it
            EXPECT_EQ(run().state.answer_key, 13);          // left by the dialog, not reset
        }
        EXPECT_TRUE(user().empty());
    }
}

class Closing : public ProgramFolder {
protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        if (HasFatalFailure()) return;
        for (const char* f : {"bbb1", "bbb7", "bbb100", "bbb101", "bbb07", "ddd", "keep.dat"}) put('D', "WKORVELTD/" + std::string(f), f);
        sys().set_free_space('D', 50'000'000);
        open_program_folder(run(), hook());
        ASSERT_EQ(run().state.run_ok, 1);
    }
    // Runs close_program and returns the exit code it ended the process with.
    int close() {
        user().in("Tendebildfrm").wait();
        try {
            close_program(run(), st_, "Installationsprogramm");
        } catch (const platform::ProcessExit& e) {
            return e.code;
        }
        ADD_FAILURE() << "close_program returned";
        return -1;
    }
};

TEST_F(Closing, RemovesTheWorkFilesShowsTheEndScreenAndEndsWithZero) {
    // The current table level keeps its work file open.
    ASSERT_EQ(faults().open_file("D:\\WKORVELTD\\bbb7", platform::OpenMode::read_write, 177, run().state.table_file), 0);
    run().state.current_table = 7;

    EXPECT_EQ(close(), 0);
    for (const char* gone : {"bbb1", "bbb7", "bbb100", "ddd"}) EXPECT_FALSE(exists('D', std::string("WKORVELTD/") + gone)) << gone;
    for (const char* kept : {"bbb101", "bbb07", "keep.dat"}) EXPECT_TRUE(exists('D', std::string("WKORVELTD/") + kept)) << kept;
    EXPECT_FALSE(run().state.table_file.valid());
    EXPECT_TRUE(transcript().contains("show Tendebildfrm \"Installationsprogramm\""));
    EXPECT_TRUE(transcript().contains("label Label1 \"Vielen Dank für Ihr Vertrauen!\"")) << transcript().text();
    EXPECT_TRUE(transcript().contains("close Tendebildfrm"));
    // The process ends at once: no exit procedure runs.
    EXPECT_EQ(hook_calls_, 0);
    EXPECT_TRUE(user().empty());
}

TEST_F(Closing, FilesThatCannotBeDeletedStayWithoutAMessage) {
    faults().fail(platform::fault::Op::delete_file, "*\\BBB1", 5);
    faults().fail(platform::fault::Op::delete_file, "*\\DDD", 32);
    EXPECT_EQ(close(), 0);
    EXPECT_TRUE(exists('D', "WKORVELTD/bbb1"));
    EXPECT_TRUE(exists('D', "WKORVELTD/ddd"));
    EXPECT_FALSE(exists('D', "WKORVELTD/bbb7"));
    EXPECT_FALSE(transcript().contains("message "));
}

TEST_F(Closing, TheScratchFileIsTheProgramDrivesOne) {
    put('C', "WKORVELTD/ddd", "c");
    run().state.program_drive = "C:";
    delete_work_files(run());
    EXPECT_FALSE(exists('C', "WKORVELTD/ddd"));
    EXPECT_TRUE(exists('D', "WKORVELTD/ddd"));
}

}  // namespace
}  // namespace setup::testing
