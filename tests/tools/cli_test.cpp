// korvelt-tool as a person calls it: paths shown as they were typed, help,
// version and exit codes, bytes that cannot be shown, and the progress line
// that only a terminal gets.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "korvelt_version.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

class ToolCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = "/tmp/korvelt-cli-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // One call of the tool in `folder` (relative to the test's root).
    test_support::ProgramRun tool(const std::vector<std::string>& args, const std::string& folder = ".") {
        std::vector<std::string> argv{KORVELT_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        return test_support::run_program(argv, root_ + "/" + folder, root_ + "/.run");
    }
    test_support::ProgramRun tool_on_terminal(const std::vector<std::string>& args, const std::string& folder) {
        std::vector<std::string> argv{KORVELT_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        return test_support::run_with_terminal_stderr(argv, root_ + "/" + folder, root_ + "/.run");
    }
    void write(const std::string& rel, const std::string& bytes) {
        fs::create_directories((fs::path(root_) / rel).parent_path());
        std::ofstream(fs::path(root_) / rel, std::ios::binary | std::ios::trunc) << bytes;
    }
    // The simulated machine's form of a host path below the root.
    std::string drive_z(const std::string& rel) const {
        std::string p = "Z:" + root_ + "/" + rel;
        std::replace(p.begin(), p.end(), '/', '\\');
        return p;
    }
    std::string root_;
};

// A byte below 0x20 other than the line feed, or a byte that is no UTF-8.
bool shows_raw_bytes(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 && c != '\n') return true;
        if (c == 0x7F) return true;
        std::size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return true;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return true;
        i += n;
    }
    return false;
}

TEST_F(ToolCli, PathsAreShownAsTheUserTypedThem) {
    fs::create_directories(fs::path(root_) / "kunde");
    fs::create_directories(fs::path(root_) / "Ordner mit Blanks" / "Größe");
    fs::create_directories(fs::path(root_) / "arbeit");
    ASSERT_EQ(tool({"sample", "daten", "--participants", "5"}).code, 0);

    struct Case {
        std::vector<std::string> args;
        std::string folder;  // where the tool is called, below the root
        int code;
        std::string out, err;
    };
    const std::string r = root_;
    const Case cases[] = {
        // Relative, absolute, with blanks and umlauts, with a trailing slash.
        {{"backup", "list", "kunde"}, ".", 0, "Keine Sicherung in kunde\n", ""},
        {{"backup", "list", "../kunde/"}, "arbeit", 0, "Keine Sicherung in ../kunde\n", ""},
        {{"backup", "list", r + "/kunde"}, ".", 0, "Keine Sicherung in " + r + "/kunde\n", ""},
        {{"backup", "list", "Ordner mit Blanks/Größe"}, ".", 0, "Keine Sicherung in Ordner mit Blanks/Größe\n", ""},
        {{"--verbose", "backup", "list", "kunde"}, ".", 0,
         "Keine Sicherung in kunde [" + drive_z("kunde") + "]\n", ""},
        // Missing folders and files, named as typed.
        {{"backup", "list", "weg"}, ".", 1, "", "korvelt-tool: Ordner weg fehlt (Fehler 3)\n"},
        {{"backup", "list", r + "/weg/"}, ".", 1, "", "korvelt-tool: Ordner " + r + "/weg fehlt (Fehler 3)\n"},
        {{"backup", "verify", "weg/SEM00001.W01"}, ".", 1, "",
         "korvelt-tool: Katalog weg/SEM00001.W01 kann nicht geöffnet werden (Fehler 3)\n"},
        {{"backup", "unpack", "Ordner mit Blanks/Größe/SEM00007.001", "ziel"}, ".", 1, "",
         "korvelt-tool: Katalog Ordner mit Blanks/Größe/SEM00007.W01 kann nicht geöffnet werden (Fehler 2)\n"},
        {{"data", "check", "weg"}, ".", 1, "", "korvelt-tool data check: der Ordner 'weg' fehlt\n"},
        // A file where a folder is expected is called a file.
        {{"data", "check", "daten/stamm.dat"}, ".", 1, "", "korvelt-tool data check: 'daten/stamm.dat' ist eine Datei, kein Ordner\n"},
        {{"backup", "list", "daten/stamm.dat"}, ".", 1, "", "korvelt-tool: daten/stamm.dat ist eine Datei, kein Ordner\n"},
        {{"catalogue", "dump", "weg/text.txt"}, ".", 1, "", "korvelt-tool: 'weg/text.txt' lässt sich nicht lesen\n"},
        {{"package", "build", "medium", "weg/manifest.txt"}, ".", 1, "",
         "korvelt-tool: Manifest weg/manifest.txt lässt sich nicht lesen\n"},
        // A path that code page 1252 cannot hold is a wrong call; a control
        // character in a path is shown escaped.
        {{"backup", "list", "日本"}, ".", 2, "", "korvelt-tool: Pfad '日本' ist in Codepage 1252 nicht darstellbar\n"},
        {{"package", "list", "日本"}, ".", 2, "", "korvelt-tool: Pfad '日本' ist in Codepage 1252 nicht darstellbar\n"},
        {{"data", "dump", "日本"}, ".", 2, "", "korvelt-tool: Pfad '日本' ist in Codepage 1252 nicht darstellbar\n"},
        {{"backup", "list", "a\x01z"}, ".", 1, "",
         "korvelt-tool: Ordner a\\x01z kann nicht durchsucht werden (Fehler 123)\n"},
    };
    for (const auto& c : cases) {
        const auto run = tool(c.args, c.folder);
        const std::string call = c.args[c.args.size() - 1];
        EXPECT_EQ(run.code, c.code) << call;
        EXPECT_EQ(run.out, c.out) << call;
        EXPECT_EQ(run.err, c.err) << call;
    }

    // Paths the tool makes from the ones given keep their spelling.
    auto run = tool({"backup", "make", "daten", "Ordner mit Blanks/Größe", "--number", "7"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("\n  Ordner mit Blanks/Größe/SEM00007.001\n  Ordner mit Blanks/Größe/SEM00007.W01\n"),
              std::string::npos)
        << run.out;
    run = tool({"backup", "unpack", "../Ordner mit Blanks/Größe/SEM00007.W01", "../ziel/"}, "arbeit");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("\nSicherung zurückgeschrieben nach ../ziel: 22 Dateien, "), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(fs::path(root_) / "ziel" / "WKORVELTD" / "SEM"));
    run = tool({"backup", "list", r + "/Ordner mit Blanks/Größe"});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("  SEM00007.001\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Z:"), std::string::npos) << run.out;
}

TEST_F(ToolCli, HelpVersionAndWrongCalls) {
    const std::string exit_codes =
        "Rückgabewert: 0 erledigt; 1 Fehler gefunden (die Prüfbefehle check, verify und inspect) oder der Befehl ist "
        "misslungen;\n  2 falscher Aufruf.\n";
    const auto version = tool({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("korvelt-tool ") + KORVELT_VERSION_TEXT + "\n");
    EXPECT_EQ(version.err, "");

    // Asked for: on standard output, exit code 0; the same text for -h.
    const auto help = tool({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Aufruf: korvelt-tool [--verbose] BEREICH BEFEHL ...\n", 0), 0u) << help.out;
    for (const char* line : {"  korvelt-tool backup verify SET\n", "  korvelt-tool data reindex ORDNER\n",
                             "  korvelt-tool package seal ORDNER [--cert ZERTIFIKAT --key SCHLÜSSEL | --pkcs12 DATEI]\n",
                             "  --version   zeigt die Version des Programms\n"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
    EXPECT_TRUE(help.out.ends_with(exit_codes)) << help.out;
    EXPECT_EQ(tool({"-h"}).out, help.out);

    const auto area = tool({"backup", "--help"});
    EXPECT_EQ(area.code, 0);
    EXPECT_EQ(area.out.rfind("Aufruf: korvelt-tool backup make DATENORDNER SICHERUNGSORDNER [--number N | --counter "
                             "SS_DAT] [--overwrite]\n        korvelt-tool backup list SICHERUNGSORDNER\n",
                             0),
              0u)
        << area.out;
    EXPECT_TRUE(area.out.ends_with(exit_codes));

    // A command's help: one line per option, each once.
    const auto command = tool({"backup", "make", "--help"});
    EXPECT_EQ(command.code, 0);
    EXPECT_EQ(command.err, "");
    for (const char* line : {"\n  --number N        die Nummer der neuen Sicherung, 0 bis 99999\n",
                             "\n  --counter SS_DAT  die Nummer aus dieser Zählerdatei nehmen und sie dort weiterzählen\n",
                             "\n  --help, -h        zeigt diese Hilfe\n"}) {
        const auto at = command.out.find(line);
        EXPECT_NE(at, std::string::npos) << line << command.out;
        EXPECT_EQ(command.out.find(line, at + 1), std::string::npos) << line;
    }
    EXPECT_EQ(tool({"sample", "-h"}).code, 0);
    EXPECT_NE(tool({"sample", "-h"}).out.find("\n  --participants N     so viele Teilnehmer, 0 bis 2000000\n"),
              std::string::npos);
    EXPECT_EQ(tool({"data", "dump", "-h"}).out.rfind("Aufruf: korvelt-tool data dump DATEI\n", 0), 0u);

    // Wrong calls: the usage on standard error, exit code 2.
    struct Case {
        std::vector<std::string> args;
        std::string err_start;
    };
    const Case wrong[] = {
        {{}, "Aufruf: korvelt-tool [--verbose] BEREICH BEFEHL ...\n"},
        {{"nosuch"}, "korvelt-tool: unbekannter Bereich 'nosuch'\nAufruf: korvelt-tool [--verbose]"},
        {{"backup", "nosuch"}, "korvelt-tool backup: unbekannter Befehl 'nosuch'\nAufruf: korvelt-tool backup make"},
        {{"backup"}, "Aufruf: korvelt-tool backup make"},
        {{"backup", "list"}, "Aufruf: korvelt-tool backup list SICHERUNGSORDNER\n"},
        {{"data", "check", "a", "b"}, "Aufruf: korvelt-tool data check ORDNER [--alt] [--fix-version]\n"},
        // A wrong option is named.
        {{"data", "check", "a", "--frobnicate"}, "korvelt-tool data check: unbekannte Option '--frobnicate'\nAufruf:"},
        {{"data", "reindex", "a", "--frobnicate"}, "korvelt-tool data reindex: unbekannte Option '--frobnicate'\nAufruf:"},
        {{"backup", "make", "a", "b", "--numbr", "1"}, "korvelt-tool backup make: unbekannte Option '--numbr'\nAufruf:"},
        {{"backup", "unpack", "a", "b", "--force"}, "korvelt-tool backup unpack: unbekannte Option '--force'\nAufruf:"},
        {{"inspect", "a", "--frobnicate"}, "korvelt-tool inspect: unbekannte Option --frobnicate\nAufruf:"},
        {{"catalogue", "build", "a", "b", "--strict"}, "korvelt-tool catalogue build: unbekannte Option '--strict'\nAufruf:"},
        {{"package", "seal", "m", "--certificate", "c"}, "korvelt-tool package seal: unbekannte Option '--certificate'\nAufruf:"},
        {{"sample", "x", "--participants", "2", "--sed", "1"}, "korvelt-tool sample: unbekannte Option '--sed'\nAufruf:"},
        {{"catalogue", "build", "nur-eins"}, "Aufruf: korvelt-tool catalogue build QUELLE AUSGABE\n"},
        {{"package", "verify"}, "Aufruf: korvelt-tool package verify ORDNER [--cert ZERTIFIKAT]\n"},
        {{"sample", "x", "--participants", "zwei"}, "korvelt-tool sample: ungültige Teilnehmerzahl 'zwei'"},
        {{"backup", "make", "a", "b", "--number", "100000"}, "korvelt-tool: --number erwartet eine Zahl von 0 bis 99999\n"},
    };
    for (const auto& c : wrong) {
        const auto run = tool(c.args);
        const std::string call = c.args.empty() ? "(nichts)" : c.args.back();
        EXPECT_EQ(run.code, 2) << call;
        EXPECT_EQ(run.out, "") << call;
        EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << call << "\n" << run.err;
        EXPECT_TRUE(run.err.ends_with(exit_codes) || c.err_start.starts_with("korvelt-tool")) << call;
    }
}

TEST_F(ToolCli, BytesThatCannotBeShownAreEscaped) {
    // A binary file given as the catalogue source: control bytes, bytes that
    // are no UTF-8, a C1 control.
    write("bin.src", "E 1 a\n\x03\x01 x\xff\xfe\n\x1b[2J\n\xc2\x85 y\n");
    const auto run = tool({"catalogue", "build", "bin.src", "out.txt"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(shows_raw_bytes(run.err)) << run.err;
    const std::string letters = "' (erlaubt sind E, F, H, I, K, T und U)\n";
    EXPECT_EQ(run.err.rfind("bin.src: Zeile 2: unbekannter Gruppenbuchstabe '\\x03" + letters +
                                "bin.src: Zeile 3: unbekannter Gruppenbuchstabe '\\x1B" + letters +
                                "bin.src: Zeile 4: unbekannter Gruppenbuchstabe '\\x85" + letters,
                            0),
              0u)
        << run.err;
    EXPECT_TRUE(run.err.ends_with("korvelt-tool: 9 Fehler; 'out.txt' wurde nicht geschrieben\n")) << run.err;
    EXPECT_FALSE(fs::exists(fs::path(root_) / "out.txt"));

    // A compiled catalogue with a control byte in a text: dumped escaped.
    write("good.src", "E 1 e\nF 1 f\nH 1 h\nI 1 i\nK 1 k\nT 1 t\nU 1 u\n");
    ASSERT_EQ(tool({"catalogue", "build", "good.src", "text.txt"}).code, 0);
    {
        std::fstream f(fs::path(root_) / "text.txt", std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(94 * 6 + 4);  // the first character of the text of U 1
        f.put('\x07');
    }
    const auto dump = tool({"catalogue", "dump", "text.txt"});
    EXPECT_EQ(dump.code, 1);
    EXPECT_NE(dump.out.find("U 1 \\x07\n"), std::string::npos) << dump.out;
    EXPECT_FALSE(shows_raw_bytes(dump.out + dump.err));
}

// The six long commands on a terminal show a progress line on standard
// error; piped, standard error stays empty and standard output is the same
// byte for byte. Each side works in its own copy of the same relative tree.
TEST_F(ToolCli, ProgressLineOnlyOnATerminal) {
    for (const char* side : {"pipe", "tty"}) {
        fs::create_directories(fs::path(root_) / side);
        ASSERT_EQ(tool({"sample", "daten", "--participants", "1500", "--version", "3.51", "--seed", "7"}, side).code, 0);
        write(std::string(side) + "/m/manifest.txt", "text.txt | \\WKORVELTD\\TDB\\text.txt\ngross.bin | \\WKORVELTD\\GROSS.BIN\n");
        write(std::string(side) + "/m/gross.bin", std::string(1536 * 1024, 'x'));
    }
    write("good.src", "E 1 e\nF 1 f\nH 1 h\nI 1 i\nK 1 k\nT 1 t\nU 1 u\n");
    for (const char* side : {"pipe", "tty"})
        ASSERT_EQ(tool({"catalogue", "build", "good.src", std::string(side) + "/m/text.txt"}).code, 0);

    struct Step {
        std::vector<std::string> args;
        std::string line;  // how the progress line starts
    };
    const Step steps[] = {
        {{"backup", "make", "daten", "sets", "--number", "1"}, "Sicherung wird geschrieben: "},
        {{"backup", "verify", "sets/SEM00001.W01"}, "Sicherung wird geprüft: "},
        {{"backup", "unpack", "sets/SEM00001.001", "ziel"}, "Sicherung wird zurückgeschrieben: "},
        {{"data", "convert", "ziel/WKORVELTD/SEM"}, "Daten werden umgesetzt: "},
        {{"data", "reindex", "ziel/WKORVELTD/SEM"}, "Indexdateien werden neu aufgebaut: "},
        {{"package", "build", "medium", "m/manifest.txt"}, "Paket wird geschrieben: "},
    };
    for (const auto& s : steps) {
        const std::string call = s.args[0] + " " + s.args[1];
        const auto piped = tool(s.args, "pipe");
        const auto shown = tool_on_terminal(s.args, "tty");
        ASSERT_EQ(piped.code, 0) << call << piped.err;
        EXPECT_EQ(shown.code, 0) << call;
        EXPECT_EQ(piped.err, "") << call;
        EXPECT_EQ(shown.out, piped.out) << call;
        // From 0 % to 100 %, each state on the same line; the line is
        // taken away at the end.
        EXPECT_EQ(shown.err.rfind("\r" + s.line + "0 % (0,0 von ", 0), 0u) << call << shown.err;
        const auto last = shown.err.rfind("\r" + s.line + "100 % (");
        ASSERT_NE(last, std::string::npos) << call << shown.err;
        EXPECT_NE(shown.err.find(" MB, 0:", last), std::string::npos) << call << shown.err;
        const auto end = shown.err.rfind('\r');
        EXPECT_GT(end, last) << call;
        EXPECT_EQ(shown.err.find_first_not_of(' ', shown.err.rfind('\r', end - 1) + 1), end) << call << shown.err;
        EXPECT_EQ(shown.err.find('\n'), std::string::npos) << call;
    }
    // A small input shows nothing, also on a terminal.
    const auto small = tool_on_terminal({"backup", "list", "sets"}, "tty");
    EXPECT_EQ(small.code, 0);
    EXPECT_EQ(small.err, "");
}

}  // namespace
