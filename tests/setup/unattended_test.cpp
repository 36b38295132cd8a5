// The unattended installer through the entry SETUPCMD.EXE uses, on a
// simulated machine: its outcomes and exit codes without any script, its
// transcript against korvelt-setup-sim's for the same drives and answers,
// a run cut off in the middle, a log that cannot be written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/posix_system.h"
#include "setup/package/medium_seal.h"
#include "setup/package/package_writer.h"
#include "setup/unattended/unattended.h"
#include "tests/support/made_once.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;
namespace ec = setup::unattended::exit_code;
using ::testing::HasSubstr;
using ::testing::Not;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The transcript without the header and the result lines.
std::string without_comments(const std::string& text) {
    std::string out;
    for (const auto& l : lines_of(text))
        if (l.rfind("#", 0) != 0) out += l + "\n";
    return out;
}

// Sample data made once by korvelt-tool: 3.51 data in a backup set, and
// installations of both versions.
struct SampleData {
    static const std::string& folder() {
        static const test_support::MadeOnce made("korvelt-unattended-samples", [](const std::string& dir) {
            const std::string tool = KORVELT_TOOL;
            test_support::run_process(tool + " sample " + dir + "/v351 --participants 20 --version 3.51 >/dev/null");
            test_support::run_process(tool + " sample " + dir + "/v352 --participants 20 --version 3.52 >/dev/null");
            test_support::run_process(tool + " backup make " + dir + "/v351 " + dir + "/set --number 0 >/dev/null");
            test_support::run_process(tool + " backup make " + dir + "/v351 " + dir + "/set3 --number 3 >/dev/null");
        });
        return made.path();
    }
};

struct Result {
    int code = -1;
    std::string out;  // standard output
    std::string err;
    std::string log;  // the log file
};

class Unattended : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(SampleData::folder().empty());
        ASSERT_TRUE(fs::exists(SampleData::folder() + "/set/SEM00000.W01"));
        char tmpl[] = "/tmp/korvelt-unattended-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        std::error_code e;
        fs::remove_all(root_, e);
    }

    struct Medium {
        bool sample_set = true;
        bool sealed = true;
    };

    // Drives under `base`: c (backup drive), d (target), e (the medium).
    void make_machine(const std::string& base, const Medium& m) {
        for (const char* d : {"/c", "/d", "/e", "/src"}) fs::create_directories(base + d);
        write_file(base + "/src/KORVELT.EXE", "Platzhalter KORVELT.EXE\r\n");
        write_file(base + "/src/liesmich.txt", std::string(40000, 'x'));
        fs::copy_file(KORVELT_CATALOGUE, base + "/src/text.txt", fs::copy_options::overwrite_existing);
        platform::posix::PosixConfig c;
        c.drives = {{'E', base + "/e"}, {'S', base + "/src"}};
        c.current_directory = "E:\\";
        c.mutex_folder = base + "/mutex-writer";
        platform::posix::PosixSystem sys(c);
        std::vector<package::BuildFault> faults;
        const std::vector<package::PackageSource> entries = {
            {"S:\\text.txt", "\\WKORVELTD\\TDB\\text.txt"},
            {"S:\\KORVELT.EXE", "\\WKORVELTD\\KORVELT.EXE"},
            {"S:\\liesmich.txt", "\\WKORVELTD\\liesmich.txt"},
        };
        ASSERT_TRUE(package::write_package(sys, "E:\\", entries, faults));
        if (m.sample_set)
            for (const char* ext : {".W01", ".001"})
                fs::copy_file(SampleData::folder() + "/set/SEM00000" + ext, base + "/e/SEM00000" + ext);
        if (m.sealed) {
            std::vector<std::string> covered;
            package::MediumFault fault;
            ASSERT_TRUE(package::write_seal(sys, "E:\\", covered, fault));
        }
    }

    // An installation under `base`/`drive` whose master record says `version`.
    static void make_installation(const std::string& drive_folder, const std::string& base_data,
                                  const std::string& version) {
        const std::string sem = drive_folder + "/WKORVELTD/SEM";
        fs::create_directories(sem);
        fs::copy(SampleData::folder() + "/" + base_data, sem,
                 fs::copy_options::overwrite_existing | fs::copy_options::recursive);
        std::fstream f(sem + "/stamm.dat", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(102);
        const char len = static_cast<char>(version.size());
        f.write(&len, 1);
        f.write(version.data(), static_cast<std::streamsize>(version.size()));
    }

    struct Machine {
        std::map<char, std::string> drives;
        std::vector<std::pair<char, std::uint64_t>> free;
        std::vector<std::string> running;
    };
    Machine machine(const std::string& base) const {
        Machine m;
        m.drives = {{'C', base + "/c"}, {'D', base + "/d"}, {'E', base + "/e"}};
        // A fixed figure, so that two runs write the same header.
        m.free = {{'D', 2'000'000'000}};
        return m;
    }

    // The run as SETUPCMD.EXE makes it, on a simulated machine started in E:\.
    Result run(const Machine& m, std::vector<std::string> args, const std::string& log_path = "") {
        platform::posix::PosixConfig c;
        c.drives = m.drives;
        c.current_directory = "C:\\";
        c.mutex_folder = root_ + "/mutex";
        platform::posix::PosixSystem sys(c);
        for (auto [letter, bytes] : m.free) sys.set_free_space(letter, bytes);
        platform::posix::PosixSystem others(c);
        std::vector<platform::MutexHandle> held;
        for (const auto& name : m.running) {
            platform::MutexHandle h;
            bool existed = false;
            others.create_mutex(name, true, h, existed);
            held.push_back(h);
        }
        setup::unattended::Environment env;
        env.windows_version = "simuliert";
        env.now = "17.12.2026 10:00:00";
        env.medium_folder = "E:\\";
        env.default_log = log_path.empty() ? root_ + "/setupcmd.log" : log_path;
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        env.out = out;
        env.err = err;
        Result r;
        r.code = setup::unattended::run(sys, args, env);
        auto slurp = [](std::FILE* f) {
            std::string s;
            std::rewind(f);
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
            std::fclose(f);
            return s;
        };
        r.out = slurp(out);
        r.err = slurp(err);
        r.log = read_file(env.default_log);
        for (auto h : held) others.close_mutex(h);
        return r;
    }

    std::string root_;
};

// Every outcome without any script: the defined answers carry the run to
// its end, and the exit code names the outcome.
TEST_F(Unattended, OutcomesWithoutAScript) {
    struct Case {
        const char* name;
        std::function<void(const std::string& base, Machine& m, std::vector<std::string>& args)> prepare;
        int code;
        std::vector<std::string> lines;  // in the transcript, in this order
    };
    const std::vector<Case> cases = {
        {"fresh install: restore and conversion",
         [](const std::string&, Machine&, std::vector<std::string>& a) { a = {"/DRIVE:D"}; },
         ec::installed,
         {"> type Edit1 \"D\"", "> click k_ok", "show Tdatensicherfrm", "show Tinfofrm \"Hinweis  (9415)\"",
          "> click button_ok", "show Tumsetzroutfrm", "show Tinfofrm \"Hinweis  (32)\"", "show Tendebildfrm",
          "exit 0", "# Ergebnis: 0 installiert"}},
        {"the installation found is proposed",
         [](const std::string& b, Machine&, std::vector<std::string>&) { make_installation(b + "/d", "v352", "3.52"); },
         ec::installed,
         {"  edit Edit1 \"D\"", "> click k_ok", "show Tinfofrm \"Hinweis  (32)\"", "exit 0"}},
        {"several installations, one named",
         [](const std::string& b, Machine& m, std::vector<std::string>& a) {
             make_installation(b + "/d", "v352", "3.52");
             make_installation(b + "/f", "v352", "3.52");
             m.drives['F'] = b + "/f";
             a = {"/drive:f:"};
         },
         ec::installed,
         {"show Tsetupzeiglwsfrm", "> pick RadioGroup1 1", "> click button_ok", "  edit Edit1 \"F\"",
          "Sie finden die Programme im Ordner \\WKORVELTD auf Laufwerk F", "(32)"}},
        {"several installations, none named",
         [](const std::string& b, Machine& m, std::vector<std::string>&) {
             make_installation(b + "/d", "v352", "3.52");
             make_installation(b + "/f", "v352", "3.52");
             m.drives['F'] = b + "/f";
         },
         ec::wrong_drive,
         {"show Tsetupzeiglwsfrm", "abort Installationen auf mehreren Laufwerken gefunden; /DRIVE nennt das Ziel",
          "# Ergebnis: 1 falsches Laufwerk"}},
        {"wrong drive", [](const std::string&, Machine&, std::vector<std::string>& a) { a = {"/DRIVE:Q"}; },
         ec::wrong_drive,
         {"> type Edit1 \"Q\"", "message \"KORVELT-Setup\" \"Ungültige Laufwerkbezeichnung\"", "> key Enter",
          "message \"KORVELT-Setup\" \"Installation abgebrochen\"", "exit 0", "# Ergebnis: 1"}},
        {"too little space",
         [](const std::string&, Machine& m, std::vector<std::string>& a) {
             m.free.push_back({'D', 19999999});
             a = {"/DRIVE:D"};
         },
         ec::too_little_space,
         {"nicht genügend Speicherplatz", "Installation abgebrochen", "# Ergebnis: 2"}},
        {"damaged medium (checksum)",
         [](const std::string& b, Machine&, std::vector<std::string>& a) {
             std::fstream f(b + "/e/d_vaskD.dat", std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(10);
             f.put('\x5a');
             a = {"/DRIVE:D"};
         },
         ec::damaged_medium,
         {"Probleme bei der Installation;Fehler :10/23", "# Ergebnis: 3 Medium beschädigt"}},
        {"damaged medium (package file missing)",
         [](const std::string& b, Machine&, std::vector<std::string>& a) {
             fs::remove(b + "/e/d_vaskD.sha256");
             fs::remove(b + "/e/d_vaskD.dat");
             a = {"/DRIVE:D"};
         },
         ec::damaged_medium,
         {"Probleme bei der Installation;Fehler :1/2", "# Ergebnis: 3"}},
        {"extraction stopped: a target cannot be written",
         [](const std::string& b, Machine&, std::vector<std::string>& a) {
             fs::create_directories(b + "/d/WKORVELTD/KORVELT.EXE");
             a = {"/DRIVE:D"};
         },
         ec::extraction_stopped,
         {"Probleme bei der Installation;Fehler :6/5\\WKORVELTD\\KORVELT.EXE", "# Ergebnis: 4 Entpacken abgebrochen"}},
        {"restore failed: no set anywhere",
         [](const std::string& b, Machine&, std::vector<std::string>& a) {
             fs::remove(b + "/e/SEM00000.W01");
             fs::remove(b + "/e/SEM00000.001");
             fs::remove(b + "/e/d_vaskD.sha256");
             a = {"/DRIVE:D"};
         },
         ec::restore_failed,
         {"show Tdatensicherfrm", "(9910)", "> click button_esc", "(9408)", "Installation abgebrochen",
          "# Ergebnis: 5"}},
        {"set table: the newest set",
         [](const std::string& b, Machine&, std::vector<std::string>& a) {
             fs::create_directories(b + "/c/WSICH-KORVELTD");
             for (const char* ext : {".W01", ".001"})
                 fs::copy_file(SampleData::folder() + "/set3/SEM00003" + ext, b + "/c/WSICH-KORVELTD/SEM00003" + ext);
             // Older than the sample set the extraction copies now.
             for (const char* ext : {".W01", ".001"})
                 fs::last_write_time(b + "/c/WSICH-KORVELTD/SEM00003" + ext,
                                     fs::file_time_type::clock::now() - std::chrono::hours(48));
             a = {"/DRIVE:D"};
         },
         ec::installed,
         {"show Tbtabfrm", "> key Enter", "Die Datensicherung 0 von Laufwerk C", "(32)"}},
        {"conversion stopped: data too old",
         [](const std::string& b, Machine&, std::vector<std::string>& a) {
             make_installation(b + "/d", "v351", "3.40");
             a = {"/DRIVE:D"};
         },
         ec::conversion_stopped,
         {"show Tumsetzroutfrm", "UPDATE auf Version 3.51 fehlt", "Installation abgebrochen", "# Ergebnis: 6"}},
        {"KORVELT running",
         [](const std::string&, Machine& m, std::vector<std::string>& a) {
             m.running = {"KORVELT.EXE"};
             a = {"/DRIVE:D"};
         },
         ec::program_running,
         {"message \"KORVELT-Setup\" \"KORVELT läuft bereits!\"", "> key Enter", "exit 0", "# Ergebnis: 7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = root_ + "/" + std::to_string(&c - cases.data());
        make_machine(base, {});
        Machine m = machine(base);
        std::vector<std::string> args;
        c.prepare(base, m, args);
        const Result r = run(m, args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        std::size_t at = 0;
        for (const auto& l : c.lines) {
            const std::size_t found = r.out.find(l, at);
            ASSERT_NE(found, std::string::npos) << "missing in order: " << l << "\n" << r.out;
            at = found + l.size();
        }
        EXPECT_EQ(r.log, r.out);
        EXPECT_THAT(r.out, HasSubstr("# SETUPCMD 3.52.0"));
        EXPECT_THAT(r.out, HasSubstr("# Medium: E:\\\n"));
        if (c.code == ec::installed) {
            const auto check = test_support::run_process(std::string(KORVELT_TOOL) + " data check " + base +
                                                         (m.drives.count('F') ? "/f" : "/d") + "/WKORVELTD/SEM 2>&1");
            EXPECT_EQ(check.code, 0) << check.out;
        }
    }
}

// The header names what support needs first; participants' data never
// appear in the log (the sample participants' names are known).
TEST_F(Unattended, HeaderAndNoParticipantData) {
    make_machine(root_, {});
    make_installation(root_ + "/d", "v351", "3.51");
    const Result r = run(machine(root_), {"/DRIVE:D"});
    EXPECT_EQ(r.code, ec::installed) << r.out;
    const auto l = lines_of(r.out);
    ASSERT_GE(l.size(), 7u);
    EXPECT_EQ(l[1], "# Datum: 17.12.2026 10:00:00");
    EXPECT_EQ(l[2], "# Windows: simuliert");
    EXPECT_EQ(l[3], "# Medium: E:\\");
    EXPECT_THAT(l[5], ::testing::MatchesRegex("# Ziellaufwerk: D:, [0-9]+ Bytes frei"));
    EXPECT_EQ(l[6], "# Datenversion gefunden: 3.51");
    const std::string dump =
        test_support::run_process(std::string(KORVELT_TOOL) + " data dump " + root_ + "/d/WKORVELTD/SEM/tlndat.dat")
            .out;
    // A few names from the participant file: none of them in the log.
    int names = 0;
    for (const auto& line : lines_of(dump)) {
        const std::size_t q = line.find(" Name \"");
        if (q == std::string::npos) continue;
        const std::string name = line.substr(q + 7, line.find('"', q + 7) - q - 7);
        if (name.size() < 3) continue;
        ++names;
        EXPECT_THAT(r.log, Not(HasSubstr(name)));
    }
    EXPECT_GT(names, 0) << dump.substr(0, 400);
}

// The same drives, the answers the unattended run took: korvelt-setup-sim
// prints the same transcript (header aside). This is the replay of a
// customer's log as support makes it.
TEST_F(Unattended, TranscriptEqualsTheSimulatorsAndReplays) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void(const std::string& base)> prepare;
    };
    const std::vector<Case> cases = {
        {"restore and conversion", {"/DRIVE:D"}, [](const std::string&) {}},
        {"no set: restore cancelled", {"/DRIVE:D"},
         [](const std::string& b) {
             fs::remove(b + "/e/SEM00000.W01");
             fs::remove(b + "/e/SEM00000.001");
             fs::remove(b + "/e/d_vaskD.sha256");
         }},
        {"wrong drive", {"/DRIVE:Q"}, [](const std::string&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string a = root_ + "/a" + std::to_string(&c - cases.data());
        const std::string b = root_ + "/b" + std::to_string(&c - cases.data());
        make_machine(a, {});
        make_machine(b, {});
        c.prepare(a);
        c.prepare(b);
        const Result r = run(machine(a), c.args);
        const auto replay = test_support::run_process(std::string(KORVELT_SETUP_SIM) + " --drive C=" + b +
                                                      "/c --drive D=" + b + "/d --drive E=" + b +
                                                      "/e --start 'E:\\' --answers-from " + root_ + "/setupcmd.log");
        EXPECT_EQ(replay.code, 0);
        EXPECT_EQ(replay.out, without_comments(r.log));
        EXPECT_GT(lines_of(replay.out).size(), 10u);
    }
    // A hand-written script with the same answers gives the same transcript too.
    const std::string a = root_ + "/hand-a", b = root_ + "/hand-b";
    make_machine(a, {});
    make_machine(b, {});
    write_file(root_ + "/hand.txt", "type Edit1 \"d\"\nclick k_ok\nTinfofrm: enter\nTinfofrm: enter\n");
    const Result r = run(machine(a), {"/SCRIPT:" + root_ + "/hand.txt"});
    EXPECT_EQ(r.code, ec::installed) << r.out;
    const auto sim = test_support::run_process(std::string(KORVELT_SETUP_SIM) + " --drive C=" + b + "/c --drive D=" +
                                               b + "/d --drive E=" + b + "/e --start 'E:\\' --script " + root_ +
                                               "/hand.txt");
    EXPECT_EQ(sim.out, without_comments(r.log));
}

// A run cut off in the middle (the process ends at once, no buffer is
// written out) leaves in its log every line up to the cut.
TEST_F(Unattended, CutOffRunKeepsItsCourse) {
    make_machine(root_ + "/full", {});
    const Result full = run(machine(root_ + "/full"), {"/DRIVE:D"});
    ASSERT_EQ(full.code, ec::installed);
    const auto full_lines = lines_of(full.log);

    // The process dies on the n-th write of a record on drive D.
    // With n = 0 it never dies and counts the writes of a whole run.
    class DyingSystem : public platform::posix::PosixSystem {
    public:
        DyingSystem(const platform::posix::PosixConfig& c, int n) : PosixSystem(c), left_(n) {}
        platform::Result write(platform::FileHandle f, const void* b, std::uint32_t n, std::uint32_t& done) override {
            ++writes_;
            if (--left_ == 0) ::_exit(77);
            return PosixSystem::write(f, b, n, done);
        }
        int writes() const { return writes_; }

    private:
        int left_;
        int writes_ = 0;
    };
    const auto config = [&](const std::string& base) {
        platform::posix::PosixConfig c;
        c.drives = machine(base).drives;
        c.mutex_folder = base + "/mutex";
        return c;
    };
    const auto environment = [](const std::string& log) {
        setup::unattended::Environment env;
        env.windows_version = "simuliert";
        env.now = "17.12.2026 10:00:00";
        env.medium_folder = "E:\\";
        env.default_log = log;
        env.out = std::fopen("/dev/null", "w");
        return env;
    };
    // Cuts early, in the middle and at the last write of a whole run.
    make_machine(root_ + "/count", {});
    int total = 0;
    {
        DyingSystem counting(config(root_ + "/count"), 0);
        counting.set_free_space('D', 2'000'000'000);
        auto env = environment(root_ + "/count/setupcmd.log");
        ASSERT_EQ(setup::unattended::run(counting, {"/DRIVE:D"}, env), ec::installed);
        std::fclose(env.out);
        total = counting.writes();
    }
    ASSERT_GT(total, 10);
    for (int cut : {3, total / 2, total}) {
        SCOPED_TRACE(cut);
        const std::string base = root_ + "/cut" + std::to_string(cut);
        make_machine(base, {});
        const std::string log = base + "/setupcmd.log";
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            DyingSystem sys(config(base), cut);
            sys.set_free_space('D', 2'000'000'000);
            auto env = environment(log);
            setup::unattended::run(sys, {"/DRIVE:D"}, env);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 77);
        const std::string text = read_file(log);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');  // whole lines only
        const auto cut_lines = lines_of(text);
        ASSERT_LT(cut_lines.size(), full_lines.size());
        // Every line as the full run wrote it, up to the cut; the later ones
        // (the tail of the full run) missing.
        for (std::size_t i = 0; i < cut_lines.size(); ++i) EXPECT_EQ(cut_lines[i], full_lines[i]) << i;
        EXPECT_THAT(text, Not(HasSubstr("# Ergebnis")));
    }
}

// A log that cannot be written: named on stderr; the run, its output, its
// exit code and the files it installs are those of a run with a log.
TEST_F(Unattended, UnwritableLogChangesNothingElse) {
    make_machine(root_ + "/with", {});
    make_machine(root_ + "/without", {});
    const Result with = run(machine(root_ + "/with"), {"/DRIVE:D"});
    const Result without =
        run(machine(root_ + "/without"), {"/DRIVE:D", "/LOG:" + root_ + "/no/such/folder/setup.log"});
    EXPECT_EQ(with.code, ec::installed);
    EXPECT_EQ(without.code, with.code);
    EXPECT_EQ(without.out, with.out);
    EXPECT_THAT(without.err, HasSubstr("Protokoll " + root_ + "/no/such/folder/setup.log"));
    EXPECT_TRUE(with.err.empty()) << with.err;
    auto listing = [](const std::string& d) {
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(d)) files.push_back(fs::relative(e.path(), d).string());
        std::sort(files.begin(), files.end());
        return files;
    };
    EXPECT_EQ(listing(root_ + "/without/d"), listing(root_ + "/with/d"));
    EXPECT_FALSE(listing(root_ + "/with/d").empty());
}

TEST_F(Unattended, Options) {
    make_machine(root_, {});
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* err;
    };
    const Case cases[] = {
        {{"/DRIVE:"}, ec::usage, "/DRIVE erwartet"},
        {{"/DRIVE:DX"}, ec::usage, "/DRIVE erwartet"},
        {{"/DRIVE:1"}, ec::usage, "/DRIVE erwartet"},
        {{"/SCRIPT:" + root_ + "/none.txt"}, ec::usage, "lässt sich nicht lesen"},
        {{"/quiet"}, ec::usage, "unbekannte Option /quiet"},
        {{"D"}, ec::usage, "unbekanntes Argument D"},
    };
    for (const auto& c : cases) {
        const Result r = run(machine(root_), c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0];
        EXPECT_THAT(r.err, HasSubstr(c.err)) << c.args[0];
        EXPECT_TRUE(r.out.empty()) << c.args[0];
        EXPECT_FALSE(fs::exists(root_ + "/d/WKORVELTD")) << c.args[0];
    }
    write_file(root_ + "/bad.txt", "hop Edit1\n");
    Result r = run(machine(root_), {"/SCRIPT:" + root_ + "/bad.txt"});
    EXPECT_EQ(r.code, ec::usage);
    r = run(machine(root_), {"/?"});
    EXPECT_EQ(r.code, 0);
    EXPECT_THAT(r.out, HasSubstr("/DRIVE:X"));
    EXPECT_FALSE(fs::exists(root_ + "/d/WKORVELTD"));
    // /NOLOG writes none.
    r = run(machine(root_), {"/NOLOG", "/DRIVE:Q"});
    EXPECT_EQ(r.code, ec::wrong_drive);
    EXPECT_TRUE(r.log.empty());
}

TEST(UnattendedLog, AnswersFromALog) {
    const std::string log =
        "# SETUPCMD 3.52.0\n"
        "show Tsetupfrm \"x\"\n"
        "  button k_ok \"OK\"\n"
        "> type Edit1 \"D\"\n"
        "> click k_esc (ignored: not enabled or not visible)\r\n"
        "status Label5 \"> not an action\"\n"
        "> Tinfofrm: key Enter\n"
        "exit 0\n";
    EXPECT_EQ(setup::unattended::answers_from_log(log), "type Edit1 \"D\"\nclick k_esc\nTinfofrm: key Enter\n");
}

}  // namespace
