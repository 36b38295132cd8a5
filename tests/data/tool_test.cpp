// korvelt-tool sample and data on host folders: exit codes and what they print.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/tool_fixture.h"
#include "tools/commands.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

class DataTool : public test_support::ToolFolderTest {
protected:
    // The fixture is built with the tool name "korvelt-tool"; every test then drives the commands
    // through run() and reads the printed text from out.
    DataTool() : ToolFolderTest("korvelt-tool") {}
    // Reads the whole file as raw bytes. A file that cannot be opened yields an empty vector, so
    // comparing it against real content fails instead of throwing.
    static Bytes bytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Each test works in its own subfolder below root_, joined with '/'.
    std::string dir(const std::string& name) const { return root_ + "/" + name; }
};

TEST_F(DataTool, SampleConvertCheck) {
    const std::string d = dir("Daten Ä");  // a blank and an umlaut in the path
    ASSERT_EQ(run(tools::cmd_sample, {d, "--participants", "300", "--seed", "5"}), 0);
    EXPECT_EQ(run(tools::cmd_data, {"check", d}), 1);  // still the old record layout
    ASSERT_EQ(run(tools::cmd_data, {"convert", d}), 0);
    EXPECT_NE(out.find("Umgesetzt auf Version 3.52"), std::string::npos) << out;
    EXPECT_NE(out.find("300 übernommen"), std::string::npos) << out;
    EXPECT_EQ(run(tools::cmd_data, {"check", d}), 0) << out;
    EXPECT_NE(out.find("Keine Fehler gefunden"), std::string::npos) << out;
    // A second convert on data that is already 3.52 is not an error: it exits 0 and only reports
    // the version.
    EXPECT_EQ(run(tools::cmd_data, {"convert", d}), 0);
    EXPECT_NE(out.find("bereits die Version 3.52"), std::string::npos) << out;
    // htlndat.dat must be gone after a finished conversion, because the check treats its presence
    // as an interrupted conversion (see the "killed conversion" case).
    EXPECT_FALSE(fs::exists(d + "/htlndat.dat"));
}

TEST_F(DataTool, SampleIsDeterministicPerSeed) {
    // The same seed must give byte-identical participant files and a different seed must give
    // different ones, for both record layouts.
    for (const char* version : {"3.51", "3.52"}) {
        ASSERT_EQ(run(tools::cmd_sample, {dir("a"), "--participants", "200", "--seed", "3", "--version", version}), 0);
        ASSERT_EQ(run(tools::cmd_sample, {dir("b"), "--participants", "200", "--seed", "3", "--version", version}), 0);
        ASSERT_EQ(run(tools::cmd_sample, {dir("c"), "--participants", "200", "--seed", "4", "--version", version}), 0);
        EXPECT_EQ(bytes(dir("a") + "/tlndat.dat"), bytes(dir("b") + "/tlndat.dat")) << version;
        EXPECT_NE(bytes(dir("a") + "/tlndat.dat"), bytes(dir("c") + "/tlndat.dat")) << version;
    }
    // The 3.52 sample comes with its index files, consistent with the data.
    EXPECT_EQ(run(tools::cmd_data, {"check", dir("a")}), 0) << out;
    // dir("a") and dir("b") were last written in the 3.52 pass, so this compares the index file
    // that only the 3.52 sample writes.
    EXPECT_EQ(bytes(dir("a") + "/tlndat.ix3"), bytes(dir("b") + "/tlndat.ix3"));
}

TEST_F(DataTool, CheckReportsDamage) {
    const std::string d = dir("x");
    // No seed is given here, so the test must not depend on which participants are drawn; it
    // damages only the index file.
    ASSERT_EQ(run(tools::cmd_sample, {d, "--participants", "100", "--version", "3.52"}), 0);
    {
        // Item count of page 1 of index 3 far above 14.
        std::fstream f(d + "/tlndat.ix3", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(593);
        // 250 is written as a single byte, which is the count the expected message quotes back.
        f.put(static_cast<char>(250));
    }
    EXPECT_EQ(run(tools::cmd_data, {"check", d}), 1);
    EXPECT_NE(out.find("FEHLER tlndat.ix3: Seite 1 nennt 250 Einträge"), std::string::npos) << out;
}

// data check gives one verdict for a folder that is not whole 3.52 data,
// and names every file that is missing or cut; nothing of it is "sound".
TEST_F(DataTool, CheckJudgesTheFolderFirst) {
    // Overwrites the version in stamm.dat as a length byte followed by the characters, so "3.51"
    // is written as the byte 4 and then four characters. The rest of the file stays as the sample
    // wrote it.
    const auto set_version = [](const std::string& folder, const char* v) {
        std::fstream f(folder + "/stamm.dat", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(102);
        f.put(static_cast<char>(std::strlen(v)));
        f.write(v, static_cast<std::streamsize>(std::strlen(v)));
    };
    // Each case builds a fresh sample of the given version, applies damage, and then requires
    // every line in says to appear and every line in not_says to be absent.
    struct Case {
        const char* what;
        const char* version;  // of the sample
        std::function<void(const std::string&)> damage;
        std::vector<std::string> says;
        std::vector<std::string> not_says;
    };
    const std::vector<Case> cases = {
        {"no stamm.dat", "3.52", [](const std::string& d) { fs::remove(d + "/stamm.dat"); }, {"keine Stammdatei stamm.dat"}, {"FEHLER"}},
        {"files gone and one cut", "3.52",
         [](const std::string& d) {
             fs::remove(d + "/semdat.dat");
             fs::remove(d + "/refdat.ix1");
             // 100 bytes is not a whole number of 378-byte records, which is the exact figure the
             // expected message names.
             fs::resize_file(d + "/ortdat.dat", 100);
         },
         {"FEHLER Pflichtdatei SEMDAT.DAT fehlt", "FEHLER Pflichtdatei REFDAT.IX1 fehlt",
          "FEHLER ORTDAT.DAT ist 100 Bytes lang, kein Vielfaches von 378", "3 Fehler gefunden"},
         {"Keine Fehler"}},
        {"killed conversion", "3.51", [](const std::string& d) { fs::copy_file(d + "/tlndat.dat", d + "/htlndat.dat"); },
         {"Umsetzung unterbrochen: htlndat.dat liegt noch im Ordner"}, {"Keine Fehler"}},
        {"3.51 data", "3.51", [](const std::string&) {}, {"Daten der Version 3.51: zuerst umsetzen"}, {"FEHLER"}},
        {"3.51 over 3.52 data", "3.52", [&](const std::string& d) { set_version(d, "3.51"); },
         {"stamm.dat nennt 3.51, tlndat.dat hat aber Sätze der Version 3.52", "--fix-version"}, {"FEHLER"}},
        {"3.52 over 3.51 data", "3.51", [&](const std::string& d) { set_version(d, "3.52"); },
         {"stamm.dat nennt 3.52, tlndat.dat hat aber Sätze der Version 3.51"}, {"FEHLER"}},
        {"too old", "3.52", [&](const std::string& d) { set_version(d, "3.40"); }, {"älter als 3.51"}, {}},
    };
    // The counter gives each case its own folder, v1 to v7, so no case sees another case's damage.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string d = dir("v" + std::to_string(++n));
        ASSERT_EQ(run(tools::cmd_sample, {d, "--participants", "60", "--version", c.version}), 0);
        c.damage(d);
        // Every case, missing file or version mismatch alike, must end with exit code 1.
        EXPECT_EQ(run(tools::cmd_data, {"check", d}), 1) << out;
        for (const auto& l : c.says) EXPECT_NE(out.find(l), std::string::npos) << out;
        for (const auto& l : c.not_says) EXPECT_EQ(out.find(l), std::string::npos) << out;
    }
}

// The way out of "3.51 over 3.52 data": only when the participant file is
// plainly 3.52; a 3.51 folder is refused and left as it was.
TEST_F(DataTool, FixVersionOnlyForPlain352Data) {
    const std::string d = dir("fix");
    ASSERT_EQ(run(tools::cmd_sample, {d, "--participants", "40", "--version", "3.52"}), 0);
    {
        std::fstream f(d + "/stamm.dat", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(102);
        // The two literals are split so that the hex escape takes only "04"; "\x043" would read
        // the '3' as another hex digit.
        f.write("\x04" "3.51", 5);
    }
    // With --fix-version, a folder whose participant file is plainly 3.52 gets its stamm.dat
    // corrected, and the check then exits 0.
    EXPECT_EQ(run(tools::cmd_data, {"check", d, "--fix-version"}), 0) << out;
    EXPECT_NE(out.find("stamm.dat nennt jetzt die Version 3.52"), std::string::npos) << out;
    EXPECT_NE(out.find("Keine Fehler gefunden"), std::string::npos) << out;

    const std::string old = dir("old");
    ASSERT_EQ(run(tools::cmd_sample, {old, "--participants", "40", "--version", "3.51"}), 0);
    const Bytes before = bytes(old + "/stamm.dat");
    // The same option on real 3.51 data must refuse and leave stamm.dat byte for byte unchanged.
    EXPECT_EQ(run(tools::cmd_data, {"check", old, "--fix-version"}), 1) << out;
    EXPECT_NE(out.find("Nicht geändert"), std::string::npos) << out;
    EXPECT_EQ(bytes(old + "/stamm.dat"), before);
    // 3.51 data with --alt: the checks that make sense for them.
    EXPECT_EQ(run(tools::cmd_data, {"check", old, "--alt"}), 1) << out;
    // The 40-participant 3.51 sample holds 43 records, 3 of them deleted; the exact figures pin
    // down what the sample writes.
    EXPECT_NE(out.find("tlndat.dat (3.51): 43 Sätze, 40 lebend, 3 gelöscht; 0 Fehler"), std::string::npos) << out;
    // An unknown option is a usage error and exits 2, unlike a data fault, which exits 1.
    EXPECT_EQ(run(tools::cmd_data, {"check", old, "--frobnicate"}), 2);
}

// data convert holds what it read against the old index files: every
// participant they list that the data file lost, or that comes out blank,
// is named; the run ends 1 and keeps the old files beside the data.
TEST_F(DataTool, ConvertNamesWhatDamagedOldDataLose) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        int code;
        std::vector<std::string> says;
    };
    // rs is the step by which the damage cases cut and zero the file. 4096 bytes from rs*10 reach
    // past rs*13 (4096 / 1283 ≈ 3.19), touching four rs-sized blocks; this matches the expected
    // blank records 10 through 13 and "4 leer".
    constexpr std::size_t rs = 1283;
    const std::vector<Case> cases = {
        {"whole", [](Bytes&) {}, 0, {"300 übernommen"}},
        {"cut after 200 records and a half", [](Bytes& d) { d.resize(rs * 201 + rs / 2); }, 1,
         {"VERLOREN Satz ", "tlndat.dat endet mit einem angebrochenen Satz", "Teilnehmern der alten Indexdateien verloren"}},
        {"4 KB zeroed", [](Bytes& d) { std::fill(d.begin() + rs * 10, d.begin() + rs * 10 + 4096, 0); }, 1,
         {"LEER Satz 10 ", "LEER Satz 13 ", "0 von 300 Teilnehmern der alten Indexdateien verloren, 4 leer"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string d = dir("k" + std::to_string(++n));
        ASSERT_EQ(run(tools::cmd_sample, {d, "--participants", "300", "--seed", "7", "--version", "3.51"}), 0);
        Bytes tln = bytes(d + "/tlndat.dat");
        c.damage(tln);
        // The damaged bytes are written back with trunc, so a shortened vector really shortens the
        // file on disk.
        std::ofstream(d + "/tlndat.dat", std::ios::binary | std::ios::trunc).write(tln.data(), static_cast<std::streamsize>(tln.size()));
        // The old index is captured before convert runs, so the backup copy can be compared
        // against it afterwards.
        const Bytes ix2 = bytes(d + "/tlndat.ix2");
        EXPECT_EQ(run(tools::cmd_data, {"convert", d}), c.code) << out;
        for (const auto& l : c.says) EXPECT_NE(out.find(l), std::string::npos) << out;
        // The backup folder must exist exactly when convert fails and must not exist after a clean
        // run.
        EXPECT_EQ(fs::exists(d + "/VOR-UMSETZUNG"), c.code != 0);
        if (c.code != 0) {
            EXPECT_NE(out.find("Die alten Dateien liegen in " + d + "/VOR-UMSETZUNG"), std::string::npos) << out;
            // The backup holds the damaged file exactly as convert found it, not a repaired copy.
            EXPECT_EQ(bytes(d + "/VOR-UMSETZUNG/tlndat.dat"), tln);
            EXPECT_EQ(bytes(d + "/VOR-UMSETZUNG/tlndat.ix2"), ix2);
        }
    }
}

// A key holding a line feed and a NUL: each fault stays one line, the bytes
// shown as \xNN, nothing cut at the NUL.
TEST_F(DataTool, CheckShowsEveryByteOfADamagedKey) {
    const std::string d = dir("nul");
    ASSERT_EQ(run(tools::cmd_sample, {d, "--participants", "20", "--version", "3.52"}), 0);
    {
        std::fstream f(d + "/tlndat.dat", std::ios::in | std::ios::out | std::ios::binary);
        // Writes a length byte of 5 and then five key bytes that include a line feed and a NUL.
        // Passing the count 6 makes the embedded NUL get written too.
        f.seekp(1529 * 3 + 10);
        f.write("\x05" "A\nB\0C", 6);
    }
    EXPECT_EQ(run(tools::cmd_data, {"check", d}), 1);
    // The line feed must appear as \x0A and the NUL as \x00, and the line must end right after the
    // closing quote.
    EXPECT_NE(out.find("statt unter \"A\\x0AB\\x00C\"\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("A\nB"), std::string::npos) << out;
}

TEST_F(DataTool, ConvertRefusesTooOldData) {
    const std::string d = dir("alt");
    // Without --version the sample is 3.51 data, so only the 3.40 overwrite makes it too old.
    ASSERT_EQ(run(tools::cmd_sample, {d, "--participants", "10"}), 0);
    {
        std::fstream f(d + "/stamm.dat", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(102);
        f.write(
            "\x04"
            "3.40",
            5);
    }
    const Bytes before = bytes(d + "/tlndat.dat");
    EXPECT_EQ(run(tools::cmd_data, {"convert", d}), 1);
    EXPECT_NE(out.find("UPDATE auf Version 3.51 fehlt"), std::string::npos) << out;
    // A refused convert must leave the participant file untouched.
    EXPECT_EQ(bytes(d + "/tlndat.dat"), before);
}

TEST_F(DataTool, DumpKnowsEachFile) {
    const std::string d = dir("d");
    ASSERT_EQ(run(tools::cmd_sample, {d, "--participants", "40", "--version", "3.52", "--seed", "8"}), 0);
    struct Case {
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        {"stamm.dat", "Datenversion      \"3.52\""},
        {"tlndat.dat", "Teilnehmerdatei, Version 3.52"},
        {"tlndat.ix1", "Indexdatei, Schlüssellänge 25"},
        {"tlndat.ix3", "Schlüssel in Reihenfolge:"},
    };
    for (const Case& c : cases) {
        // Each known file type must dump with exit 0 and a header line typical of that type.
        EXPECT_EQ(run(tools::cmd_data, {"dump", d + "/" + c.file}), 0) << c.file;
        // On failure, only the first 400 characters are shown, to keep the message short.
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.file << "\n" << out.substr(0, 400);
    }
    // Names come out as UTF-8.
    EXPECT_EQ(run(tools::cmd_data, {"dump", d + "/tlndat.dat"}), 0);
    // Either umlaut is enough, because the drawn names vary.
    EXPECT_TRUE(out.find("ü") != std::string::npos || out.find("ö") != std::string::npos);
    // A file with foreign content and a file that does not exist both make dump exit 1.
    std::ofstream(d + "/fremd.bin") << "keine Datei dieses Programms";
    EXPECT_EQ(run(tools::cmd_data, {"dump", d + "/fremd.bin"}), 1);
    EXPECT_EQ(run(tools::cmd_data, {"dump", d + "/fehlt.dat"}), 1);
}

TEST_F(DataTool, ReindexRepairsDamagedIndexFiles) {
    const std::string d = dir("r");
    // 2500 participants give an index large enough to span many pages.
    ASSERT_EQ(run(tools::cmd_sample, {d, "--participants", "2500", "--seed", "12"}), 0);
    ASSERT_EQ(run(tools::cmd_data, {"convert", d}), 0) << out;
    // The records the conversion left out of index 2 are the ones a rebuild leaves out.
    const std::size_t at = out.find(" ohne Eintrag in tlndat.ix2");
    ASSERT_NE(at, std::string::npos) << out;
    // Takes the word just before the match. For example, in "0 gelöscht, 17 ohne Eintrag", rfind
    // finds the space before "17" and the substring is "17".
    const std::string repeated = out.substr(out.rfind(' ', at - 1) + 1, at - out.rfind(' ', at - 1) - 1);
    // A zero count would make the later comparison prove nothing about records left out of the
    // index.
    ASSERT_NE(repeated, "0");
    const std::vector<std::string> names = {"tlndat.ix1", "tlndat.ix2", "tlndat.ix3", "tlndat.ix4"};
    std::vector<Bytes> converted;
    for (const auto& n : names) converted.push_back(bytes(d + "/" + n));
    const std::string pristine = dir("r-pristine");
    // This snapshot of the converted folder is restored before each case, so damage never piles up
    // across cases.
    fs::copy(d, pristine);

    // Patches count bytes at the given offset in place, without changing the file length.
    auto overwrite = [](const std::string& file, std::streamoff at, std::size_t count, char value) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(at);
        const std::string junk(count, value);
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    };
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"pages overwritten", [&] { overwrite(d + "/tlndat.ix3", 593 * 4, 593 * 3, '\x7F'); }},
        {"root overwritten", [&] { overwrite(d + "/tlndat.ix1", 8, 4, '\x01'); }},
        {"truncated", [&] { fs::resize_file(d + "/tlndat.ix4", fs::file_size(d + "/tlndat.ix4") / 2 + 7); }},
        {"missing", [&] { fs::remove(d + "/tlndat.ix2"); }},
        {"all at once",
         [&] {
             overwrite(d + "/tlndat.ix1", 481, 481, '\0');
             fs::remove(d + "/tlndat.ix2");
             fs::resize_file(d + "/tlndat.ix3", 100);
             overwrite(d + "/tlndat.ix4", 243 * 2, 243 * 5, '\xFF');
         }},
    };
    for (const Case& c : cases) {
        fs::remove_all(d);
        fs::copy(pristine, d);
        c.damage();
        // The check must first detect each kind of damage before reindex is allowed to repair it.
        EXPECT_EQ(run(tools::cmd_data, {"check", d}), 1) << c.what << "\n" << out;
        ASSERT_EQ(run(tools::cmd_data, {"reindex", d}), 0) << c.what << "\n" << out;
        // The rebuild must leave out of tlndat.ix2 the same number of records that the conversion
        // left out.
        EXPECT_NE(out.find("tlndat.dat: 2500 Sätze gelesen, 2500 lebend, 0 gelöscht, " + repeated +
                           " ohne Eintrag in tlndat.ix2"),
                  std::string::npos)
            << c.what << "\n" << out;
        EXPECT_NE(out.find("hat die Teilnehmernummer"), std::string::npos) << out;
        EXPECT_NE(out.find("tlndat.ix1 bis tlndat.ix4 neu aufgebaut."), std::string::npos) << out;
        EXPECT_EQ(run(tools::cmd_data, {"check", d}), 0) << c.what << "\n" << out;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The rebuilt index files must be byte-identical to the ones convert wrote, not just
            // consistent with the data.
            EXPECT_TRUE(bytes(d + "/" + names[i]) == converted[i]) << c.what << " " << names[i];
        }
        // No tlndat.$i* files may remain after the rebuild.
        for (const char* t : {"tlndat.$i1", "tlndat.$i2", "tlndat.$i3", "tlndat.$i4"}) {
            EXPECT_FALSE(fs::exists(d + "/" + t)) << c.what << " " << t;
        }
    }
}

TEST_F(DataTool, ReindexRefusesOldData) {
    const std::string d = dir("alt");
    // Without --version the sample is 3.51 data, as the expected message below confirms.
    ASSERT_EQ(run(tools::cmd_sample, {d, "--participants", "30"}), 0);
    const Bytes before = bytes(d + "/tlndat.ix1");
    EXPECT_EQ(run(tools::cmd_data, {"reindex", d}), 1);
    EXPECT_NE(out.find("Nicht neu aufgebaut: Die Daten haben die Version \"3.51\", nicht 3.52."), std::string::npos)
        << out;
    EXPECT_NE(out.find("korvelt-tool data convert"), std::string::npos) << out;
    // The refusal must not touch the existing index files.
    EXPECT_EQ(bytes(d + "/tlndat.ix1"), before);
    // A folder that does not exist makes reindex exit 1.
    EXPECT_EQ(run(tools::cmd_data, {"reindex", dir("fehlt")}), 1);
}

TEST_F(DataTool, WrongUsage) {
    // No subcommand, convert without a folder, an unknown subcommand and an extra argument are all
    // usage errors with exit code 2.
    const std::vector<tools::Args> data_calls = {{}, {"convert"}, {"verify", dir("x")}, {"check", "a", "b"}};
    for (const auto& a : data_calls) EXPECT_EQ(run(tools::cmd_data, a), 2);
    const std::vector<tools::Args> sample_calls = {
        {dir("s")}, {dir("s"), "--participants", "zehn"}, {dir("s"), "--participants", "5", "--version", "3.40"}};
    for (const auto& a : sample_calls) EXPECT_EQ(run(tools::cmd_sample, a), 2);
    // A well-formed check on a missing folder is a data fault, so it exits 1 rather than 2.
    EXPECT_EQ(run(tools::cmd_data, {"check", dir("fehlt")}), 1);
}

}  // namespace
