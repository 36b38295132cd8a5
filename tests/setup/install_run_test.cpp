// The install run inside the program: what the setup window looks like
// after each way the run ends (the transcript cannot show the window again,
// the process ends in the closing routine).
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/system.h"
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

}  // namespace
}  // namespace setup::testing
