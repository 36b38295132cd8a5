// The unattended installer through the entry SETUPCMD.EXE uses, on a
// simulated machine: its outcomes and exit codes without any script, its
// transcript against korvelt-setup-sim's for the same drives and answers,
// a run cut off in the middle, a log that cannot be written, the log's
// form, the options, scripts as editors save them, the choice of the set
// restored, a long conversion with many reports.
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

const std::string bom = "\xEF\xBB\xBF";

// Lines without their CR (the log's line ends are CRLF).
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

// The value of the header line "# NAME: value", empty when there is none.
std::string header(const std::string& text, const std::string& name) {
    for (const auto& l : lines_of(text))
        if (l.rfind("# " + name + ": ", 0) == 0) return l.substr(name.size() + 4);
    return {};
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
    std::string log;  // the log file the header names
    std::string log_path;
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
    Result run(const Machine& m, std::vector<std::string> args, const std::string& log_path = "",
               const std::string& medium = "E:\\") {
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
        env.computer = "PC07";
        env.user = "admin";
        env.command_line = "E:\\SETUPCMD.EXE";
        for (const auto& a : args) env.command_line += " " + a;
        env.medium_folder = medium;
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
        r.log_path = header(r.out, "Protokoll");
        r.log = r.log_path.empty() ? std::string() : read_file(r.log_path);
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
          "Setup-Programm beendet (Code 0)", "# Ergebnis: 0 installiert"}},
        {"the installation found is proposed",
         [](const std::string& b, Machine&, std::vector<std::string>&) { make_installation(b + "/d", "v352", "3.52"); },
         ec::installed,
         {"  edit Edit1 \"D\"", "> click k_ok", "show Tinfofrm \"Hinweis  (32)\"", "Setup-Programm beendet (Code 0)"}},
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
         {"show Tsetupzeiglwsfrm", "abort Skript zu Ende, es wartet Tsetupzeiglwsfrm",
          "# Installationen auf mehreren Laufwerken gefunden; /DRIVE nennt das Ziel",
          "# Ergebnis: 1 falsches Laufwerk"}},
        {"wrong drive", [](const std::string&, Machine&, std::vector<std::string>& a) { a = {"/DRIVE:Q"}; },
         ec::wrong_drive,
         {"> type Edit1 \"Q\"", "message \"KORVELT-Setup\" \"Ungültige Laufwerkbezeichnung\"", "> key Enter",
          "message \"KORVELT-Setup\" \"Installation abgebrochen\"", "Setup-Programm beendet (Code 0)", "# Ergebnis: 1"}},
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
        {"set table: the customer's own set, not the newer sample",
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
         {"show Tbtabfrm", "> row tab 1", "Die Datensicherung 3 von Laufwerk C", "(32)"}},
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
         {"message \"KORVELT-Setup\" \"KORVELT läuft bereits!\"", "> key Enter", "Setup-Programm beendet (Code 0)",
          "# Ergebnis: 7"}},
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
        EXPECT_EQ(r.log, bom + r.out);
        EXPECT_THAT(r.out, HasSubstr("# SETUPCMD 3.52.0"));
        EXPECT_THAT(r.out, HasSubstr("# Medium: E:\\\r\n"));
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
    EXPECT_EQ(header(r.out, "Datum"), "17.12.2026 10:00:00");
    EXPECT_EQ(header(r.out, "Computer"), "PC07");
    EXPECT_EQ(header(r.out, "Benutzer"), "admin");
    EXPECT_EQ(header(r.out, "Aufruf"), "E:\\SETUPCMD.EXE /DRIVE:D");
    EXPECT_EQ(header(r.out, "Windows"), "simuliert");
    EXPECT_EQ(header(r.out, "Protokoll"), root_ + "/setupcmd.log");
    EXPECT_EQ(header(r.out, "Medium"), "E:\\");
    EXPECT_THAT(header(r.out, "Ziellaufwerk"), ::testing::MatchesRegex("D:, [0-9]+ Bytes frei"));
    EXPECT_EQ(header(r.out, "Datenversion gefunden"), "3.51");
    // The summary: windows, the conversion's reports, the set restored.
    EXPECT_THAT(r.out, HasSubstr("\r\n# Fenster gezeigt: 4, Meldungen der Umsetzung: 0\r\n"));
    EXPECT_THAT(r.out, HasSubstr("\r\n# Datensicherung eingelesen: keine\r\n"));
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
// prints the same transcript (header aside) and says so. This is the replay
// of a customer's log as support makes it; a run that ended without an
// answer and one whose set was chosen in the table replay the same way.
TEST_F(Unattended, TranscriptEqualsTheSimulatorsAndReplays) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void(const std::string& base, Machine& m)> prepare;
        int code;
    };
    const std::vector<Case> cases = {
        {"restore and conversion", {"/DRIVE:D"}, [](const std::string&, Machine&) {}, ec::installed},
        {"no set: restore cancelled", {"/DRIVE:D"},
         [](const std::string& b, Machine&) {
             fs::remove(b + "/e/SEM00000.W01");
             fs::remove(b + "/e/SEM00000.001");
             fs::remove(b + "/e/d_vaskD.sha256");
         },
         ec::restore_failed},
        {"wrong drive", {"/DRIVE:Q"}, [](const std::string&, Machine&) {}, ec::wrong_drive},
        {"the customer's older set chosen in the table", {"/DRIVE:D"},
         [](const std::string& b, Machine&) {
             // The table shows the sets' times: the same on both machines
             // (no sample set, which the extraction would copy at its own time).
             for (const char* f : {"SEM00000.W01", "SEM00000.001", "d_vaskD.sha256"}) fs::remove(b + "/e/" + f);
             static const auto when = fs::file_time_type::clock::now() - std::chrono::hours(96);
             fs::create_directories(b + "/c/WSICH-KORVELTD");
             for (const char* ext : {".W01", ".001"}) {
                 fs::copy_file(SampleData::folder() + "/set3/SEM00003" + ext, b + "/c/WSICH-KORVELTD/SEM00005" + ext);
                 fs::copy_file(SampleData::folder() + "/set3/SEM00003" + ext, b + "/c/WSICH-KORVELTD/SEM00003" + ext);
                 fs::last_write_time(b + "/c/WSICH-KORVELTD/SEM00005" + ext, when);
                 fs::last_write_time(b + "/c/WSICH-KORVELTD/SEM00003" + ext, when + std::chrono::hours(1));
             }
         },
         ec::installed},
        {"ended without an answer: installations on two drives", {},
         [](const std::string& b, Machine& m) {
             make_installation(b + "/d", "v352", "3.52");
             make_installation(b + "/f", "v352", "3.52");
             m.drives['F'] = b + "/f";
         },
         ec::wrong_drive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string a = root_ + "/a" + std::to_string(&c - cases.data());
        const std::string b = root_ + "/b" + std::to_string(&c - cases.data());
        make_machine(a, {});
        make_machine(b, {});
        Machine ma = machine(a), mb = machine(b);
        c.prepare(a, ma);
        c.prepare(b, mb);
        const Result r = run(ma, c.args, a + "/setupcmd.log");
        EXPECT_EQ(r.code, c.code) << r.out;
        std::string drives;
        for (const auto& [letter, folder] : mb.drives) drives += std::string(" --drive ") + letter + "=" + folder;
        const auto replay = test_support::run_process(std::string(KORVELT_SETUP_SIM) + drives +
                                                      " --start 'E:\\' --answers-from " + r.log_path + " 2>" + b +
                                                      "/replay.err");
        EXPECT_EQ(replay.out, setup::unattended::transcript_of_log(r.log));
        EXPECT_GT(lines_of(replay.out).size(), 5u);
        EXPECT_THAT(read_file(b + "/replay.err"), HasSubstr("der Lauf gleicht dem Protokoll"));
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
    EXPECT_EQ(sim.out, setup::unattended::transcript_of_log(r.log));
    // A replay that goes another way says where.
    const std::string c = root_ + "/hand-c";
    make_machine(c, {});
    const auto other = test_support::run_process(std::string(KORVELT_SETUP_SIM) + " --drive C=" + c + "/c --drive D=" +
                                                 c + "/d --drive E=" + c + "/e --free D=1000 --start 'E:\\' " +
                                                 "--answers-from " + r.log_path + " 2>&1 >/dev/null");
    EXPECT_THAT(other.out, HasSubstr("der Lauf weicht vom Protokoll ab, ab Zeile "));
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
        env.computer = "PC07";
        env.user = "admin";
        env.command_line = "E:\\SETUPCMD.EXE /DRIVE:D";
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
        // Every line as the full run wrote it (but for the log's own name),
        // up to the cut; the later ones (the tail of the full run) missing.
        for (std::size_t i = 0; i < cut_lines.size(); ++i)
            if (full_lines[i].rfind("# Protokoll: ", 0) != 0) {
                EXPECT_EQ(cut_lines[i], full_lines[i]) << i;
            }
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
    // The same but for the header lines that name the log.
    auto but_log_line = [](const std::string& out) {
        std::string rest;
        for (const auto& l : lines_of(out))
            if (l.rfind("# Protokoll: ", 0) != 0 && l.rfind("# Aufruf: ", 0) != 0) rest += l + "\n";
        return rest;
    };
    EXPECT_EQ(but_log_line(without.out), but_log_line(with.out));
    EXPECT_EQ(header(without.out, "Protokoll"), root_ + "/no/such/folder/setup.log (lässt sich nicht schreiben)");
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

// Wrong calls: a clear message, exit 9, nothing installed, nothing on
// standard output; a named log receives the message too.
TEST_F(Unattended, WrongCalls) {
    make_machine(root_, {});
    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    const Case cases[] = {
        {{"/DRIVE:"}, "/DRIVE erwartet"},
        {{"/DRIVE:DX"}, "/DRIVE erwartet"},
        {{"/DRIVE:1"}, "/DRIVE erwartet"},
        {{"/DRIVE=Q"}, "unbekannte Option /DRIVE=Q"},
        {{"/HELP"}, "unbekannte Option /HELP"},
        {{"D"}, "unbekanntes Argument D"},
        {{"/DRIVE:D", "/DRIVE:E"}, "/DRIVE ist zweimal angegeben (/DRIVE:D, /DRIVE:E)"},
        {{"/NOLOG", "/LOG:" + root_ + "/x.log"}, "/LOG und /NOLOG schließen einander aus"},
        {{"/LOG:" + root_ + "/x.log", "/NOLOG"}, "/LOG und /NOLOG schließen einander aus"},
        {{"/quiet", "-QUIET"}, "/QUIET ist zweimal angegeben"},
        {{"/NOLOG:ja"}, "/NOLOG hat keinen Wert"},
        {{"/SET:"}, "/SET erwartet"},
        {{"/SET:ABC"}, "/SET erwartet"},
        {{"/SET:123456"}, "/SET erwartet"},
        {{"/SET:1", "/SET:MUSTER"}, "/SET ist zweimal angegeben"},
    };
    for (const auto& c : cases) {
        const std::string call = ::testing::PrintToString(c.args);
        const Result r = run(machine(root_), c.args);
        EXPECT_EQ(r.code, ec::usage) << call;
        EXPECT_THAT(r.err, HasSubstr(c.err)) << call;
        EXPECT_TRUE(r.out.empty()) << call;
        EXPECT_FALSE(fs::exists(root_ + "/d/WKORVELTD")) << call;
        EXPECT_FALSE(fs::exists(root_ + "/setupcmd.log")) << call;
    }
    // With /LOG the message is in that log as well.
    const std::string log = root_ + "/named.log";
    Result r = run(machine(root_), {"/LOG:" + log, "/DRIVE:D", "/drive:E"});
    EXPECT_EQ(r.code, ec::usage);
    const std::string text = read_file(log);
    EXPECT_EQ(text.rfind(bom + "# SETUPCMD 3.52.0", 0), 0u) << text;
    EXPECT_THAT(text, HasSubstr("\r\n# Aufruf: E:\\SETUPCMD.EXE /LOG:" + log + " /DRIVE:D /drive:E\r\n"));
    EXPECT_THAT(text, HasSubstr("\r\n# Fehler: /DRIVE ist zweimal angegeben (/DRIVE:D, /drive:E)\r\n"
                                "# Ergebnis: 9 falscher Aufruf\r\n"));

    // A script that cannot be read: named on stderr and in the log.
    r = run(machine(root_), {"/SCRIPT:" + root_ + "/none.txt", "/DRIVE:D"});
    EXPECT_EQ(r.code, ec::usage);
    EXPECT_THAT(r.err, HasSubstr("Skript " + root_ + "/none.txt lässt sich nicht lesen"));
    EXPECT_THAT(r.log, HasSubstr("# Fehler: Skript " + root_ + "/none.txt lässt sich nicht lesen\r\n"));
    EXPECT_FALSE(fs::exists(root_ + "/d/WKORVELTD"));

    r = run(machine(root_), {"/?"});
    EXPECT_EQ(r.code, 0);
    EXPECT_THAT(r.out, HasSubstr("/DRIVE:X"));
    EXPECT_THAT(r.out, HasSubstr("/SET:MUSTER"));
    EXPECT_THAT(r.out, HasSubstr("/QUIET"));
    EXPECT_FALSE(fs::exists(root_ + "/d/WKORVELTD"));
}

// The log: UTF-8 with a byte order mark and CRLF line ends throughout, also
// where the medium folder and the script's path hold umlauts; the console
// names it; a default log is never overwritten, a named one is appended to
// after a separator, and a replay takes the run asked for; /NOLOG writes
// none; /QUIET leaves the console the result line.
TEST_F(Unattended, LogFormAndPlace) {
    // The medium in E:\Müller (code page 1252 inside the run), the script in
    // a host folder named with an umlaut (UTF-8 on the command line).
    const auto machine_with_mueller = [&](const std::string& base) {
        make_machine(base, {});
        fs::create_directories(base + "/e/M\xC3\xBCller");
        for (const auto& e : fs::directory_iterator(base + "/e"))
            if (e.is_regular_file()) fs::rename(e.path(), base + "/e/M\xC3\xBCller/" + e.path().filename().string());
    };
    machine_with_mueller(root_);
    const std::string script = root_ + "/Gr\xC3\xBC\xC3\x9F" "e/antworten.txt";
    write_file(script, "type Edit1 \"D\"\nclick k_ok\n");
    const std::string medium = "E:\\M\xFCller";

    Result r = run(machine(root_), {"/SCRIPT:" + script}, "", medium);
    ASSERT_EQ(r.code, ec::installed) << r.out << r.err;
    EXPECT_EQ(r.log_path, root_ + "/setupcmd.log");
    EXPECT_EQ(r.log, bom + r.out);
    EXPECT_EQ(header(r.log, "Medium"), "E:\\M\xC3\xBCller");
    EXPECT_EQ(header(r.log, "Antworten"), "Skript " + script + ", danach festgelegte");
    // Every line ends with CRLF; no byte of code page 1252 ("ü" as 0xFC).
    std::size_t lf = 0;
    for (std::size_t i = 0; i < r.log.size(); ++i)
        if (r.log[i] == '\n') {
            ++lf;
            EXPECT_TRUE(i > 0 && r.log[i - 1] == '\r') << "bare LF at " << i;
        }
    EXPECT_GT(lf, 50u);
    EXPECT_EQ(r.log.back(), '\n');
    EXPECT_EQ(r.log.find('\xFC'), std::string::npos);

    // The next run: a log of its own, the first one unchanged.
    const Result second = run(machine(root_), {"/DRIVE:D"}, "", medium);
    EXPECT_EQ(second.log_path, root_ + "/setupcmd-2.log");
    EXPECT_EQ(read_file(root_ + "/setupcmd.log"), r.log);

    // A named log: appended to after a separator; the replay takes the run asked for.
    const std::string named = root_ + "/named.log";
    // The drives as they were before the first run into it, for its replay.
    fs::create_directories(root_ + "/copy");
    for (const char* d : {"c", "d", "e"})
        fs::copy(root_ + "/" + d, root_ + "/copy/" + d, fs::copy_options::recursive);
    const Result one = run(machine(root_), {"/LOG:" + named, "/DRIVE:Q"}, "", medium);
    const Result two = run(machine(root_), {"/LOG:" + named, "/DRIVE:D"}, "", medium);
    EXPECT_EQ(one.code, ec::wrong_drive);
    EXPECT_EQ(two.code, ec::installed);
    const std::string both = read_file(named);
    EXPECT_EQ(both, bom + one.out + "# ------------------------------------------------------------\r\n" + two.out);
    EXPECT_EQ(setup::unattended::runs_in_log(both), 2u);
    EXPECT_THAT(setup::unattended::answers_from_log(both, 1), HasSubstr("type Edit1 \"Q\""));
    EXPECT_THAT(setup::unattended::answers_from_log(both), HasSubstr("click k_ok"));
    EXPECT_THAT(setup::unattended::answers_from_log(both), Not(HasSubstr("\"Q\"")));
    EXPECT_EQ(setup::unattended::transcript_of_log(both, 1), setup::unattended::transcript_of_log(bom + one.out));
    const auto replay = test_support::run_process(std::string(KORVELT_SETUP_SIM) + " --drive C=" + root_ +
                                                  "/copy/c --drive D=" + root_ + "/copy/d --drive E=" + root_ +
                                                  "/copy/e --start 'E:\\M\xC3\xBCller' --answers-from " + named +
                                                  " --log-run 1 2>&1 >/dev/null");
    EXPECT_THAT(replay.out, HasSubstr("der Lauf gleicht dem Protokoll"));

    // /NOLOG: none, and the console says so.
    fs::remove(root_ + "/setupcmd.log");
    r = run(machine(root_), {"/NOLOG", "/DRIVE:Q"}, "", medium);
    EXPECT_EQ(r.code, ec::wrong_drive);
    EXPECT_THAT(r.out, HasSubstr("# Protokoll: keines (/NOLOG)\r\n"));
    EXPECT_FALSE(fs::exists(root_ + "/setupcmd.log"));

    // /QUIET: only the result line on the console; the log is whole.
    r = run(machine(root_), {"/QUIET", "/DRIVE:Q", "/LOG:" + root_ + "/quiet.log"}, "", medium);
    EXPECT_EQ(r.code, ec::wrong_drive);
    EXPECT_EQ(r.out, "# Ergebnis: 1 falsches Laufwerk\r\n");
    EXPECT_THAT(read_file(root_ + "/quiet.log"), HasSubstr("Ungültige Laufwerkbezeichnung"));
    EXPECT_THAT(read_file(root_ + "/quiet.log"), HasSubstr("\r\n# Ergebnis: 1 falsches Laufwerk\r\n"));
}

// Scripts as Windows editors save them: the same answers in UTF-8 with and
// without byte order mark and in code page 1252, with CRLF or LF, give the
// same run; bytes that are no text are shown escaped in the message.
TEST_F(Unattended, ScriptEncodings) {
    const std::string utf8 = "# Antworten f\xC3\xBCr M\xC3\xBCller\ntype Edit1 \"d\"\nclick k_ok\n";
    std::string cp1252 = "# Antworten f\xFCr M\xFCller\ntype Edit1 \"d\"\nclick k_ok\n";
    auto crlf = [](std::string s) {
        std::string out;
        for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"UTF-8", utf8},
        {"UTF-8 with BOM, CRLF (Notepad)", bom + crlf(utf8)},
        {"code page 1252, CRLF", crlf(cp1252)},
        {"code page 1252, LF", cp1252},
    };
    std::string first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = root_ + "/" + std::to_string(&c - cases.data());
        make_machine(base, {});
        write_file(base + "/antworten.txt", c.bytes);
        const Result r = run(machine(base), {"/SCRIPT:" + base + "/antworten.txt"}, base + "/setupcmd.log");
        EXPECT_EQ(r.code, ec::installed) << r.out << r.err;
        const std::string transcript = setup::unattended::transcript_of_log(r.log);
        if (first.empty()) first = transcript;
        EXPECT_EQ(transcript, first);
        EXPECT_THAT(transcript, HasSubstr("> type Edit1 \"d\"\n> click k_ok\n"));
    }
    // Refused: the line named, its bytes that are no text escaped.
    const struct {
        std::string bytes;
        const char* message;
    } refused[] = {
        {"type Edit1 \"d\"\nMZ\x90\x01\x02 hop\n", "Zeile 2: unbekannte Aktion: MZ\\x90\\x01\\x02 hop"},
        {bom + "hop\r\n", "Zeile 1: unbekannte Aktion: hop"},
        {"\xFF\xFEt\0y\0", "als UTF-16"},
    };
    make_machine(root_ + "/r", {});
    for (const auto& c : refused) {
        write_file(root_ + "/bad.txt", c.bytes);
        const Result r = run(machine(root_ + "/r"), {"/SCRIPT:" + root_ + "/bad.txt"});
        EXPECT_EQ(r.code, ec::usage) << c.message;
        EXPECT_THAT(r.err, HasSubstr(c.message));
        for (char ch : r.err) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n') << r.err;
        EXPECT_FALSE(fs::exists(root_ + "/r/d/WKORVELTD"));
    }
}

// The set restored on a fresh installation: by default the newest of the
// customer's own sets, the medium's sample (set 0, which the extraction
// has just copied and so is the newest) only when there is none; /SET
// names one. The log says which and why; a named set that is not there
// ends the run before any data file is touched.
TEST_F(Unattended, SetChoice) {
    struct Case {
        const char* name;
        std::vector<int> own;  // the customer's sets on C:, oldest first
        std::vector<std::string> args;
        int code;
        int restored;  // -1: none
        const char* why;
    };
    const std::vector<Case> cases = {
        {"one own set and the sample", {3}, {}, ec::installed, 3, "die neueste eigene Datensicherung"},
        {"two own sets and the sample", {3, 5}, {}, ec::installed, 5, "die neueste eigene Datensicherung"},
        {"the newest own set is the older number", {5, 3}, {}, ec::installed, 3, "die neueste eigene Datensicherung"},
        {"no own set: the sample", {}, {}, ec::installed, 0,
         "keine eigene Datensicherung auf Laufwerk C, daher die des Mediums"},
        {"/SET:MUSTER", {3}, {"/SET:MUSTER"}, ec::installed, 0, "mit /SET:MUSTER genannt"},
        {"/SET:3 of two", {3, 5}, {"/set:3"}, ec::installed, 3, "mit /SET:3 genannt"},
        {"/SET:7 missing", {3, 5}, {"/SET:7"}, ec::restore_failed, -1,
         "die Datensicherung 7 gibt es auf Laufwerk C nicht (vorhanden: 3, 5, 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = root_ + "/" + std::to_string(&c - cases.data());
        make_machine(base, {});
        fs::create_directories(base + "/c/WSICH-KORVELTD");
        int age = 96;
        for (int n : c.own) {
            const std::string name = "SEM0000" + std::to_string(n);
            for (const char* ext : {".W01", ".001"}) {
                fs::copy_file(SampleData::folder() + "/set3/SEM00003" + ext, base + "/c/WSICH-KORVELTD/" + name + ext);
                fs::last_write_time(base + "/c/WSICH-KORVELTD/" + name + ext,
                                    fs::file_time_type::clock::now() - std::chrono::hours(age));
            }
            age -= 24;
        }
        std::vector<std::string> args = c.args;
        args.push_back("/DRIVE:D");
        const Result r = run(machine(base), args);
        EXPECT_EQ(r.code, c.code) << r.out;
        if (c.restored >= 0) {
            const std::string chosen = std::to_string(c.restored) + " von Laufwerk C (" + c.why + ")";
            EXPECT_EQ(header(r.log, "Datensicherung gewählt"), chosen);
            EXPECT_EQ(header(r.log, "Datensicherung eingelesen"), chosen);
            EXPECT_THAT(r.log, HasSubstr("Die Datensicherung " + std::to_string(c.restored) + " von Laufwerk C wurde"));
        } else {
            EXPECT_THAT(r.log, HasSubstr(std::string("\r\nabort ") + c.why + "\r\n"));
            EXPECT_EQ(header(r.log, "Datensicherung eingelesen"), "keine");
            EXPECT_FALSE(fs::exists(base + "/d/WKORVELTD/SEM/stamm.dat"));
        }
    }
}

// A 3.51 set whose participant numbers repeat: the conversion reports each
// repeated number and runs to its end, however many there are (more than
// the thousand answers that once cut such a run off); the log counts the
// reports as korvelt-tool's conversion of the same data does.
TEST_F(Unattended, LongConversionRunsToItsEnd) {
    const std::string data = root_ + "/big";
    ASSERT_EQ(test_support::run_process(std::string(KORVELT_TOOL) + " sample " + data +
                                        " --participants 60000 --version 3.51 >/dev/null")
                  .code,
              0);
    fs::copy(data, root_ + "/copy", fs::copy_options::recursive);
    const auto tool = test_support::run_process(std::string(KORVELT_TOOL) + " data convert " + root_ + "/copy");
    ASSERT_EQ(tool.code, 0) << tool.out;
    const std::size_t at = tool.out.find(" ohne Eintrag in tlndat.ix2");
    ASSERT_NE(at, std::string::npos) << tool.out;
    const std::string count = tool.out.substr(tool.out.rfind(", ", at) + 2, at - tool.out.rfind(", ", at) - 2);
    ASSERT_GT(std::stoi(count), 1000);

    make_machine(root_, {});
    fs::create_directories(root_ + "/d/WKORVELTD");
    fs::copy(data, root_ + "/d/WKORVELTD/SEM", fs::copy_options::recursive);
    const Result quiet = run(machine(root_), {"/DRIVE:D", "/QUIET", "/LOG:" + root_ + "/big.log"});
    Result r = quiet;
    r.log = read_file(root_ + "/big.log");
    EXPECT_EQ(r.code, ec::installed) << r.log.substr(r.log.size() > 3000 ? r.log.size() - 3000 : 0);
    EXPECT_EQ(quiet.out, "# Ergebnis: 0 installiert\r\n");
    EXPECT_THAT(r.log, HasSubstr("\r\n# Fenster gezeigt: " + std::to_string(std::stoi(count) + 4) +
                                 ", Meldungen der Umsetzung: " + count + "\r\n"));
    EXPECT_FALSE(fs::exists(root_ + "/d/WKORVELTD/SEM/htlndat.dat"));
    const auto check = test_support::run_process(std::string(KORVELT_TOOL) + " data check " + root_ +
                                                 "/d/WKORVELTD/SEM 2>&1");
    EXPECT_EQ(check.code, 0) << check.out.substr(0, 2000);
}

// A conversion ended otherwise (here a script whose answer to the first
// report cannot mean anything) ends with 6; the old participant data wait
// in the working copy, and the next run converts from it to the end.
TEST_F(Unattended, ConversionEndedOtherwiseAndTheNextRun) {
    const std::string data = root_ + "/data";
    ASSERT_EQ(test_support::run_process(std::string(KORVELT_TOOL) + " sample " + data +
                                        " --participants 400 --version 3.51 >/dev/null")
                  .code,
              0);
    make_machine(root_, {});
    fs::create_directories(root_ + "/d/WKORVELTD");
    fs::copy(data, root_ + "/d/WKORVELTD/SEM", fs::copy_options::recursive);
    write_file(root_ + "/answers.txt", "Tinfofrm: click nirgends\n");
    const Result cut = run(machine(root_), {"/DRIVE:D", "/SCRIPT:" + root_ + "/answers.txt"});
    EXPECT_EQ(cut.code, ec::conversion_stopped) << cut.out;
    EXPECT_THAT(cut.log, HasSubstr("\r\nabort Skriptfehler: "));
    EXPECT_THAT(cut.log, HasSubstr("\r\n# Ergebnis: 6 Umsetzung der Daten abgebrochen\r\n"));
    EXPECT_TRUE(fs::exists(root_ + "/d/WKORVELTD/SEM/htlndat.dat"));

    const Result next = run(machine(root_), {"/DRIVE:D"});
    EXPECT_EQ(next.code, ec::installed) << next.out;
    EXPECT_EQ(header(next.log, "Datenversion gefunden"), "3.51");
    EXPECT_THAT(next.log, ::testing::ContainsRegex("# Fenster gezeigt: [0-9]+, Meldungen der Umsetzung: [1-9]"));
    EXPECT_FALSE(fs::exists(root_ + "/d/WKORVELTD/SEM/htlndat.dat"));
    const auto check = test_support::run_process(std::string(KORVELT_TOOL) + " data check " + root_ +
                                                 "/d/WKORVELTD/SEM 2>&1");
    EXPECT_EQ(check.code, 0) << check.out.substr(0, 2000);
}

// What stops a run: answers in a row with nothing but answers between them;
// a long run of windows that come and go never does.
TEST(UnattendedProgress, OnlyAnswersThatChangeNothingStopARun) {
    const std::vector<std::string> report = {"show Tinfofrm \"Fehler\"", "  label Label1 \"Fehler beim Zugriff\"",
                                             "> click button_ok", "close Tinfofrm ok"};
    struct Case {
        const char* name;
        std::vector<std::string> between;  // the lines before each answer
        int answers;                       // the first one answers the window shown
        bool stuck;
    };
    const Case cases[] = {
        {"5000 reports, each a window of its own", report, 5000, false},
        {"an answer ignored again and again", {"> click k_ok (ignored: not enabled or not visible)"}, 4, true},
        {"nothing at all between answers", {}, 4, true},
        {"the limit of unchanged answers itself", {}, 3, false},
        {"a status line between answers", {"status Label5 \"x\""}, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setup::unattended::ProgressWatch watch(3);
        watch.line("show Tsetupfrm \"x\"");
        bool stuck = false;
        for (int i = 0; i < c.answers && !stuck; ++i) {
            for (const auto& l : c.between) watch.line(l);
            stuck = watch.answered();
        }
        EXPECT_EQ(stuck, c.stuck);
    }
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
        "Setup-Programm beendet (Code 0)\n";
    EXPECT_EQ(setup::unattended::answers_from_log(log), "type Edit1 \"D\"\nclick k_esc\nTinfofrm: key Enter\n");
    EXPECT_EQ(setup::unattended::transcript_of_log(bom + log),
              "show Tsetupfrm \"x\"\n  button k_ok \"OK\"\n> type Edit1 \"D\"\n"
              "> click k_esc (ignored: not enabled or not visible)\nstatus Label5 \"> not an action\"\n"
              "> Tinfofrm: key Enter\nexit 0\n");
}

}  // namespace
