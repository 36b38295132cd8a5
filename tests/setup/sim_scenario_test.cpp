// korvelt-setup-sim as support and the later scenario tests use it: a
// process with a drive map and a script, judged by transcript and exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/run_process.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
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

// A run killed in the middle leaves on standard output its course up to the
// moment it was killed: each line is written out as it is made. The
// package's catalogue is a pipe that nobody writes to, so the run stays in
// the middle, opening it, until it is killed.
TEST_F(Sim, KilledRunLeavesItsCourseUpToTheCut) {
    std::filesystem::create_directories(root_ + "/d");
    ASSERT_EQ(::mkfifo((root_ + "/e/d_vaskD.000").c_str(), 0600), 0);
    std::ofstream(root_ + "/e/d_vaskD.dat") << "";
    std::ofstream(root_ + "/script.txt") << "type Edit1 \"d\"\nclick k_ok\n";
    const std::string out_path = root_ + "/out.txt";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_WRONLY);
        if (fd < 0 || null < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(null, STDERR_FILENO) < 0) ::_exit(127);
        const std::string c = "C=" + root_ + "/c", d = "D=" + root_ + "/d", e = "E=" + root_ + "/e";
        const std::string script = root_ + "/script.txt";
        ::execl(KORVELT_SETUP_SIM, KORVELT_SETUP_SIM, "--drive", c.c_str(), "--drive", d.c_str(), "--drive",
                e.c_str(), "--start", "E:\\", "--script", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto read_out = [&] {
        std::ifstream in(out_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Until the OK has been pressed, or a minute on a very busy machine.
    std::string before_kill;
    for (int i = 0; i < 600 && before_kill.find("> click k_ok\n") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        before_kill = read_out();
    }
    int status = 0;
    const bool still_running = ::waitpid(pid, &status, WNOHANG) == 0;
    ::kill(pid, SIGKILL);
    if (still_running) ::waitpid(pid, &status, 0);
    EXPECT_TRUE(still_running) << "the run did not stop at the pipe";
    const std::string out = read_out();
    ASSERT_FALSE(out.empty()) << "nothing on standard output";
    EXPECT_THAT(out, StartsWith("show Tsetupfrm \"Installationsprogramm für KORVELT"));
    EXPECT_THAT(out, HasSubstr("> type Edit1 \"d\"\n"));
    EXPECT_THAT(out, HasSubstr("> click k_ok\n"));
    EXPECT_THAT(out, Not(HasSubstr("exit ")));
    EXPECT_EQ(out.back(), '\n');  // whole lines only
}

}  // namespace
