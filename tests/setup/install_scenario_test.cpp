// The install run as a user meets it: korvelt-setup-sim on a medium made by
// the package writer and the tool, a scripted user, judged by the transcript,
// the exit code and the files left on the drives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "platform/posix/posix_system.h"
#include "setup/package/medium_seal.h"
#include "setup/package/package_writer.h"
#include "tests/support/made_once.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string setup_caption = "Installationsprogramm für KORVELT Das Seminarverwaltungsprogramm";
const std::string invalid_letter = "message \"KORVELT-Setup\" \"Ungültige Laufwerkbezeichnung\"\n";
const std::string cancelled = "message \"KORVELT-Setup\" \"Installation abgebrochen\"\n";
const std::string space_message =
    "message \"KORVELT-Setup\" \"Auf dem Laufwerk ist nicht genügend Speicherplatz frei. KORVELT benötigt mind. 20 "
    "MB\"\n";
const std::string end_screen = "show Tendebildfrm \"" + setup_caption + "\"\n";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Offset of `needle` in `hay` at or after `from`; npos when missing. The
// order of events is what the tests judge.
std::size_t find_from(const std::string& hay, const std::string& needle, std::size_t from) {
    return from == std::string::npos ? std::string::npos : hay.find(needle, from);
}
::testing::AssertionResult in_order(const std::string& out, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const auto& l : lines) {
        at = find_from(out, l, at);
        if (at == std::string::npos) return ::testing::AssertionFailure() << "missing in order: " << l << "\n" << out;
        at += l.size();
    }
    return ::testing::AssertionSuccess();
}

// Data sets made once by korvelt-tool: the sample data of both versions.
struct SampleData {
    static const std::string& folder() {
        static const test_support::MadeOnce made("korvelt-install-samples", [](const std::string& dir) {
            const std::string tool = KORVELT_TOOL;
            test_support::run_process(tool + " sample " + dir + "/v351 --participants 30 --version 3.51 >/dev/null");
            test_support::run_process(tool + " sample " + dir + "/v352 --participants 30 --version 3.52 >/dev/null");
            test_support::run_process(tool + " backup make " + dir + "/v351 " + dir + "/set --number 0 >/dev/null");
        });
        return made.path();
    }
};

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(SampleData::folder().empty());
        ASSERT_TRUE(fs::exists(SampleData::folder() + "/set/SEM00000.W01"));
        char tmpl[] = "/tmp/korvelt-install-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        for (const char* d : {"/c", "/d", "/e", "/src"}) fs::create_directories(root_ + d);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    struct Medium {
        bool package = true;       // d_vaskD.000 / d_vaskD.dat
        bool documents = true;     // the four PDFs
        bool sample_set = true;    // SEM00000.W01 / .001
    };

    // Writes the medium onto E: entry 1 the text catalogue, then two program files.
    void make_medium(const Medium& m) {
        write_file(root_ + "/src/KORVELT.EXE", "Platzhalter KORVELT.EXE\r\n");
        write_file(root_ + "/src/liesmich.txt", std::string(40000, 'x'));  // three chunks
        if (m.package) {
            fs::copy_file(KORVELT_CATALOGUE, root_ + "/src/text.txt", fs::copy_options::overwrite_existing);
            platform::posix::PosixConfig c;
            c.drives = {{'E', root_ + "/e"}, {'S', root_ + "/src"}};
            c.current_directory = "E:\\";
            c.mutex_folder = root_ + "/mutex-writer";
            platform::posix::PosixSystem sys(c);
            std::vector<package::BuildFault> faults;
            const std::vector<package::PackageSource> entries = {
                {"S:\\text.txt", "\\WKORVELTD\\TDB\\text.txt"},
                {"S:\\KORVELT.EXE", "\\WKORVELTD\\KORVELT.EXE"},
                {"S:\\liesmich.txt", "WKORVELTD\\liesmich.txt"},
            };
            ASSERT_TRUE(package::write_package(sys, "E:\\", entries, faults));
        }
        if (m.documents) {
            for (const char* name : {"KORVELT-Handbuch.pdf", "Informationen zu KORVELT-Demo.pdf",
                                     "Ratgeber für Vereinsbuchführung.pdf", "Struktur des Kontenrahmens.pdf"})
                write_file(root_ + "/e/" + name, std::string("%PDF-1.4 ") + name);
        }
        if (m.sample_set) {
            for (const char* ext : {".W01", ".001"})
                fs::copy_file(SampleData::folder() + "/set/SEM00000" + ext, root_ + "/e/SEM00000" + ext);
        }
    }

    // An installation on D whose master record carries `version` (raw bytes).
    void make_installation(const std::string& base, const std::string& version) {
        const std::string sem = root_ + "/d/WKORVELTD/SEM";
        fs::create_directories(sem);
        fs::copy(SampleData::folder() + "/" + base, sem,
                 fs::copy_options::overwrite_existing | fs::copy_options::recursive);
        std::fstream f(sem + "/stamm.dat", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(102);
        const char len = static_cast<char>(version.size());
        f.write(&len, 1);
        f.write(version.data(), static_cast<std::streamsize>(version.size()));
    }
    // The restore writes the names as its set holds them; Windows finds them in any case.
    std::string master_version() const {
        std::string path;
        for (const auto& e : fs::directory_iterator(root_ + "/d/WKORVELTD/SEM")) {
            std::string n = e.path().filename().string();
            for (auto& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (n == "stamm.dat") path = e.path().string();
        }
        const std::string m = read_file(path);
        if (m.size() < 108) return "(short)";
        return m.substr(103, static_cast<unsigned char>(m[102]));
    }

    using Run = test_support::ProcessRun;
    // `start`: the medium's folder as the shell passes it (UTF-8).
    Run run(const std::string& script, const std::string& args = "", const std::string& start = "E:\\") {
        write_file(root_ + "/script.txt", script);
        return test_support::run_process(std::string(KORVELT_SETUP_SIM) + " --drive C=" + root_ + "/c --drive D=" +
                                         root_ + "/d --drive E=" + root_ + "/e --start '" + start + "' " + args +
                                         " --script " + root_ + "/script.txt 2>" + root_ + "/err.txt");
    }
    std::string err() const { return read_file(root_ + "/err.txt"); }
    bool exists(const std::string& rel) const { return fs::exists(root_ + "/" + rel); }
    std::string check_data() const {
        return test_support::run_process(std::string(KORVELT_TOOL) + " data check " + root_ + "/d/WKORVELTD/SEM 2>&1")
            .out;
    }

    std::string root_;
};

// Every refused letter or drive: the message, the cancel message, the end
// screen, exit 0, and no folder anywhere.
TEST_F(Install, RefusedLettersAndDrivesEndAsCancelled) {
    make_medium({});
    struct Case {
        std::string typed;  // what the user leaves in Edit1
    };
    const Case cases[] = {{""}, {"A"}, {"B"}, {"1"}, {"Q"}, {"["}};
    for (const auto& c : cases) {
        // The field's "C" is selected on entry: Del empties it, a letter replaces it.
        const std::string edit = c.typed.empty() ? "key Del\n" : "type Edit1 \"" + c.typed + "\"\n";
        const Run r = run(edit + "click k_ok\nMessageBox: enter\nMessageBox: enter\n");
        EXPECT_EQ(r.code, 0) << c.typed << err();
        EXPECT_TRUE(in_order(r.out, {"> click k_ok\n", invalid_letter, "close MessageBox ok\n", cancelled,
                                     end_screen, "exit 0\n"}))
            << c.typed;
        EXPECT_FALSE(exists("c/WKORVELTD") || exists("d/WKORVELTD") || exists("e/WKORVELTD")) << c.typed;
        EXPECT_FALSE(exists("c/WSICH-KORVELTD")) << c.typed;
    }
}

TEST_F(Install, DriveThatIsNotReadyIsRefusedLikeABadLetter) {
    make_medium({});
    const Run r = run("type Edit1 \"d\"\nclick k_ok\nMessageBox: enter\nMessageBox: enter\n", "--not-ready D");
    EXPECT_EQ(r.code, 0) << err();
    EXPECT_TRUE(in_order(r.out, {invalid_letter, cancelled, end_screen, "exit 0\n"}));
    EXPECT_FALSE(exists("d/WKORVELTD"));
}

// The space test of the install run (1,000,000-byte units, at least 20) and
// the program folder check's own (at least 20,000,000 bytes after entry 1)
// meet at the same limit. The simulated drive is a disk of the given room:
// entry 1, the text catalogue, takes its size from it before the second test.
TEST_F(Install, FreeSpaceLimit) {
    make_medium({.sample_set = false});
    make_installation("v352", "3.52");
    const std::string script = "type Edit1 \"d\"\nclick k_ok\nenter\nenter\n";
    const std::uint64_t catalogue = fs::file_size(KORVELT_CATALOGUE);

    // 19,999,999: refused before anything is created or written.
    Run r = run(script, "--free D=19999999");
    EXPECT_EQ(r.code, 0) << err();
    EXPECT_TRUE(in_order(r.out, {space_message, cancelled, end_screen, "exit 0\n"})) << err();
    EXPECT_FALSE(exists("d/WKORVELTD/TDB"));

    // 20,000,000: the first test passes; once text.txt is written the drive
    // has less than 20,000,000 left, and the second one stops the run.
    r = run(script, "--free D=20000000");
    EXPECT_EQ(r.code, 0) << err();
    EXPECT_THAT(r.out, Not(HasSubstr(space_message)));
    EXPECT_TRUE(in_order(r.out, {"status Label5 \"\\WKORVELTD\\TDB\\text.txt wird kopiert\"", "(9601)", end_screen}))
        << r.out;
    EXPECT_THAT(r.out, Not(HasSubstr("(32)")));
    EXPECT_FALSE(exists("d/WKORVELTD/KORVELT.EXE"));

    // 20,000,000 and the catalogue's size: both tests pass and the installation completes.
    r = run(script, "--free D=" + std::to_string(20'000'000 + catalogue));
    EXPECT_EQ(r.code, 0) << err();
    EXPECT_THAT(r.out, Not(HasSubstr(space_message)));
    EXPECT_THAT(r.out, Not(HasSubstr("(9601)")));
    EXPECT_TRUE(in_order(r.out, {"status Label5 \"Alle Programmdateien erfolgreich kopiert\"", "(32)", end_screen}));
    EXPECT_TRUE(exists("d/WKORVELTD/KORVELT.EXE"));
}

// After a stop the rest of the run shows the texts it has loaded, as when
// the files were written in place: the restore window's caption and the end
// screen's greeting come from the catalogue that arrived as entry 1, though
// the stopped run keeps no file of it. And that catalogue does not count
// against an update: written in place, it would have taken its old one's
// room, so the check after entry 1 sees the old one's bytes as free.
TEST_F(Install, AfterAStopTheRestOfTheRunKeepsItsTexts) {
    const std::string script = "type Edit1 \"d\"\nclick k_ok\nenter\nenter\n";
    const std::uint64_t catalogue = fs::file_size(KORVELT_CATALOGUE);
    const std::string restore_caption = "show Tdatensicherfrm \"Datensicherung einlesen\"\n";
    const std::string greeting = "  label Label1 \"Vielen Dank für Ihr Vertrauen!\"\n";
    struct Case {
        const char* what;
        std::uint64_t old_catalogue;  // bytes of the installation's own text.txt; 0: a fresh install
        std::uint64_t free;           // of D: at the start
        bool stops;                   // with 9601 after entry 1
    };
    const Case cases[] = {
        {"fresh, one byte short after entry 1", 0, 20'000'000 + catalogue - 1, true},
        {"fresh, just enough", 0, 20'000'000 + catalogue, false},
        {"update, one byte short after entry 1", catalogue - 1000, 20'000'000 + 999, true},
        {"update, the old catalogue's room counts", catalogue - 1000, 20'000'000 + 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        make_medium({.sample_set = true});
        if (c.old_catalogue > 0) {
            make_installation("v352", "3.52");
            fs::create_directories(root_ + "/d/WKORVELTD/TDB");
            write_file(root_ + "/d/WKORVELTD/TDB/text.txt", read_file(KORVELT_CATALOGUE).substr(0, c.old_catalogue));
        }
        const Run r = run(script, "--free D=" + std::to_string(c.free));
        EXPECT_EQ(r.code, 0) << err();
        if (c.stops) {
            // A fresh install has no master file: the restore window opens
            // (and closes at once) with its caption.
            std::vector<std::string> order = {"(9601)", cancelled, end_screen, greeting, "exit 0\n"};
            if (c.old_catalogue == 0) order.insert(order.begin() + 1, restore_caption);
            EXPECT_TRUE(in_order(r.out, order)) << r.out;
            EXPECT_EQ(exists("d/WKORVELTD/TDB/text.txt"), c.old_catalogue > 0);
        } else {
            EXPECT_THAT(r.out, Not(HasSubstr("(9601)")));
            EXPECT_TRUE(in_order(r.out, {"status Label5 \"Alle Programmdateien erfolgreich kopiert\"", "(32)",
                                         end_screen, greeting}))
                << r.out;
        }
    }
}

// A set of 20,000 participants (about 30 MB of data files, already of the
// current version) for the backup folder of C:, made once by korvelt-tool.
const std::string& big_set_folder() {
    struct BigSet {
        std::string dir;
        BigSet() {
            char tmpl[] = "/tmp/korvelt-install-bigset-XXXXXX";
            if (!::mkdtemp(tmpl)) return;
            dir = tmpl;
            const std::string tool = KORVELT_TOOL;
            test_support::run_process(tool + " sample " + dir + "/v352 --participants 20000 --version 3.52 >/dev/null");
            test_support::run_process(tool + " backup make " + dir + "/v352 " + dir + "/set --number 0 >/dev/null");
        }
        ~BigSet() {
            std::error_code ec;
            if (!dir.empty()) fs::remove_all(dir, ec);
        }
    };
    static const BigSet set;
    return set.dir;
}

// A drive that fills up during the restore: the restore stops with 9409,
// leaves no master file, and the run ends cancelled. The same drive with
// room enough installs cleanly, its figure shrinking as the data arrives.
TEST_F(Install, RestoreOntoADriveThatFillsUpStops) {
    const std::string set = big_set_folder();
    ASSERT_TRUE(fs::exists(set + "/set/SEM00000.001"));
    std::uint64_t data_bytes = 0;
    for (const auto& e : fs::directory_iterator(set + "/v352")) data_bytes += e.file_size();
    ASSERT_GT(data_bytes, 20'100'000u);  // the set cannot fit the small drive
    make_medium({.sample_set = false});
    fs::create_directories(root_ + "/c/WSICH-KORVELTD");
    for (const char* ext : {".W01", ".001"})
        fs::copy_file(set + "/set/SEM00000" + ext, root_ + "/c/WSICH-KORVELTD/SEM00000" + ext);

    struct Case {
        const char* what;
        std::uint64_t free;
        bool fits;
    };
    const Case cases[] = {{"20,100,000 bytes free", 20'100'000, false}, {"room enough", 150'000'000, true}};
    for (const Case& c : cases) {
        fs::remove_all(root_ + "/d/WKORVELTD");
        const Run r = run("type Edit1 \"d\"\nclick k_ok\nenter\nenter\nenter\nenter\n",
                          "--free D=" + std::to_string(c.free));
        EXPECT_EQ(r.code, 0) << c.what << err();
        EXPECT_TRUE(in_order(r.out, {"status Label5 \"Alle Programmdateien erfolgreich kopiert\"", "show Tdatensicherfrm"}))
            << c.what << r.out;
        if (c.fits) {
            EXPECT_TRUE(in_order(r.out, {"(9415)", "(32)", end_screen, "exit 0\n"})) << c.what << r.out;
            EXPECT_THAT(r.out, Not(HasSubstr(cancelled))) << c.what;
            EXPECT_EQ(master_version(), "3.52") << c.what;
            const std::string check = check_data();
            EXPECT_THAT(check, Not(HasSubstr("FEHLER"))) << check;
        } else {
            EXPECT_TRUE(in_order(r.out, {"(9409)", cancelled, end_screen, "exit 0\n"})) << c.what << r.out;
            EXPECT_THAT(r.out, Not(HasSubstr("(9415)"))) << c.what;
            EXPECT_THAT(r.out, Not(HasSubstr("Tumsetzroutfrm"))) << c.what;
            bool master = false;
            for (const auto& e : fs::directory_iterator(root_ + "/d/WKORVELTD/SEM")) {
                std::string n = e.path().filename().string();
                for (auto& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                master = master || n == "STAMM.DAT";
            }
            EXPECT_FALSE(master) << c.what << ": a half restore leaves no master file";
        }
    }
}

TEST_F(Install, OnlyTheFirstCharacterCounts) {
    make_medium({.sample_set = false});
    make_installation("v352", "3.52");
    const Run r = run("type Edit1 \"dx\"\nclick k_ok\nenter\n");
    EXPECT_EQ(r.code, 0) << err();
    EXPECT_THAT(r.out, HasSubstr("status Label5 \"Sie finden die Programme im Ordner \\WKORVELTD auf Laufwerk D\"\n"));
    EXPECT_TRUE(exists("d/WKORVELTD/KORVELT.EXE"));
    EXPECT_FALSE(exists("c/WKORVELTD"));
}

// An installation found on F puts "F" into the field, selected: the typed
// "d" replaces it (not "DF", which would install on D by its first letter
// only by luck and shows the user a wrong drive).
TEST_F(Install, TypedLetterReplacesTheFoundDrive) {
    make_medium({});
    fs::create_directories(root_ + "/f/WKORVELTD");
    const Run r = run("type Edit1 \"d\"\nclick k_ok\nenter\nenter\nenter\n", "--drive F=" + root_ + "/f");
    EXPECT_EQ(r.code, 0) << err();
    EXPECT_THAT(r.out, HasSubstr("  edit Edit1 \"F\"\n"));
    EXPECT_THAT(r.out, HasSubstr("status Label5 \"Sie finden die Programme im Ordner \\WKORVELTD auf Laufwerk D\"\n"));
    EXPECT_TRUE(exists("d/WKORVELTD/KORVELT.EXE"));
    EXPECT_FALSE(exists("f/WKORVELTD/KORVELT.EXE"));
}

// Over an installation: no restore; the version text decides the conversion.
TEST_F(Install, OverAnInstallationTheVersionTextDecides) {
    struct Case {
        std::string base, version;
        bool converts;
        std::string version_after;
    };
    const Case cases[] = {
        {"v351", "3.51", true, "3.52"},
        {"v352", "3.52", false, "3.52"},
        {"v352", "3.6", false, "3.6"},
    };
    for (const auto& c : cases) {
        fs::remove_all(root_ + "/d");
        fs::remove_all(root_ + "/e");
        fs::create_directories(root_ + "/d");
        fs::create_directories(root_ + "/e");
        make_medium({.sample_set = false});
        make_installation(c.base, c.version);
        const Run r = run("type Edit1 \"d\"\nclick k_ok\nenter\n");
        EXPECT_EQ(r.code, 0) << c.version << err();
        EXPECT_THAT(r.out, Not(HasSubstr("Tdatensicherfrm"))) << c.version;
        EXPECT_EQ(r.out.find("Tumsetzroutfrm") != std::string::npos, c.converts) << c.version << r.out;
        EXPECT_THAT(r.out, HasSubstr("(32)")) << c.version;
        EXPECT_THAT(r.out, Not(HasSubstr(cancelled))) << c.version;
        EXPECT_EQ(master_version(), c.version_after) << c.version;
        EXPECT_TRUE(exists("d/WKORVELTD/KORVELT.EXE")) << "program files are overwritten";
        if (c.version_after == "3.52") {
            EXPECT_THAT(check_data(), Not(HasSubstr("FEHLER"))) << c.version;
        }
    }
}

TEST_F(Install, FreshInstallRestoresTheSampleSetThenConvertsIt) {
    make_medium({});
    const Run r = run("type Edit1 \"d\"\nclick k_ok\nenter\nenter\nenter\n");
    EXPECT_EQ(r.code, 0) << err();
    EXPECT_TRUE(in_order(r.out, {"status Label5 \"\\WKORVELTD\\TDB\\text.txt wird kopiert\"",
                                 "status Label5 \"Alle Programmdateien erfolgreich kopiert\"",
                                 "status Label5 \"Sie finden die Programme im Ordner \\WKORVELTD auf Laufwerk D\"",
                                 "show Tdatensicherfrm", "show Tumsetzroutfrm", "(32)", end_screen, "exit 0\n"}));
    EXPECT_THAT(r.out, Not(HasSubstr(cancelled)));
    EXPECT_TRUE(exists("c/WSICH-KORVELTD/SEM00000.W01"));
    EXPECT_TRUE(exists("c/WSICH-KORVELTD/SEM00000.001"));
    EXPECT_TRUE(exists("d/WKORVELTD/Ratgeber für Vereinsbuchführung.pdf"));
    EXPECT_EQ(read_file(root_ + "/d/WKORVELTD/liesmich.txt"), std::string(40000, 'x'));
    EXPECT_EQ(master_version(), "3.52");
    const std::string check = check_data();
    EXPECT_THAT(check, Not(HasSubstr("FEHLER"))) << check;
}

// A stopped extraction: its report, then nothing waits; the rest closes at
// once and the program still ends through the end screen with 0. Over an
// installation whose master record sets run_ok again, the run must still
// not report success.
TEST_F(Install, StoppedExtractionEndsWithoutWaiting) {
    make_medium({.package = false});
    make_installation("v352", "3.52");
    const Run r = run("type Edit1 \"d\"\nclick k_ok\nMessageBox: enter\n");
    EXPECT_EQ(r.code, 0) << err();
    EXPECT_TRUE(in_order(r.out, {"message \"KORVELT-Setup\" \"Probleme bei der Installation;Fehler :1/2",
                                 "> MessageBox: key Enter\n", "close MessageBox ok\n",
                                 "message \"KORVELT-Setup\" \"Installation abgebrochen\"\nclose MessageBox ok "
                                 "(terminated)\n",
                                 end_screen, "close Tendebildfrm cancel (terminated)\n", "exit 0\n"}));
    EXPECT_THAT(r.out, Not(HasSubstr("(32)")));
    EXPECT_THAT(err(), Not(HasSubstr("unbenutzt")));
}

// Every file below a host folder with its contents, for before/after.
std::map<std::string, std::string> files_below(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out[fs::relative(e.path(), dir).generic_string()] = e.is_directory() ? "<dir>" : read_file(e.path().string());
    return out;
}

::testing::AssertionResult same_files(const std::map<std::string, std::string>& want,
                                      const std::map<std::string, std::string>& got) {
    if (want == got) return ::testing::AssertionSuccess();
    auto f = ::testing::AssertionFailure();
    for (const auto& [k, v] : want) {
        auto it = got.find(k);
        if (it == got.end()) f << "missing " << k << "\n";
        else if (it->second != v) f << "differs " << k << "\n";
    }
    for (const auto& [k, v] : got)
        if (!want.count(k)) f << "extra " << k << "\n";
    return f;
}

// A damaged medium over an older installation: the message as ever, and
// the old installation stays, every byte of it, without a temporary.
TEST_F(Install, AStoppedUpdateLeavesTheOldInstallationWhole) {
    struct Case {
        const char* what;
        std::function<void(std::string& data)> damage;  // of d_vaskD.dat
        std::string message;
    };
    // The package: text.txt, KORVELT.EXE, liesmich.txt (three chunks).
    std::size_t third = 0;  // entry 3's first chunk head in d_vaskD.dat
    const auto find_third = [&](const std::string& cat, const std::string& data) {
        third = 0;
        for (int k = 0; k < 2; ++k) {
            const std::size_t at = 1 + 63 * static_cast<std::size_t>(k) + 61;
            const unsigned chunks = static_cast<unsigned char>(cat[at]) | static_cast<unsigned char>(cat[at + 1]) << 8;
            for (unsigned i = 0; i < chunks; ++i)
                third += 2 + (static_cast<unsigned char>(data[third]) | static_cast<unsigned char>(data[third + 1]) << 8);
        }
    };
    const Case cases[] = {
        {"third entry cut short", [&](std::string& d) { d.resize(third + 2 + 1000); },
         "Probleme bei der Installation;Fehler :7/100WKORVELTD\\liesmich.txt Bitte wenden Sie sich an VALNOR"},
        {"last entry's chunk too long",
         [&](std::string& d) {
             const std::size_t last = third + 2 * (2 + 16384);
             d[last] = 0x01;
             d[last + 1] = 0x40;  // 16385
             d.resize(last + 2 + 16385, 'x');
         },
         "Probleme bei der Installation;Fehler :8/13WKORVELTD\\liesmich.txt Bitte wenden Sie sich an VALNOR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* d : {"/c", "/d", "/e"}) {
            fs::remove_all(root_ + d);
            fs::create_directories(root_ + d);
        }
        make_medium({});
        std::string data = read_file(root_ + "/e/d_vaskD.dat");
        find_third(read_file(root_ + "/e/d_vaskD.000"), data);
        ASSERT_EQ(data.substr(third, 2), std::string("\x00\x40", 2));
        c.damage(data);
        write_file(root_ + "/e/d_vaskD.dat", data);
        make_installation("v352", "3.52");
        for (const char* sub : {"TDB", "EXPORT", "BILDER", "SPOOL"}) fs::create_directories(root_ + "/d/WKORVELTD/" + sub);
        std::string catalogue = read_file(KORVELT_CATALOGUE);
        catalogue.replace(catalogue.find("Datenstand 3.52"), 15, "Datenstand 3.51");
        write_file(root_ + "/d/WKORVELTD/TDB/text.txt", catalogue);
        write_file(root_ + "/d/WKORVELTD/KORVELT.EXE", "KORVELT.EXE der Version 3.51");
        write_file(root_ + "/d/WKORVELTD/liesmich.txt", "alt");
        write_file(root_ + "/d/WKORVELTD/KORVELT-Handbuch.pdf", "%PDF-1.3 alt");
        write_file(root_ + "/c/WSICH-KORVELTD/SEM00000.W01", "alter Satz");
        const auto d_before = files_below(root_ + "/d"), c_before = files_below(root_ + "/c");

        const Run r = run("type Edit1 \"d\"\nclick k_ok\nMessageBox: enter\n");
        EXPECT_EQ(r.code, 0) << err();
        EXPECT_TRUE(in_order(r.out, {"message \"KORVELT-Setup\" \"" + c.message + "\"\n", cancelled, end_screen,
                                     "exit 0\n"}));
        EXPECT_THAT(r.out, Not(HasSubstr("(32)")));
        EXPECT_TRUE(same_files(d_before, files_below(root_ + "/d")));
        EXPECT_TRUE(same_files(c_before, files_below(root_ + "/c")));
    }
}

TEST_F(Install, FreshInstallWithoutSampleSetFailsTheRestore) {
    make_medium({.sample_set = false});
    const Run r = run("type Edit1 \"d\"\nclick k_ok\nTinfofrm: enter\nTfragefrm: esc\nenter\nenter\n");
    EXPECT_EQ(r.code, 0) << err() << r.out;
    EXPECT_TRUE(in_order(r.out, {"show Tdatensicherfrm", cancelled, end_screen, "exit 0\n"}));
    EXPECT_THAT(r.out, Not(HasSubstr("Tumsetzroutfrm")));
    EXPECT_FALSE(exists("c/WSICH-KORVELTD"));
}

TEST_F(Install, ConversionRefusedForDataOlderThan351) {
    for (const std::string version : {"3.50", ""}) {
        fs::remove_all(root_ + "/d");
        fs::remove_all(root_ + "/e");
        fs::create_directories(root_ + "/d");
        fs::create_directories(root_ + "/e");
        make_medium({.sample_set = false});
        make_installation("v351", version);
        const Run r = run("type Edit1 \"d\"\nclick k_ok\nenter\nenter\nenter\n");
        EXPECT_EQ(r.code, 0) << version << err();
        EXPECT_TRUE(in_order(r.out, {"show Tumsetzroutfrm", cancelled, end_screen, "exit 0\n"})) << version;
        EXPECT_EQ(master_version(), version) << "refused data stay as they were";
    }
}

}  // namespace

namespace {

// A medium folder of exactly `length` characters of code page 1252 on drive
// E: (as Windows counts them, without a trailing backslash), made of folder
// names with blanks, umlauts and ß. Returned as the shell passes it: UTF-8.
std::string medium_folder(std::size_t length) {
    static const char* const parts[] = {"Für Müller", "Straße 12", "KORVELT-Medium Dezember 2026",
                                        "Übergabe äöü ß", "Downloads", "Verwaltung"};
    std::string cp = "E:";
    for (std::size_t i = 0;; ++i) {
        std::string part;
        EXPECT_TRUE(base::utf8_to_cp1252(parts[i % std::size(parts)], part));
        // Whole names while one more character still fits after them.
        if (cp.size() + 1 + part.size() + 2 <= length) {
            cp += "\\" + part;
            continue;
        }
        std::string last = part.substr(0, length - cp.size() - 1);
        while (cp.size() + 1 + last.size() < length) last += 'x';
        // Windows drops a blank at the end of a name.
        if (last.back() == ' ') last.back() = 'x';
        cp += "\\" + last;
        return base::cp1252_to_utf8(cp);
    }
}

// The host folder of a medium folder made by medium_folder().
std::string host_of(const std::string& root, const std::string& folder_utf8) {
    std::string host = root + "/e";
    std::string rest = folder_utf8.substr(3);
    for (char& c : rest)
        if (c == '\\') c = '/';
    return host + "/" + rest;
}

// Every file below `dir`, relative path to contents.
std::map<std::string, std::string> regular_files_below(const std::string& dir) {
    std::map<std::string, std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = read_file(e.path().string());
    return out;
}

}  // namespace

// A medium unpacked into an ordinary folder: deep, with blanks, umlauts and
// ß, up to the longest folder the program takes. Each installs exactly what
// the same medium in E:\ installs: program files, documents, sample set,
// restored and converted data. The folder reaches the program through the
// simulator's command line, as the shell passes it.
TEST_F(Install, AMediumInAnyFolderInstallsAsFromTheRoot) {
    make_medium({});
    {
        platform::posix::PosixConfig c;
        c.drives = {{'E', root_ + "/e"}};
        c.mutex_folder = root_ + "/mutex-writer";
        platform::posix::PosixSystem sys(c);
        std::vector<std::string> covered;
        package::MediumFault fault;
        ASSERT_TRUE(package::write_seal(sys, "E:\\", covered, fault)) << fault.file;
    }
    fs::rename(root_ + "/e", root_ + "/medium");
    const auto clear_drives = [&] {
        for (const char* d : {"/c", "/d", "/e"}) {
            fs::remove_all(root_ + d);
            fs::create_directories(root_ + d);
        }
    };
    const auto put_medium_into = [&](const fs::path& host) {
        fs::create_directories(host);
        for (const auto& e : fs::directory_iterator(root_ + "/medium")) fs::copy_file(e.path(), host / e.path().filename());
    };
    const std::string script = "type Edit1 \"d\"\nclick k_ok\nenter\nenter\nenter\n";

    clear_drives();
    put_medium_into(fs::path(root_ + "/e"));
    const Run reference = run(script);
    ASSERT_EQ(reference.code, 0) << err();
    ASSERT_TRUE(in_order(reference.out, {"show Tdatensicherfrm", "show Tumsetzroutfrm", "(32)", end_screen}));
    const auto c_files = regular_files_below(root_ + "/c");
    const auto d_files = regular_files_below(root_ + "/d");
    ASSERT_EQ(c_files.size(), 2u);
    ASSERT_TRUE(d_files.count("WKORVELTD/Ratgeber für Vereinsbuchführung.pdf"));
    ASSERT_EQ(master_version(), "3.52");

    for (const std::size_t length : {13u, 45u, 80u, 160u, 200u, 219u}) {
        const std::string folder = medium_folder(length);
        SCOPED_TRACE(folder);
        std::string cp;
        ASSERT_TRUE(base::utf8_to_cp1252(folder, cp));
        ASSERT_EQ(cp.size(), length);
        clear_drives();
        put_medium_into(fs::path(host_of(root_, folder)));
        const Run r = run(script, "", folder);
        EXPECT_EQ(r.code, 0) << err();
        EXPECT_THAT(r.out, Not(HasSubstr("message ")));
        EXPECT_TRUE(in_order(r.out, {"status Label5 \"Medium wird geprüft: d_vaskD.000\"",
                                     "status Label5 \"Alle Programmdateien erfolgreich kopiert\"",
                                     "show Tdatensicherfrm", "show Tumsetzroutfrm", "(32)", end_screen, "exit 0\n"}));
        EXPECT_EQ(regular_files_below(root_ + "/c"), c_files);
        EXPECT_EQ(regular_files_below(root_ + "/d"), d_files);
    }
}

// A folder too long for its files' paths (the folder and the longest name
// of a medium file together past 255 characters; beyond 255 the folder
// itself would be cut) is refused with the limit named, before anything is
// written.
TEST_F(Install, AMediumFolderTooLongForItsFilesIsRefusedBeforeAnythingIsWritten) {
    make_medium({});
    fs::rename(root_ + "/e", root_ + "/medium");
    for (const std::size_t length : {220u, 258u}) {
        const std::string folder = medium_folder(length);
        SCOPED_TRACE(folder);
        fs::remove_all(root_ + "/e");
        fs::create_directories(host_of(root_, folder));
        for (const auto& e : fs::directory_iterator(root_ + "/medium"))
            fs::copy_file(e.path(), fs::path(host_of(root_, folder)) / e.path().filename());
        const Run r = run("type Edit1 \"d\"\nclick k_ok\nMessageBox: enter\nMessageBox: enter\n", "", folder);
        EXPECT_EQ(r.code, 0) << err();
        EXPECT_TRUE(in_order(r.out, {"> click k_ok\n",
                                     "message \"KORVELT-Setup\" \"Der Ordner des Installationsmediums ist " +
                                         std::to_string(length) +
                                         " Zeichen lang; höchstens 219 Zeichen sind möglich. Bitte kopieren Sie "
                                         "das Medium in einen kürzeren Ordner (z.B. C:\\KORVELT) und starten Sie "
                                         "SETUP.EXE dort.\"\n",
                                     cancelled, end_screen, "exit 0\n"}));
        EXPECT_TRUE(fs::is_empty(root_ + "/d"));
        EXPECT_TRUE(fs::is_empty(root_ + "/c"));
    }
}

// The customer's installation as they left it: a folder of the program's
// tree marked hidden, system or read-only is there all the same, and the
// install goes through as into unmarked folders.
TEST_F(Install, MarkedFoldersOfTheTreeCountAsExisting) {
    const char* const folders[] = {"WKORVELTD", "WKORVELTD\\SEM", "WKORVELTD\\TDB", "WKORVELTD\\EXPORT",
                                   "WKORVELTD\\BILDER", "WKORVELTD\\SPOOL"};
    const std::uint32_t marks[] = {platform::attr::hidden, platform::attr::system, platform::attr::read_only};
    for (const char* folder : folders) {
        for (const std::uint32_t mark : marks) {
            SCOPED_TRACE(std::string(folder) + " " + std::to_string(mark));
            for (const char* d : {"/c", "/d", "/e"}) {
                fs::remove_all(root_ + d);
                fs::create_directories(root_ + d);
            }
            make_medium({});
            for (const char* sub : {"SEM", "TDB", "EXPORT", "BILDER", "SPOOL"})
                fs::create_directories(root_ + "/d/WKORVELTD/" + sub);
            {
                platform::posix::PosixConfig c;
                c.drives = {{'D', root_ + "/d"}};
                c.mutex_folder = root_ + "/mutex-marker";
                platform::posix::PosixSystem sys(c);
                ASSERT_EQ(sys.set_attributes(std::string("D:\\") + folder, mark), 0);
                std::uint32_t bits = 0;
                ASSERT_EQ(sys.get_attributes(std::string("D:\\") + folder, bits), 0);
                ASSERT_EQ(bits & mark, mark);
            }
            const Run r = run("type Edit1 \"d\"\nclick k_ok\nenter\nenter\nenter\n");
            EXPECT_EQ(r.code, 0) << err();
            EXPECT_THAT(r.out, Not(HasSubstr("Fehler :12/")));
            EXPECT_THAT(r.out, Not(HasSubstr(cancelled)));
            EXPECT_TRUE(in_order(r.out, {"show Tdatensicherfrm", "show Tumsetzroutfrm", "(32)", end_screen}));
            EXPECT_TRUE(exists("d/WKORVELTD/KORVELT.EXE"));
            EXPECT_EQ(master_version(), "3.52");
        }
    }
}
