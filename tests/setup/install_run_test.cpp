// The install run inside the program: what the setup window looks like
// after each way the run ends (the transcript cannot show the window again,
// the process ends in the closing routine).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/fault/fault_system.h"
#include "platform/system.h"
#include "setup/package/package_writer.h"
#include "setup/setupunit.h"
#include "tests/setup/setup_fixture.h"

namespace setup::testing {
namespace {

class InstallRun : public SetupFixture {
protected:
    // Runs the setup window until the closing routine ends the process.
    int run_until_exit(Tsetupfrm& main) {
        try {
            ctx().app.run(main);
        } catch (const platform::ProcessExit& e) {
            return e.code;
        }
        ADD_FAILURE() << "the run returned to the setup window";
        return -1;
    }
};

TEST_F(InstallRun, RefusedLetterEmptiesTheFieldAndKeepsItFocused) {
    Tsetupfrm main(ctx(), st_);
    user().type("Edit1", "b").click("k_ok").in("MessageBox").enter().in("MessageBox").enter();
    EXPECT_EQ(run_until_exit(main), 0);
    EXPECT_EQ(main.Edit1.text(), "");
    EXPECT_TRUE(main.Edit1.focused());
    // Refused before step 5: the buttons were never disabled, nothing was made.
    EXPECT_TRUE(main.k_ok.enabled());
    EXPECT_TRUE(main.k_esc.enabled());
    EXPECT_FALSE(std::filesystem::exists(drives_['C'] + "/WKORVELTD"));
    EXPECT_EQ(ctx().state.run_ok, 0);
}

TEST_F(InstallRun, StoppedExtractionDisablesBothButtonsAndRequestsTheEnd) {
    // No package beside the program: extraction step 1 fails.
    add_drive('D');
    Tsetupfrm main(ctx(), st_);
    user().type("Edit1", "d").click("k_ok").in("MessageBox").enter();
    EXPECT_EQ(run_until_exit(main), 0);
    EXPECT_FALSE(main.k_ok.enabled());
    EXPECT_FALSE(main.k_esc.enabled());
    EXPECT_TRUE(ctx().app.terminate_requested());
    EXPECT_EQ(main.Label5.text(), "Sie finden die Programme im Ordner \\WKORVELTD auf Laufwerk D");
    // The six folders exist although the extraction stopped.
    for (const char* f : {"", "/SEM", "/TDB", "/EXPORT", "/BILDER", "/SPOOL"})
        EXPECT_TRUE(std::filesystem::is_directory(drives_['D'] + "/WKORVELTD" + f)) << f;
}

// The master file opens for the probe but not for reading its record: the
// file-error report of check_io (place 1) ends the program; no final
// message, no end screen.
TEST_F(InstallRun, MasterFileUnreadableAfterTheProbeEndsInsideCheckIo) {
    add_drive('D');
    // The medium on C:\ with a package whose entry 1 is the text catalogue,
    // and an installation of current data on D.
    std::filesystem::copy_file(KORVELT_CATALOGUE, drives_['C'] + "/text.txt");
    std::vector<package::BuildFault> faults;
    ASSERT_TRUE(package::write_package(sys(), "C:\\", {{"C:\\text.txt", "\\WKORVELTD\\TDB\\text.txt"}}, faults));
    std::filesystem::create_directories(drives_['D'] + "/WKORVELTD/SEM");
    std::filesystem::copy_file(drives_['C'] + "/text.txt", drives_['D'] + "/WKORVELTD/SEM/stamm.dat");

    platform::fault::FaultSystem faulty(sys());
    faulty.fail(platform::fault::Op::open_file, "*\\WKORVELTD\\SEM\\STAMM.DAT", platform::code::access_denied, 1);
    common::RunContext run(faulty, session().app);
    Tsetupfrm main(run, st_);
    user().type("Edit1", "d").click("k_ok").enter();
    int code = -1;
    try {
        run.app.run(main);
    } catch (const platform::ProcessExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0);
    // E 9603 with place 1 and the code of the failed open.
    EXPECT_TRUE(transcript().contains("label Label1 \"Fehler beim Dateizugriff an Stelle    1:  5\""))
        << transcript().text();
    EXPECT_FALSE(transcript().contains("Installation abgebrochen"));
    EXPECT_FALSE(transcript().contains("show Tendebildfrm"));
    EXPECT_FALSE(transcript().contains("(32)"));
}

// A folder of the tree that neither exists nor can be made stops the run
// before anything is written, with step 12 and the folder's name.
TEST_F(InstallRun, AFolderThatCannotBeMadeStopsBeforeTheExtraction) {
    add_drive('D');
    std::filesystem::copy_file(KORVELT_CATALOGUE, drives_['C'] + "/text.txt");
    std::vector<package::BuildFault> faults;
    ASSERT_TRUE(package::write_package(sys(), "C:\\", {{"C:\\text.txt", "\\WKORVELTD\\TDB\\text.txt"}}, faults));

    platform::fault::FaultSystem faulty(sys());
    faulty.fail(platform::fault::Op::create_directory, "*\\EXPORT", platform::code::access_denied);
    common::RunContext run(faulty, session().app);
    Tsetupfrm main(run, st_);
    user().type("Edit1", "d").click("k_ok").in("MessageBox").enter();
    try {
        run.app.run(main);
        ADD_FAILURE() << "the run returned to the setup window";
    } catch (const platform::ProcessExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_TRUE(transcript().contains(
        "\"Probleme bei der Installation;Fehler :12/5\\WKORVELTD\\EXPORT Bitte wenden Sie sich an VALNOR\""))
        << transcript().text();
    EXPECT_TRUE(transcript().contains("Installation abgebrochen"));
    EXPECT_FALSE(std::filesystem::exists(drives_['D'] + "/WKORVELTD/TDB/text.txt"));
}

// A master file that is there but held by another program is never taken
// for a missing one: no restore over it, the file report ends the run and
// the data stay as they were.
TEST_F(InstallRun, AHeldMasterFileIsNotRestoredOver) {
    add_drive('D');
    std::filesystem::copy_file(KORVELT_CATALOGUE, drives_['C'] + "/text.txt");
    std::vector<package::BuildFault> faults;
    ASSERT_TRUE(package::write_package(sys(), "C:\\", {{"C:\\text.txt", "\\WKORVELTD\\TDB\\text.txt"}}, faults));
    std::filesystem::create_directories(drives_['D'] + "/WKORVELTD/SEM");
    const std::string master = std::string(5439, 'M');
    std::ofstream(drives_['D'] + "/WKORVELTD/SEM/stamm.dat", std::ios::binary) << master;

    platform::fault::FaultSystem faulty(sys());
    faulty.mark_in_use("D:\\WKORVELTD\\SEM\\stamm.dat");
    common::RunContext run(faulty, session().app);
    Tsetupfrm main(run, st_);
    user().type("Edit1", "d").click("k_ok").enter();
    try {
        run.app.run(main);
    } catch (const platform::ProcessExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_FALSE(transcript().contains("Tdatensicherfrm")) << transcript().text();
    EXPECT_TRUE(transcript().contains("Fehler beim Dateizugriff an Stelle    1: 32")) << transcript().text();
    std::ifstream in(drives_['D'] + "/WKORVELTD/SEM/stamm.dat", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), master);
}

}  // namespace
}  // namespace setup::testing
