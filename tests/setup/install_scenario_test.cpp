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
#include <string>
#include <vector>

#include "platform/posix/posix_system.h"
#include "setup/package/package_writer.h"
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
class SampleData {
public:
    static const std::string& folder() {
        static const SampleData data;
        return data.dir_;
    }
    ~SampleData() {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

private:
    SampleData() : dir_(make()) {}
    std::string dir_;

    static std::string make() {
        char tmpl[] = "/tmp/korvelt-install-samples-XXXXXX";
        if (!::mkdtemp(tmpl)) return {};
        const std::string dir = tmpl;
        const std::string tool = KORVELT_TOOL;
        test_support::run_process(tool + " sample " + dir + "/v351 --participants 30 --version 3.51 >/dev/null");
        test_support::run_process(tool + " sample " + dir + "/v352 --participants 30 --version 3.52 >/dev/null");
        test_support::run_process(tool + " backup make " + dir + "/v351 " + dir + "/set --number 0 >/dev/null");
        return dir;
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
    Run run(const std::string& script, const std::string& args = "") {
        write_file(root_ + "/script.txt", script);
        return test_support::run_process(std::string(KORVELT_SETUP_SIM) + " --drive C=" + root_ + "/c --drive D=" +
                                         root_ + "/d --drive E=" + root_ + "/e --start 'E:\\' " + args +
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
// meet at the same limit: the simulated drive reports the same figure to both.
TEST_F(Install, FreeSpaceLimit) {
    make_medium({.sample_set = false});
    make_installation("v352", "3.52");
    const std::string script = "type Edit1 \"d\"\nclick k_ok\nenter\nenter\n";

    // 19,999,999: refused before anything is created or written.
    Run r = run(script, "--free D=19999999");
    EXPECT_EQ(r.code, 0) << err();
    EXPECT_TRUE(in_order(r.out, {space_message, cancelled, end_screen, "exit 0\n"})) << err();
    EXPECT_FALSE(exists("d/WKORVELTD/TDB"));

    // 20,000,000: both tests pass and the installation completes.
    r = run(script, "--free D=20000000");
    EXPECT_EQ(r.code, 0) << err();
    EXPECT_THAT(r.out, Not(HasSubstr(space_message)));
    EXPECT_THAT(r.out, Not(HasSubstr("(9601)")));
    EXPECT_TRUE(in_order(r.out, {"status Label5 \"Alle Programmdateien erfolgreich kopiert\"", "(32)", end_screen}));
    EXPECT_TRUE(exists("d/WKORVELTD/KORVELT.EXE"));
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
