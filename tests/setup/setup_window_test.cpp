// The start of the program: the guard, the setup window with its search for
// installations and the drive chooser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "setup/setupunit.h"
#include "setup/setupzeiglws.h"
#include "tests/setup/setup_fixture.h"

namespace setup::testing {
namespace {

class SetupWindow : public SetupFixture {};

TEST_F(SetupWindow, ProposesTheDriveOfASingleInstallationOrC) {
    struct Case {
        std::string installed;  // drive letters holding \WKORVELTD
        std::string expected;
    };
    const Case cases[] = {{"", "C"}, {"E", "E"}, {"C", "C"}, {"Z", "Z"}};
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        for (char l : c.installed) add_installation(l);
        user().esc();
        EXPECT_EQ(run_setup_program(ctx(), st_), 0);
        EXPECT_TRUE(transcript().contains("edit Edit1 \"" + c.expected + "\"")) << c.installed;
        EXPECT_FALSE(transcript().contains("show Tsetupzeiglwsfrm")) << c.installed;
        EXPECT_TRUE(transcript().contains("label Label3 \"Demo-Version\"")) << c.installed;
        EXPECT_TRUE(transcript().contains("focus Edit1")) << c.installed;
    }
}

TEST_F(SetupWindow, SeveralInstallationsAreOfferedInTheChooserAndThePickReachesTheField) {
    add_installation('D');
    add_installation('F');
    user().in("Tsetupzeiglwsfrm").pick("RadioGroup1", 1).click("button_ok").esc();
    EXPECT_EQ(run_setup_program(ctx(), st_), 0);
    const auto& t = transcript();
    EXPECT_TRUE(t.contains("show Tsetupzeiglwsfrm \"\""));
    EXPECT_TRUE(t.contains("label Label1 \"WKORVELTD auf verschiedenen Laufwerken gefunden\""));
    EXPECT_TRUE(t.contains("radio RadioGroup1 \"Laufwerke\" items \"D   \" \"F   \" index -1"));
    EXPECT_FALSE(t.contains("button button_ok"));  // disabled until a pick
    EXPECT_TRUE(t.contains("edit Edit1 \"F\""));
    EXPECT_EQ(st_.chosen_drive_index, 2);
}

TEST_F(SetupWindow, ChooserHeightFollowsTheDriveCount) {
    add_installation('D');
    add_installation('F');
    Tsetupfrm main(ctx(), st_);
    scan_for_installations(ctx(), st_);
    Tsetupzeiglwsfrm chooser(ctx(), st_, &main);
    chooser.FormActivate();
    EXPECT_EQ(chooser.RadioGroup1.height(), 72);
    EXPECT_EQ(chooser.RadioGroup1.items().size(), 2u);
    EXPECT_FALSE(chooser.button_ok.enabled());
    chooser.RadioGroup1.pick(0);
    EXPECT_TRUE(chooser.button_ok.enabled());
    EXPECT_EQ(st_.chosen_drive_index, 1);
}

TEST_F(SetupWindow, RecordsAtMostTenDrivesInAlphabeticalOrder) {
    for (char l = 'D'; l <= 'N'; ++l) add_installation(l);  // eleven
    scan_for_installations(ctx(), st_);
    ASSERT_EQ(st_.found_drive_count, 10);
    std::string letters;
    for (int i = 1; i <= 10; ++i) letters += st_.found_drives[static_cast<std::size_t>(i)].str();
    EXPECT_EQ(letters, "DEFGHIJKLM");
    EXPECT_EQ(sys().error_mode(), platform::sem_failcriticalerrors | platform::sem_noopenfileerrorbox);

    user().in("Tsetupzeiglwsfrm").pick("RadioGroup1", 9).click("button_ok").esc();
    EXPECT_EQ(run_setup_program(ctx(), st_), 0);
    EXPECT_TRUE(transcript().contains("\"M   \" index -1"));
    EXPECT_FALSE(transcript().contains("\"N   \""));
    EXPECT_TRUE(transcript().contains("edit Edit1 \"M\""));
}

TEST_F(SetupWindow, PlainFileCountsHiddenFolderAndOtherNamesDoNot) {
    add_drive('D');
    add_drive('E');
    add_drive('F');
    std::ofstream(drives_['D'] + "/WKORVELTD") << "x";            // a plain file of that name
    std::filesystem::create_directories(drives_['E'] + "/wkorveltd");  // any case
    std::filesystem::create_directories(drives_['F'] + "/WKORVELTD");
    ASSERT_EQ(sys().set_attributes("F:\\WKORVELTD", platform::attr::hidden), 0);
    std::filesystem::create_directories(drives_['C'] + "/WKORVELTD2");
    scan_for_installations(ctx(), st_);
    ASSERT_EQ(st_.found_drive_count, 2);
    EXPECT_EQ(st_.found_drives[1].str(), "D");
    EXPECT_EQ(st_.found_drives[2].str(), "E");
}

TEST_F(SetupWindow, MissingAndNotReadyDrivesAreQuietlySkipped) {
    add_installation('D');
    add_installation('G');
    sys().set_not_ready('D', true);
    user().esc();
    EXPECT_EQ(run_setup_program(ctx(), st_), 0);
    EXPECT_TRUE(transcript().contains("edit Edit1 \"G\""));
    EXPECT_FALSE(transcript().contains("message"));
}

TEST_F(SetupWindow, TypedLettersShowInUpperCase) {
    struct Case {
        bool by_type;
        char letter;
    };
    for (const Case& c : {Case{true, 'd'}, Case{false, 'E'}}) {
        TearDown();
        SetUp();
        if (c.by_type) {
            user().type("Edit1", std::string(1, c.letter));
        } else {
            user().key(static_cast<std::uint16_t>(c.letter));  // without shift: a lower-case letter
        }
        user().esc();
        Tsetupfrm main(ctx(), st_);
        ctx().app.run(main);
        EXPECT_EQ(main.Edit1.text(), std::string(1, static_cast<char>(std::toupper(c.letter))));
        EXPECT_TRUE(user().empty());
    }
}

// OK starts the install run (install_run_test.cpp, install_scenario_test.cpp);
// Enter is no OK: the window has no default button.
TEST_F(SetupWindow, EnterDoesNothingEscEndsTheProgramWithoutTouchingAFile) {
    add_installation('D');
    std::ofstream(drives_['C'] + "/d_vaskD.000") << "package";
    const auto before = host_tree();
    user().enter().esc();
    EXPECT_EQ(run_setup_program(ctx(), st_), 0);
    EXPECT_TRUE(user().empty());
    EXPECT_TRUE(transcript().contains("close Tsetupfrm"));
    EXPECT_EQ(host_tree(), before);
}

TEST_F(SetupWindow, KeepsTheStartFolderWithOneTrailingBackslash) {
    add_drive('E');
    std::filesystem::create_directories(drives_['E'] + "/MEDIUM");
    struct Case {
        std::string start, expected;
    };
    for (const Case& c : {Case{"E:\\MEDIUM", "E:\\MEDIUM\\"}, Case{"E:\\", "E:\\"}}) {
        ctx_.reset();
        sys_.reset();
        session_.reset();
        st_ = SetupState{};
        start_ = c.start;
        user().esc();
        run_setup_program(ctx(), st_);
        EXPECT_EQ(ctx().state.setup_source_dir.str(), c.expected);
    }
}

TEST_F(SetupWindow, ActivationWorkRunsOnce) {
    add_installation('D');
    add_installation('F');
    user().pick("RadioGroup1", 0).click("button_ok");
    Tsetupfrm main(ctx(), st_);
    main.FormActivate();
    ASSERT_EQ(main.Edit1.text(), "D");
    main.Edit1.set_text("X");
    main.FormActivate();  // back from a dialog: no second search, no second chooser
    EXPECT_EQ(main.Edit1.text(), "X");
    EXPECT_TRUE(user().empty());
}

TEST_F(SetupWindow, ChooserLeftWithoutAPickLeavesTheFieldEmpty) {
    add_installation('D');
    add_installation('F');
    Tsetupfrm main(ctx(), st_);
    ctx().app.terminate();  // every window closes at once, the chooser too
    main.FormActivate();
    EXPECT_EQ(st_.chosen_drive_index, 0);
    EXPECT_EQ(main.Edit1.text(), "");
}

TEST_F(SetupWindow, WindowHasTheDesignedPlaces) {
    Tsetupfrm f(ctx(), st_);
    EXPECT_EQ(f.client_width(), 556);
    EXPECT_EQ(f.client_height(), 380);
    EXPECT_EQ(f.Edit1.bounds(), (forms::Rect{312, 216, 25, 21}));
    EXPECT_EQ(f.k_ok.bounds(), (forms::Rect{128, 332, 113, 33}));
    EXPECT_EQ(f.k_esc.bounds(), (forms::Rect{320, 332, 113, 33}));
    EXPECT_EQ(f.Label5.bounds(), (forms::Rect{16, 280, 513, 25}));
    EXPECT_TRUE(f.Label5.status_line());
    EXPECT_FALSE(f.Label3.visible());
    EXPECT_FALSE(f.Label3a.visible());
    EXPECT_EQ(f.default_button(), nullptr);
    f.Label5.set_text("Datei 1");
    EXPECT_TRUE(transcript().contains("status Label5 \"Datei 1\""));
}

class Guard : public SetupFixture {};

TEST_F(Guard, TakenNameShowsItsMessageAndEndsWithZero) {
    struct Case {
        std::vector<std::string> running;
        std::string message;  // UTF-8; empty: the guard passes
    };
    const Case cases[] = {
        {{"KORVELT.EXE"}, "KORVELT läuft bereits!"},
        {{"BRAXOLIN.EXE"}, "BRAXOLIN läuft bereits!"},
        {{"QUENDA.EXE"}, "QUENDA läuft bereits!"},
        {{"QUENDA.EXE", "KORVELT.EXE"}, "KORVELT läuft bereits!"},
        {{"BRAXOLIN.EXE", "QUENDA.EXE"}, "BRAXOLIN läuft bereits!"},
        {{"ANDERES.EXE"}, ""},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        platform::posix::PosixSystem other(config());
        for (const auto& name : c.running) {
            platform::MutexHandle h;
            bool existed = true;
            ASSERT_EQ(other.create_mutex(name, true, h, existed), 0);
            ASSERT_FALSE(existed);
        }
        int code = -1;
        if (c.message.empty()) {
            user().esc();
        } else {
            user().enter();
        }
        try {
            code = run_setup_program(ctx(), st_);
            EXPECT_TRUE(c.message.empty()) << "returned instead of ending the process";
        } catch (const platform::ProcessExit& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(user().empty());
        if (c.message.empty()) {
            EXPECT_TRUE(transcript().contains("show Tsetupfrm"));
            EXPECT_EQ(ctx().app.title(), "KORVELT-Setup");
        } else {
            EXPECT_EQ(transcript().text(), "message \"KORVELT-Setup\" \"" + c.message +
                                               "\"\n> key Enter\nclose MessageBox ok\n");
        }
    }
}

TEST_F(Guard, HoldsTheNamesWhileRunningAndReleasesTheLastOneAtTheEnd) {
    platform::posix::PosixSystem other(config());
    auto taken = [&](const std::string& name) {
        platform::MutexHandle h;
        bool existed = false;
        other.create_mutex(name, true, h, existed);
        other.close_mutex(h);
        return existed;
    };
    single_instance_guard(ctx(), st_);
    EXPECT_TRUE(taken("KORVELT.EXE"));
    EXPECT_TRUE(taken("BRAXOLIN.EXE"));
    EXPECT_TRUE(taken("QUENDA.EXE"));
    EXPECT_TRUE(st_.instance_mutex.valid());
    finalize_setupunit(ctx(), st_);
    // The finalisation closes the last handle; the others go with the process.
    EXPECT_FALSE(taken("QUENDA.EXE"));
    EXPECT_TRUE(taken("KORVELT.EXE"));
    EXPECT_FALSE(st_.instance_mutex.valid());
}

}  // namespace
}  // namespace setup::testing
