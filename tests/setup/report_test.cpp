// korvelt-tool inspect on installations made by korvelt-setup-sim from a
// medium made by korvelt-tool, then damaged the way real ones are.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/made_once.h"
#include "tests/support/run_process.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string tool = KORVELT_TOOL;

void write_file(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void flip(const std::string& path, std::size_t at) {
    std::string b = read_file(path);
    ASSERT_GT(b.size(), at) << path;
    b[at] = static_cast<char>(b[at] ^ 0x5a);
    write_file(path, b);
}

// The restore writes the data files under the names its set holds (upper
// case here).
// One installation made once: a medium (package, sample set of 3.51 data)
// installed on D with the restore and the conversion. Each case works on a
// copy of it.
struct Installed {
    static const std::string& folder() {
        static const test_support::MadeOnce made("korvelt-inspect", [](const std::string& d) {
            for (const char* sub : {"/c", "/d", "/e", "/files"}) fs::create_directories(d + sub);
            write_file(d + "/files/KORVELT.EXE", "Platzhalter KORVELT.EXE\r\n");
            write_file(d + "/files/liesmich.txt", std::string(40000, 'x'));
            fs::copy_file(KORVELT_CATALOGUE, d + "/files/text.txt");
            write_file(d + "/manifest.txt",
                       "files/text.txt | \\WKORVELTD\\TDB\\text.txt\n"
                       "files/KORVELT.EXE | \\WKORVELTD\\KORVELT.EXE\n"
                       "files/liesmich.txt | \\WKORVELTD\\liesmich.txt\n");
            write_file(d + "/e/KORVELT-Handbuch.pdf", "%PDF-1.4 Handbuch");
            test_support::run_process(tool + " package build " + d + "/e " + d + "/manifest.txt >/dev/null");
            test_support::run_process(tool + " sample " + d + "/sample --participants 20 --version 3.51 >/dev/null");
            test_support::run_process(tool + " backup make " + d + "/sample " + d + "/set --number 0 >/dev/null");
            for (const char* ext : {".W01", ".001"}) fs::copy_file(d + "/set/SEM00000" + ext, d + "/e/SEM00000" + ext);
            test_support::run_process(tool + " package seal " + d + "/e >/dev/null");
            write_file(d + "/run.txt", "type Edit1 \"d\"\nclick k_ok\nenter\nenter\n");
            test_support::run_process(std::string(KORVELT_SETUP_SIM) + " --drive C=" + d + "/c --drive D=" + d +
                                      "/d --drive E=" + d + "/e --start 'E:\\' --script " + d + "/run.txt >/dev/null 2>&1");
        });
        return made.path();
    }
};

class Inspect : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(Installed::folder() + "/d/WKORVELTD/KORVELT.EXE"));
        char tmpl[] = "/tmp/korvelt-inspect-case-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::copy(Installed::folder() + "/d", root_ + "/d", fs::copy_options::recursive);
        fs::copy(Installed::folder() + "/c/WSICH-KORVELTD", root_ + "/d/WSICH-KORVELTD", fs::copy_options::recursive);
    }
    void TearDown() override {
        std::error_code e;
        fs::remove_all(root_, e);
    }
    test_support::ProcessRun inspect(const std::string& extra = "") {
        return test_support::run_process(tool + " inspect " + root_ + "/d --medium " + Installed::folder() + "/e " +
                                         extra + " 2>&1");
    }
    std::string d(const std::string& rel) const { return root_ + "/d/" + rel; }
    std::string root_;
};

TEST_F(Inspect, CleanInstallation) {
    const auto r = inspect();
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("\\WKORVELTD\\KORVELT.EXE  [gleich]"));
    EXPECT_THAT(r.out, HasSubstr("\\WKORVELTD\\liesmich.txt  [gleich]"));
    EXPECT_THAT(r.out, HasSubstr("\\WKORVELTD\\KORVELT-Handbuch.pdf  [gleich]"));
    EXPECT_THAT(r.out, HasSubstr("Datenversion 3.52"));
    EXPECT_THAT(r.out, HasSubstr("20 lebend, 0 gelöscht; keine Fehler"));
    EXPECT_THAT(r.out, HasSubstr("SEM00000  "));
    EXPECT_THAT(r.out, HasSubstr("Ergebnis: in Ordnung"));
    // The size and SHA-256 of a program file as sha256sum sees it.
    const auto sum = test_support::run_process("sha256sum " + d("WKORVELTD/KORVELT.EXE"));
    EXPECT_THAT(r.out, HasSubstr(std::to_string(fs::file_size(d("WKORVELTD/KORVELT.EXE"))) + "  " +
                                 sum.out.substr(0, 64) + "  \\WKORVELTD\\KORVELT.EXE"));

    const auto j = inspect("--json");
    EXPECT_EQ(j.code, 0);
    EXPECT_THAT(j.out, HasSubstr("\"ok\": true"));
    EXPECT_THAT(j.out, HasSubstr("\"problems\": []"));
    write_file(root_ + "/report.json", j.out);
    EXPECT_EQ(test_support::run_process("python3 -c 'import json,sys; json.load(open(sys.argv[1]))' " + root_ +
                                        "/report.json")
                  .code,
              0)
        << j.out;
}

// Each fault: exit 1, named in the report and in the JSON problems.
TEST_F(Inspect, FaultsAreFound) {
    struct Case {
        const char* name;
        std::function<void(Inspect&)> damage;
        std::vector<std::string> report;  // in the plain report
    };
    const std::vector<Case> cases = {
        {"missing program file", [](Inspect& t) { fs::remove(t.d("WKORVELTD/KORVELT.EXE")); },
         {"\\WKORVELTD\\KORVELT.EXE  [fehlt]", "\\WKORVELTD\\KORVELT.EXE fehlt (auf dem Medium vorhanden)"}},
        {"different program file", [](Inspect& t) { flip(t.d("WKORVELTD/liesmich.txt"), 20000); },
         {"\\WKORVELTD\\liesmich.txt  [weicht ab]", "\\WKORVELTD\\liesmich.txt weicht vom Medium ab"}},
        {"damaged index", [](Inspect& t) { const std::string ix = t.d("WKORVELTD/SEM/TLNDAT.IX2");
             flip(ix, fs::file_size(ix) / 2); },
         {"data check: tlndat.dat 20 Sätze", "Fehler in tlndat.dat und ihren Indexdateien"}},
        {"leftover working copy",
         [](Inspect& t) { fs::copy_file(t.d("WKORVELTD/SEM/TLNDAT.DAT"), t.d("WKORVELTD/SEM/htlndat.dat")); },
         {"\\WKORVELTD\\SEM\\htlndat.dat  Arbeitskopie einer unterbrochenen Umsetzung"}},
        {"extraction temporary", [](Inspect& t) { write_file(t.d("WKORVELTD/KORVELT.EXE.kvtmp"), "halb"); },
         {"\\WKORVELTD\\KORVELT.EXE.kvtmp  temporäre Datei einer abgebrochenen Extraktion"}},
        {"restore's pending master file", [](Inspect& t) { write_file(t.d("WKORVELTD/SEM/STAMM.NEU"), "x"); },
         {"\\WKORVELTD\\SEM\\STAMM.NEU  Stammdatei einer unterbrochenen Rücksicherung"}},
        {"table work file and scratch file",
         [](Inspect& t) {
             write_file(t.d("WKORVELTD/bbb12"), "x");
             write_file(t.d("WKORVELTD/ddd"), "x");
         },
         {"\\WKORVELTD\\bbb12  Arbeitsdatei einer Tabelle", "\\WKORVELTD\\ddd  Notizdatei"}},
        {"probe file and backup set in the making",
         [](Inspect& t) {
             write_file(t.d("xxx"), "");
             write_file(t.d("WSICH-KORVELTD/~SEM00001.001"), "x");
         },
         {"\\xxx  Prüfdatei", "\\WSICH-KORVELTD\\~SEM00001.001  Datensicherung, die nicht fertig"}},
        {"backup set without catalogue", [](Inspect& t) { fs::remove(t.d("WSICH-KORVELTD/SEM00000.W01")); },
         {"SEM00000  ", "ohne Katalog .W01", "Datensicherung SEM00000 in ", "ist unvollständig"}},
        // A byte outside code page 1252 in the catalogue: the report names it
        // as \x8F, the JSON as \u008F, and every parser reads the JSON.
        {"damaged backup set",
         [](Inspect& t) {
             std::fstream f(t.d("WSICH-KORVELTD/SEM00000.W01"), std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(8 + 2 + 15);
             f.put(static_cast<char>(0x8F));
         },
         {"SEM00000  ", "beschädigt: Sicherung beschädigt: Eintrag 1 nennt \"\\WKORVELTD\\SEM\\\\x8FTAMM.DAT\"",
          "Datensicherung SEM00000 in "}},
        {"extraction temporary in the root", [](Inspect& t) { write_file(t.d("KORVELT.EXE.kvtmp"), "halb"); },
         {"\\KORVELT.EXE.kvtmp  temporäre Datei einer abgebrochenen Extraktion"}},
        // A master record saying 3.51 over converted data: the way out is named.
        {"3.51 master record over 3.52 data",
         [](Inspect& t) {
             std::fstream f(t.d("WKORVELTD/SEM/STAMM.DAT"), std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(102);
             f.write("\x04" "3.51", 5);
         },
         {"Datenversion 3.51", "nicht geprüft", "stamm.dat nennt 3.51, tlndat.dat hat aber Sätze der Version 3.52",
          "--fix-version"}},
        {"data files missing and cut",
         [](Inspect& t) {
             fs::remove(t.d("WKORVELTD/SEM/SEMDAT.DAT"));
             fs::resize_file(t.d("WKORVELTD/SEM/ORTDAT.DAT"), 100);
         },
         {"Daten: Pflichtdatei SEMDAT.DAT fehlt", "Daten: ORTDAT.DAT ist 100 Bytes lang"}},
        {"no master file", [](Inspect& t) { fs::remove(t.d("WKORVELTD/SEM/STAMM.DAT")); },
         {"keine Stammdatei stamm.dat"}},
        {"no program folder", [](Inspect& t) { fs::remove_all(t.d("WKORVELTD")); },
         {"kein Programmordner \\WKORVELTD", "\\WKORVELTD\\KORVELT.EXE  [fehlt]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.damage(*this);
        const auto r = inspect();
        EXPECT_EQ(r.code, 1) << r.out;
        for (const auto& l : c.report) EXPECT_THAT(r.out, HasSubstr(l)) << r.out;
        EXPECT_THAT(r.out, Not(HasSubstr("Ergebnis: in Ordnung")));
        const auto j = inspect("--json");
        EXPECT_EQ(j.code, 1);
        EXPECT_THAT(j.out, HasSubstr("\"ok\": false"));
        write_file(root_ + "/report.json", j.out);
        EXPECT_EQ(test_support::run_process("python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); "
                                            "sys.exit(0 if r[\"problems\"] else 1)' " +
                                            root_ + "/report.json")
                      .code,
                  0)
            << j.out;
    }
}

// The restore looks for sets on drive C:. A copy of C: that holds only
// sets is reported with them, each judged as backup verify judges it, and
// --backups judges the sets of another folder beside an installation.
TEST_F(Inspect, BackupSetsOnAnotherDrive) {
    fs::copy(Installed::folder() + "/c", root_ + "/c", fs::copy_options::recursive);
    const auto c = test_support::run_process(tool + " inspect " + root_ + "/c 2>&1");
    EXPECT_EQ(c.code, 0) << c.out;
    EXPECT_THAT(c.out, HasSubstr("SEM00000  "));
    EXPECT_THAT(c.out, HasSubstr("in Ordnung"));
    EXPECT_THAT(c.out, HasSubstr("das Laufwerk hält nur Datensicherungen"));

    fs::remove_all(d("WSICH-KORVELTD"));
    const auto alone = test_support::run_process(tool + " inspect " + root_ + "/d 2>&1");
    EXPECT_EQ(alone.code, 0) << alone.out;
    EXPECT_THAT(alone.out, HasSubstr("die Rücksicherung sucht sie in C:\\WSICH-KORVELTD"));

    {
        std::fstream f(root_ + "/c/WSICH-KORVELTD/SEM00000.W01", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(6);
        f.put(static_cast<char>(0x7F));  // records per percent
    }
    const std::string backups = root_ + "/c/WSICH-KORVELTD";
    const auto r = test_support::run_process(tool + " inspect " + root_ + "/d --backups " + backups + " 2>&1");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_THAT(r.out, HasSubstr("Datensicherungen (" + backups + "):"));
    EXPECT_THAT(r.out, HasSubstr("Datensicherung SEM00000 in " + backups + ": Sicherung beschädigt: Sätze je Prozent"));
    const auto j = test_support::run_process(tool + " inspect " + root_ + "/d --backups " + backups + " --json");
    write_file(root_ + "/report.json", j.out);
    EXPECT_EQ(test_support::run_process("python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); "
                                        "sys.exit(0 if r[\"backup_sets\"][0][\"sound\"] is False else 1)' " +
                                        root_ + "/report.json")
                  .code,
              0)
        << j.out;
}

// A medium whose own checksum file shows it damaged is blamed, not the
// installation made from a sound one.
TEST_F(Inspect, ADamagedMediumIsBlamedNotTheInstallation) {
    fs::copy(Installed::folder() + "/e", root_ + "/e", fs::copy_options::recursive);
    flip(root_ + "/e/KORVELT-Handbuch.pdf", 3);
    const auto r = test_support::run_process(tool + " inspect " + root_ + "/d --medium " + root_ + "/e 2>&1");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_THAT(r.out, HasSubstr("Medium beschädigt: KORVELT-Handbuch.pdf (Fehler 23"));
    EXPECT_THAT(r.out, HasSubstr("\\WKORVELTD\\KORVELT-Handbuch.pdf  [weicht ab, das Medium ist beschädigt]"));
    EXPECT_THAT(r.out, Not(HasSubstr("weicht vom Medium ab")));
    // A medium folder that is not there is named as it was typed.
    const auto m = test_support::run_process(tool + " inspect " + root_ + "/d --medium " + root_ + "/kein-medium 2>&1");
    EXPECT_EQ(m.code, 1) << m.out;
    EXPECT_THAT(m.out, HasSubstr(root_ + "/kein-medium"));
    EXPECT_THAT(m.out, Not(HasSubstr("Z:\\")));
}

// A folder that cannot be read is a finding of a full report, named as it
// is. (As root every folder can be read: the tool then runs as nobody.)
TEST_F(Inspect, AnUnreadableFolderIsAFinding) {
    fs::permissions(d("WKORVELTD/TDB"), fs::perms::none);
    fs::permissions(d("WSICH-KORVELTD"), fs::perms::none);
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec);
    // A copy of the tool the other user can reach, wherever the build lies.
    fs::copy_file(tool, root_ + "/korvelt-tool");
    const std::string as = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const auto r = test_support::run_process(as + root_ + "/korvelt-tool inspect " + root_ + "/d 2>&1");
    fs::permissions(d("WKORVELTD/TDB"), fs::perms::owner_all);
    fs::permissions(d("WSICH-KORVELTD"), fs::perms::owner_all);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_THAT(r.out, HasSubstr("\\WKORVELTD\\TDB lässt sich nicht lesen (Fehler 5)"));
    EXPECT_THAT(r.out, HasSubstr("\\WSICH-KORVELTD lässt sich nicht lesen (Fehler 5)"));
    EXPECT_THAT(r.out, HasSubstr("Datenversion 3.52"));  // the rest is still reported
    EXPECT_THAT(r.out, Not(HasSubstr("Ergebnis: in Ordnung")));
}

TEST_F(Inspect, UnreadableRootAndUsage) {
    struct Case {
        std::string args;
        int code;
        const char* says;
    };
    write_file(root_ + "/plain-file", "x");
    const Case cases[] = {
        {root_ + "/no-such-drive", 2, "lässt sich nicht lesen"},
        {root_ + "/plain-file", 2, "lässt sich nicht lesen"},
        {"", 2, "Aufruf"},
        {root_ + "/d --medium", 2, "Aufruf"},
        {root_ + "/d --frobnicate", 2, "unbekannte Option"},
    };
    for (const auto& c : cases) {
        const auto r = test_support::run_process(tool + " inspect " + c.args + " 2>&1");
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_THAT(r.out, HasSubstr(c.says)) << c.args;
    }
    // Without --medium the files are listed without a comparison.
    const auto r = test_support::run_process(tool + " inspect " + root_ + "/d");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("\\WKORVELTD\\KORVELT.EXE\n"));
    // A medium whose package cannot be read is a finding, not a crash.
    fs::create_directories(root_ + "/empty-medium");
    const auto m = test_support::run_process(tool + " inspect " + root_ + "/d --medium " + root_ + "/empty-medium");
    EXPECT_EQ(m.code, 1) << m.out;
    EXPECT_THAT(m.out, HasSubstr("Medium: "));
}

}  // namespace
