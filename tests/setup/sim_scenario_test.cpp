// korvelt-setup-sim as support and the later scenario tests use it: a
// process with a drive map and a script, judged by transcript and exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/run_process.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class Sim : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/korvelt-h4scen-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        std::filesystem::create_directories(root_ + "/c");
        std::filesystem::create_directories(root_ + "/e");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    using Run = test_support::ProcessRun;
    Run run(const std::string& args, const std::string& script) {
        std::ofstream(root_ + "/script.txt") << script;
        return test_support::run_process(std::string(KORVELT_SETUP_SIM) + " --drive C=" + root_ + "/c --drive E=" +
                                         root_ + "/e " + args + " --script " + root_ + "/script.txt 2>" + root_ +
                                         "/err.txt");
    }
    std::string err() const {
        std::ifstream in(root_ + "/err.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string root_;
};

TEST_F(Sim, EscOnTheSetupWindowEndsTheProgramWithZero) {
    std::filesystem::create_directories(root_ + "/e/WKORVELTD");
    const Run r = run("--start 'E:\\'", "# nur abbrechen\nesc\n");
    EXPECT_EQ(r.code, 0) << err();
    EXPECT_THAT(r.out, StartsWith("show Tsetupfrm \"Installationsprogramm für KORVELT Das Seminarverwaltungsprogramm\"\n"));
    EXPECT_THAT(r.out, HasSubstr("  edit Edit1 \"E\"\n"));
    EXPECT_THAT(r.out, HasSubstr("  button k_ok \"OK\"\n  button k_esc \"Abbrechen\"\n"));
    EXPECT_THAT(r.out, EndsWith("> key Esc\nclose Tsetupfrm none\nexit 0\n"));
}

TEST_F(Sim, RunningProgramsAreReportedInTheirOrder) {
    struct Case {
        std::string args, message;
    };
    const Case cases[] = {
        {"--running KORVELT.EXE", "KORVELT läuft bereits!"},
        {"--running BRAXOLIN.EXE", "BRAXOLIN läuft bereits!"},
        {"--running QUENDA.EXE --running KORVELT.EXE", "KORVELT läuft bereits!"},
    };
    for (const auto& c : cases) {
        const Run r = run(c.args, "enter\n");
        EXPECT_EQ(r.code, 0) << c.args << err();
        EXPECT_EQ(r.out, "message \"KORVELT-Setup\" \"" + c.message + "\"\n> key Enter\nclose MessageBox ok\nexit 0\n")
            << c.args;
    }
}

TEST_F(Sim, ChooserIsDrivenByRadioShortForm) {
    std::filesystem::create_directories(root_ + "/c/WKORVELTD");
    std::filesystem::create_directories(root_ + "/e/WKORVELTD");
    const Run r = run("", "Tsetupzeiglwsfrm: radio 2\nclick button_ok\nkey Esc\n");
    EXPECT_EQ(r.code, 0) << err();
    EXPECT_THAT(r.out, HasSubstr("items \"C   \" \"E   \" index -1"));
    EXPECT_THAT(r.out, HasSubstr("edit Edit1 \"E\""));
}

TEST_F(Sim, DriveThatIsNotReadyHoldsNoInstallation) {
    std::filesystem::create_directories(root_ + "/e/WKORVELTD");
    struct Case {
        std::string args, field;
    };
    for (const Case& c : {Case{"", "E"}, Case{"--not-ready E", "C"}}) {
        const Run r = run(c.args, "esc\n");
        EXPECT_EQ(r.code, 0) << c.args << err();
        EXPECT_THAT(r.out, HasSubstr("  edit Edit1 \"" + c.field + "\"\n")) << c.args;
    }
}

// The start folder as the shell passes it, UTF-8: a customer's folder with
// blanks, umlauts and ß is found and becomes the program's folder.
TEST_F(Sim, StartFolderWithUmlautsIsTakenFromTheCommandLine) {
    std::filesystem::create_directories(root_ + "/e/Benutzer/Müller/KORVELT Straße");
    std::filesystem::create_directories(root_ + "/e/WKORVELTD");
    const Run r = run("--start 'E:\\Benutzer\\MÜLLER\\KORVELT Straße'", "esc\n");
    EXPECT_EQ(r.code, 0) << err();
    EXPECT_THAT(r.out, StartsWith("show Tsetupfrm"));
    EXPECT_THAT(r.out, HasSubstr("  edit Edit1 \"E\"\n"));
    // Only folders that are there: the same folder with a blank too many is not.
    const Run missing = run("--start 'E:\\Benutzer\\Müller\\KORVELT  Straße'", "esc\n");
    EXPECT_EQ(missing.code, 2);
    EXPECT_THAT(err(), HasSubstr("Startordner E:\\Benutzer\\Müller\\KORVELT  Straße gibt es nicht"));
}

TEST_F(Sim, ScriptFaultsAreToldApartFromTheProgramsExit) {
    struct Case {
        std::string args, script;
        int code;
        std::string where, text;
    };
    const Case cases[] = {
        {"", "", 3, "out", "abort Skript zu Ende"},                 // the window waits, nothing left to do
        {"", "click k_gibtsnicht\n", 3, "out", "abort Skriptfehler"},  // no such control
        {"", "hüpfen\n", 2, "err", "Zeile 1"},                      // no such action
        {"--start 'Q:\\'", "esc\n", 2, "err", "Startordner"},
        {"--start 'E:\\日本'", "esc\n", 2, "err", "Codepage 1252"},  // no Windows ANSI name
        {"--work-area 800", "esc\n", 2, "err", "--work-area"},
        {"--bogus 1", "esc\n", 2, "err", "unbekannte Option"},
    };
    for (const auto& c : cases) {
        const Run r = run(c.args, c.script);
        EXPECT_EQ(r.code, c.code) << c.args << " / " << c.script;
        EXPECT_THAT(c.where == "out" ? r.out : err(), HasSubstr(c.text)) << c.args << " / " << c.script;
    }
}

}  // namespace
