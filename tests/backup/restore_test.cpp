// The restore as the user meets it: the window, the set choice, the drive
// dialogs and the three outcomes, on a simulated machine with a headless
// screen and a scripted user.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "backup/backup_reader.h"
#include "backup/datensicher.h"
#include "base/cp1252.h"
#include "common/keep_alive.h"
#include "platform/fault/fault_system.h"
#include "tests/backup/restore_fixture.h"
#include "tests/support/slow_medium.h"

namespace backup::testing {
namespace {

using platform::fault::FaultSystem;
using platform::fault::Op;

class Restore : public RestoreFixture {
protected:
    // What a clean rebuild of set `number` on `drive` gives, by the set reader alone.
    std::map<std::string, std::string> reference(char drive, std::int32_t number) {
        std::filesystem::create_directories(host('C', "ref/WKORVELTD/SEM"));
        platform::posix::PosixSystem sys(config());
        SetReader reader(sys);
        EXPECT_TRUE(reader.open(set_paths(std::string(1, drive) + ":\\WSICH-KORVELTD", number)).ok());
        EXPECT_TRUE(reader.unpack("C:\\ref").ok());
        reader.close();
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(host('C', "ref/WKORVELTD/SEM"))) {
            std::ifstream in(e.path(), std::ios::binary);
            out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        std::filesystem::remove_all(host('C', "ref"));
        return out;
    }
    std::string utf8(std::string_view cp1252) { return base::cp1252_to_utf8(cp1252); }
};

TEST_F(Restore, OneSetOnCIsTakenWithoutATableAndReported) {
    write_complete_set('C', 0, 12);
    const auto expected = reference('C', 0);
    start_run();
    user().in("Tinfofrm").enter();
    open_backup_window(ctx(), 2300, 'C');

    EXPECT_EQ(ctx().state.run_ok, 1);
    EXPECT_EQ(data_files(), expected);
    EXPECT_EQ(expected.size(), 22u);
    const std::string t = text();
    EXPECT_NE(t.find("show Tdatensicherfrm \"Datenrücksicherung\""), std::string::npos) << t;
    EXPECT_EQ(t.find("Tbtabfrm"), std::string::npos);
    EXPECT_NE(t.find("label Label1 \"Sicherung 0 von Laufwerk C eingelesen\""), std::string::npos) << t;
    EXPECT_NE(t.find("(9415)"), std::string::npos);
    EXPECT_NE(t.find("close Tdatensicherfrm cancel"), std::string::npos);
    // A missing counter file is made anew with six zeros.
    std::ifstream counter(host('C', "WKORVELTD/ss.dat"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(counter), {}), std::string(24, '\0'));
}

TEST_F(Restore, ThreeSetsAreListedOldestFirstWithTheNewestPreselected) {
    struct Case {
        const char* name;
        bool choose;  // Enter takes the preselected set; otherwise Beenden
    };
    for (const Case c : {Case{"enter", true}, Case{"beenden", false}}) {
        TearDown();
        SetUp();
        write_set('C', 7, {{"\\WKORVELTD\\SEM\\PP.DAT", 1198, 0, numbered_records(3, 1198, 7)}});
        write_set('C', 3, {{"\\WKORVELTD\\SEM\\PP.DAT", 1198, 0, numbered_records(3, 1198, 3)}});
        write_set('C', 5, {{"\\WKORVELTD\\SEM\\PP.DAT", 1198, 0, numbered_records(3, 1198, 5)}});
        set_time('C', 7, 1);
        set_time('C', 3, 2);
        set_time('C', 5, 3);
        std::ofstream(data_dir() / "STAMM.DAT") << "old";
        const auto before = data_files();
        start_run();
        if (c.choose) {
            user().in("Tbtabfrm").enter();
        } else {
            user().in("Tbtabfrm").click("button_ende");
        }
        user().in("Tinfofrm").enter();
        open_backup_window(ctx(), 2300, 'C');
        const std::string t = text();
        // Column 0 shows the row number before the row text; the set number
        // fills columns 1 to 5, "Stand:" starts at 10, the time at 16.
        const auto p7 = t.find("1: \"    1    7    Stand:");
        const auto p3 = t.find("2: \"    2    3    Stand:");
        const auto p5 = t.find("3: \"    3    5    Stand:");
        ASSERT_NE(p7, std::string::npos) << t;
        EXPECT_LT(p7, p3) << c.name;
        EXPECT_LT(p3, p5) << c.name;
        EXPECT_NE(t.find("show Tbtabfrm \"Datenrücksicherung\""), std::string::npos) << t;
        EXPECT_NE(t.find("row 3 "), std::string::npos) << t;  // the newest, below the heading
        if (c.choose) {
            EXPECT_EQ(ctx().state.run_ok, 1);
            EXPECT_NE(t.find("Sicherung 5 von Laufwerk C eingelesen"), std::string::npos) << t;
            EXPECT_EQ(data_files()["PP.DAT"], bytes(numbered_records(3, 1198, 5)));
        } else {
            EXPECT_EQ(ctx().state.run_ok, 0);
            EXPECT_NE(t.find("(9408)"), std::string::npos) << t;
            EXPECT_EQ(data_files(), before);
        }
    }
}

TEST_F(Restore, DriveNotReadyAsksAgainOrLetsTheUserNameAnotherDrive) {
    struct Case {
        const char* name;
        std::string with_folder;  // drives that hold a backup folder
        char expected;            // the drive restored from
    };
    const Case cases[] = {{"one drive found", "E", 'E'}, {"two drives found", "EF", 'F'}};
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        add_drive('D');
        for (char d : c.with_folder) {
            add_drive(d);
            write_set(d, d == 'F' ? 2 : 1, {{"\\WKORVELTD\\SEM\\PP.DAT", 1198, 0, numbered_records(2, 1198, static_cast<std::uint8_t>(d))}});
        }
        sys().set_not_ready('D', true);
        start_run();
        // I 9403, no to F 9910: the same drive is probed again; then yes.
        user().in("Tinfofrm").enter();
        user().in("Tfragefrm").click("button_nein");
        user().in("Tinfofrm").enter();
        user().in("Tfragefrm").click("button_ja");
        if (c.with_folder.size() > 1) user().in("Tinputzeiglwsfrm").pick("RadioGroup1", 1).click("button_ok");
        user().in("Tdatensicherlwfrm").enter();
        user().in("Tinfofrm").enter();
        open_backup_window(ctx(), 2300, 'D');
        const std::string t = text();
        EXPECT_EQ(ctx().state.run_ok, 1) << c.name << "\n" << t;
        std::size_t shown = 0;
        for (std::size_t p = t.find("Laufwerk D ist nicht bereit"); p != std::string::npos; p = t.find("Laufwerk D ist nicht bereit", p + 1)) ++shown;
        EXPECT_EQ(shown, 2u) << c.name;
        EXPECT_NE(t.find("edit Edit1 \"" + std::string(1, c.expected) + "\""), std::string::npos) << c.name << "\n" << t;
        EXPECT_NE(t.find("von Laufwerk " + std::string(1, c.expected) + " eingelesen"), std::string::npos) << c.name;
        EXPECT_EQ(t.find("show Tinputzeiglwsfrm") != std::string::npos, c.with_folder.size() > 1) << c.name;
        EXPECT_EQ(data_files()["PP.DAT"], bytes(numbered_records(2, 1198, static_cast<std::uint8_t>(c.expected))));
    }
}

TEST_F(Restore, AMissingDriveCountsAsNotReady) {
    start_run();
    user().in("Tinfofrm").esc();
    user().in("Tinfofrm").enter();
    open_backup_window(ctx(), 2300, 'Q');
    const std::string t = text();
    EXPECT_NE(t.find("Laufwerk Q ist nicht bereit"), std::string::npos) << t;
    EXPECT_NE(t.find("(9408)"), std::string::npos) << t;
    EXPECT_EQ(ctx().state.run_ok, 0);
}

TEST_F(Restore, NoSetNamesTheDriveAndSearchesAgainAfterNo) {
    std::filesystem::create_directories(backup_dir('C'));
    std::ofstream(backup_dir('C') / "SEM00001.W01") << "catalogue only";
    std::ofstream(data_dir() / "STAMM.DAT") << "kept";
    const auto before = data_files();
    start_run();
    user().in("Tinfofrm").enter();
    user().in("Tfragefrm").click("button_nein");
    user().in("Tinfofrm").enter();
    user().in("Tfragefrm").click("button_ja");
    user().in("Tdatensicherlwfrm").esc();
    user().in("Tinfofrm").enter();
    open_backup_window(ctx(), 2300, 'C');
    const std::string t = text();
    std::size_t shown = 0;
    for (std::size_t p = t.find("Keine Sicherung auf Laufwerk C"); p != std::string::npos; p = t.find("Keine Sicherung auf Laufwerk C", p + 1)) ++shown;
    EXPECT_EQ(shown, 2u) << t;
    // Only one probe of the drive: "no" searches again without a new probe.
    EXPECT_NE(t.find("(9408)"), std::string::npos);
    EXPECT_EQ(ctx().state.run_ok, 0);
    EXPECT_EQ(data_files(), before);
}

TEST_F(Restore, AFailureOnTheSecondFileKeepsTheFirstAndDeletesTheMasterFile) {
    const auto pp = numbered_records(4, 1198, 1);
    const auto master = numbered_records(4, 5439, 1);
    // Enough records that the rebuild needs several writes for the second file.
    const auto tln = numbered_records(300, 1529, 2);
    const auto ort = numbered_records(1200, 378, 2);
    struct Case {
        const char* name;
        std::vector<SetFile> files;
        const char* failing;
        const char* kept;  // the first file, rebuilt in full ("" when it is the master file)
        const char* second;
        std::size_t second_size;
    };
    const Case cases[] = {
        {"plain first", {{"\\WKORVELTD\\SEM\\PP.DAT", 1198, 0, pp}, {"\\WKORVELTD\\SEM\\ORTDAT.DAT", 378, 1, ort}}, "*\\ORTDAT.DAT",
         "PP.DAT", "ORTDAT.DAT", 378},
        {"master first", {{"\\WKORVELTD\\SEM\\STAMM.DAT", 5439, 0, master}, {"\\WKORVELTD\\SEM\\TLNDAT.DAT", 1529, 1, tln}},
         "*\\TLNDAT.DAT", "", "TLNDAT.DAT", 1529},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        write_set('C', 4, c.files);
        std::ofstream(data_dir() / "STAMM.DAT") << "from before";
        FaultSystem faulty(sys());
        faulty.fail(Op::write, c.failing, platform::code::disk_full, 2);
        common::RunContext run(faulty, session().app);
        common::load_catalogue(run, "\\WKORVELTD\\TDB");
        run.state.program_drive.assign("C:");
        user().in("Tinfofrm").enter();
        open_backup_window(run, 2300, 'C');
        const std::string t = text();
        EXPECT_EQ(run.state.run_ok, 0) << c.name;
        EXPECT_EQ(run.state.io_status, platform::code::disk_full) << c.name;
        EXPECT_NE(t.find("label Label1 \"Rücksicherung fehlgeschlagen\""), std::string::npos) << c.name << "\n" << t;
        EXPECT_NE(t.find("button button_Hilfe"), std::string::npos) << c.name;  // help 942
        EXPECT_EQ(run.state.help_number, 942) << c.name;
        auto files = data_files();
        EXPECT_EQ(files.count("STAMM.DAT"), 0u) << c.name;
        EXPECT_EQ(files.count("STAMM.NEU"), 0u) << c.name;
        // Partly written: whole records, some but not all.
        const std::size_t second_bytes = files[c.second].size();
        EXPECT_GT(second_bytes, 0u) << c.name;
        EXPECT_LT(second_bytes, c.files[1].records.size() * c.second_size) << c.name;
        EXPECT_EQ(second_bytes % c.second_size, 0u) << c.name;
        if (*c.kept) {
            EXPECT_EQ(files[c.kept], bytes(pp)) << c.name;
        }
    }
}

// The master file steps aside and comes back by renames; a virus scanner
// holding it for a moment is waited out (about two seconds in all), one
// that keeps holding it fails the restore as before.
TEST_F(Restore, AMasterFileHeldForAMomentIsReplacedAllTheSame) {
    const auto stamm = numbered_records(2, 5439, 3);
    struct Case {
        const char* name;
        Op op;
        const char* pattern;
        std::uint32_t times;
        bool restored;
    };
    const Case cases[] = {
        {"leftover not deleted twice", Op::delete_file, "*\\STAMM.NEU", 2, true},
        {"renames refused three times", Op::rename_file, "*\\STAMM.*", 3, true},
        {"renames refused for the whole wait", Op::rename_file, "*\\STAMM.*", 7, true},
        {"renames refused for good", Op::rename_file, "*\\STAMM.*", UINT32_MAX, false},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        write_set('C', 4, {{"\\WKORVELTD\\SEM\\STAMM.DAT", 5439, 0, stamm}});
        std::ofstream(data_dir() / "STAMM.DAT") << "from before";
        FaultSystem faulty(sys());
        faulty.fail(c.op, c.pattern, platform::code::sharing_violation, 0, c.times);
        common::RunContext run(faulty, session().app);
        common::load_catalogue(run, "\\WKORVELTD\\TDB");
        run.state.program_drive.assign("C:");
        user().in("Tinfofrm").enter();
        open_backup_window(run, 2300, 'C');
        EXPECT_EQ(run.state.run_ok, c.restored ? 1 : 0) << c.name << "\n" << text();
        auto files = data_files();
        EXPECT_EQ(files.count("STAMM.NEU"), 0u) << c.name;
        if (c.restored) {
            EXPECT_EQ(files["STAMM.DAT"], bytes(stamm)) << c.name;
        } else {
            EXPECT_EQ(run.state.io_status, platform::code::sharing_violation) << c.name;
        }
    }
}

TEST_F(Restore, ADamagedSetFailsBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& backups)> damage;
    };
    const Case cases[] = {
        {"short data file",
         [](const std::filesystem::path& b) { std::filesystem::resize_file(b / "SEM00009.001", 16384 + 100); }},
        {"length past the record",
         [](const std::filesystem::path& b) {
             std::fstream io(b / "SEM00009.001", std::ios::in | std::ios::out | std::ios::binary);
             io.seekp(2);
             io.put(char(0x7F));  // the first record's length: far above 40
         }},
        {"path outside the data folder",
         [](const std::filesystem::path& b) {
             std::fstream io(b / "SEM00009.W01", std::ios::in | std::ios::out | std::ios::binary);
             const std::string p = "\\WKORVELTD\\SEM\\..\\..\\EVIL.DAT";
             io.seekp(8 + 1);
             io.put(static_cast<char>(p.size()));
             io.write(p.data(), static_cast<std::streamsize>(p.size()));
         }},
        // Single flipped bits that a looser reader would restore "successfully".
        {"a name one letter short",
         [](const std::filesystem::path& b) {
             std::fstream io(b / "SEM00009.W01", std::ios::in | std::ios::out | std::ios::binary);
             io.seekp(8 + 48 + 1);
             io.put(static_cast<char>(std::string("\\WKORVELTD\\SEM\\ORTDAT.DA").size()));
         }},
        {"a record size one byte short",
         [](const std::filesystem::path& b) {
             std::fstream io(b / "SEM00009.W01", std::ios::in | std::ios::out | std::ios::binary);
             io.seekp(8 + 44);
             io.put(static_cast<char>((1198 & 0xFF) ^ 0x01));
         }},
        {"the name the master file is rebuilt under",
         [](const std::filesystem::path& b) {
             std::fstream io(b / "SEM00009.W01", std::ios::in | std::ios::out | std::ios::binary);
             const std::string p = "\\WKORVELTD\\SEM\\stamm.neu";
             io.seekp(8 + 1);
             io.put(static_cast<char>(p.size()));
             io.write(p.data(), static_cast<std::streamsize>(p.size()));
         }},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        write_set('C', 9, {{"\\WKORVELTD\\SEM\\PP.DAT", 1198, 0, numbered_records(500, 1198, 1)},
                           {"\\WKORVELTD\\SEM\\ORTDAT.DAT", 378, 1, numbered_records(5, 378, 2)}});
        c.damage(backup_dir('C'));
        std::ofstream(data_dir() / "STAMM.DAT") << "from before";
        std::ofstream(data_dir() / "PP.DAT") << "from before";
        const auto tree_before = host_tree();
        start_run();
        user().in("Tinfofrm").enter();
        open_backup_window(ctx(), 2300, 'C');
        EXPECT_EQ(ctx().state.run_ok, 0) << c.name;
        EXPECT_NE(text().find("(9409)"), std::string::npos) << c.name;
        const auto files = data_files();
        EXPECT_EQ(files.count("STAMM.DAT"), 0u) << c.name;
        EXPECT_EQ(files.at("PP.DAT"), "from before") << c.name;
        EXPECT_EQ(files.size(), 1u) << c.name;
        EXPECT_FALSE(std::filesystem::exists(host('C', "EVIL.DAT"))) << c.name;
        EXPECT_FALSE(std::filesystem::exists(host('C', "WKORVELTD/EVIL.DAT"))) << c.name;
    }
}

TEST_F(Restore, PercentagesFollowTheCatalogueAndEndAtHundredAfterTheWait) {
    // 200 records at 2 per percent: 50 after 100 records, 100 at the end;
    // 250 records still make 2 per percent (the figure drops the
    // remainder), and the display stays at 100 past the 200th.
    for (std::size_t first : {120u, 170u}) {
        const int per_percent = first == 120 ? 2 : 0;
        TearDown();
        SetUp();
        write_set('C', 1, {{"\\WKORVELTD\\SEM\\PP.DAT", 1198, 0, numbered_records(first, 1198, 1)},
                           {"\\WKORVELTD\\SEM\\ORTDAT.DAT", 378, 1, numbered_records(80, 378, 2)}});
        start_run();
        user().in("Tinfofrm").enter();
        open_backup_window(ctx(), 2300, 'C');
        ASSERT_EQ(ctx().state.run_ok, 1);
        // The check of the set comes first, then the percentages alone.
        std::vector<int> shown;
        bool checked = false;
        for (const auto& line : transcript().lines()) {
            const std::string prefix = "status Label2 \"";
            if (line.rfind(prefix, 0) != 0) continue;
            if (!checked) {
                EXPECT_EQ(line, prefix + "Die Datensicherung wird geprüft ...\"");
                checked = true;
                continue;
            }
            EXPECT_EQ(line.substr(prefix.size() + 4), " % eingelesen\"") << line;
            shown.push_back(std::stoi(line.substr(prefix.size(), 4)));
        }
        ASSERT_FALSE(shown.empty());
        for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_LE(shown[i - 1], shown[i]);
        EXPECT_EQ(shown.back(), 100);
        EXPECT_LE(*std::max_element(shown.begin(), shown.end()), 100);
        if (per_percent == 2) {
            EXPECT_NE(std::find(shown.begin(), shown.end(), 50), shown.end());
            EXPECT_NE(std::find(shown.begin(), shown.end(), 99), shown.end());
        }
    }
}

// The whole set is read through before the first record is written. On a
// slow drive the window says so and handles its messages at least every
// 50 ms meanwhile.
TEST_F(Restore, TheCheckOfASetOnASlowDriveKeepsTheWindowAlive) {
    // 2000 records of 1198 bytes: about 154 blocks of 16384 bytes.
    write_set('C', 0, {{"\\WKORVELTD\\SEM\\PP.DAT", 1198, 0, numbered_records(2000, 1198, 1)}});
    constexpr std::uint32_t per_read = 20;
    test_support::SlowMedium slow(sys(), session().backend, ".001", per_read);
    common::RunContext run(slow, session().app);
    common::load_catalogue(run, "\\WKORVELTD\\TDB");
    ASSERT_EQ(run.catalogue.catalogue_ok, 1);
    run.state.catalogue_reporting = 1;
    run.state.program_drive.assign("C:");
    user().in("Tinfofrm").enter();
    open_backup_window(run, 2300, 'C');

    EXPECT_EQ(run.state.run_ok, 1) << text();
    EXPECT_EQ(data_files().at("PP.DAT"), bytes(numbered_records(2000, 1198, 1)));
    EXPECT_GE(slow.slow_reads(), 120u);
    EXPECT_LE(slow.longest_without_messages(), common::keep_alive_interval_ms + per_read);
    const std::string t = text();
    const auto checking = t.find("status Label2 \"Die Datensicherung wird geprüft ...\"");
    EXPECT_NE(checking, std::string::npos) << t;
    EXPECT_LT(checking, t.find("status Label2 \"   0 % eingelesen\"")) << t;
}

TEST_F(Restore, ShowProgressCountsUnitsAndHoldsTheBarDuringTheFinalWait) {
    start_run();
    RestoreState st;
    st.records_per_percent = 2;
    Tdatensicherfrm window(ctx(), st);
    for (int i = 0; i < 100; ++i) window.show_progress(false);
    EXPECT_EQ(st.records_done, 100);
    EXPECT_EQ(st.progress_percent, 50);
    EXPECT_EQ(window.ProgressBar1.position(), 50);
    EXPECT_EQ(window.Label2.text(), "  50 % eingelesen");
    for (int i = 0; i < 250; ++i) window.show_progress(false);
    EXPECT_EQ(st.progress_percent, 100);
    EXPECT_EQ(window.ProgressBar1.position(), 100);

    // The final update: the last value stays for a second, then 100.
    RestoreState st2;
    st2.records_per_percent = 4;
    Tdatensicherfrm second(ctx(), st2);
    for (int i = 0; i < 100; ++i) second.show_progress(false);
    ASSERT_EQ(second.ProgressBar1.position(), 25);
    std::vector<int> seen;
    forms::Timer probe(second, "probe");
    probe.set_interval(300);
    probe.on_timer = [&] { seen.push_back(second.ProgressBar1.position()); };
    probe.set_enabled(true);
    const auto start = session().backend.elapsed();
    second.show_progress(true);
    probe.set_enabled(false);
    EXPECT_GE(session().backend.elapsed() - start, 1000u);
    EXPECT_EQ(seen, (std::vector<int>{25, 25, 25}));
    EXPECT_EQ(second.ProgressBar1.position(), 100);
    EXPECT_EQ(second.Label2.text(), " 100 % eingelesen");
    EXPECT_EQ(st2.records_done, 101);
}

// Records per percent follows from the set's records; a catalogue that
// says otherwise (0 among them) has been changed, and the restore takes
// it for the damaged set it is, as backup verify does.
TEST_F(Restore, RecordsPerPercentOffTheSetsRecordsIsADamagedSet) {
    for (int per_percent : {0, 3}) {
        TearDown();
        SetUp();
        write_set('C', 1, {{"\\WKORVELTD\\SEM\\PP.DAT", 1198, 0, numbered_records(400, 1198, 1)}}, per_percent);
        std::ofstream(data_dir() / "PP.DAT") << "from before";
        start_run();
        user().in("Tinfofrm").enter();
        open_backup_window(ctx(), 2300, 'C');
        EXPECT_EQ(ctx().state.run_ok, 0) << per_percent;
        EXPECT_NE(text().find("(9409)"), std::string::npos) << per_percent << text();
        EXPECT_EQ(data_files().at("PP.DAT"), "from before") << per_percent;
    }
}

TEST_F(Restore, EmptyFilesAndAnEmptyCatalogue) {
    write_set('C', 1, {{"\\WKORVELTD\\SEM\\ERRTEXT.DAT", 266, 0, {}}});
    write_set('C', 2, {});
    set_time('C', 1, 1);
    set_time('C', 2, 2);
    for (int row : {1, 2}) {
        transcript().clear();
        user().in("Tbtabfrm").choose_row("tab", row);
        user().in("Tinfofrm").enter();
        if (row == 1) start_run();
        open_backup_window(ctx(), 2300, 'C');
        EXPECT_EQ(ctx().state.run_ok, 1) << row << text();
        EXPECT_NE(text().find("Sicherung " + std::to_string(row) + " von Laufwerk C"), std::string::npos) << text();
    }
    const auto files = data_files();
    ASSERT_EQ(files.count("ERRTEXT.DAT"), 1u);
    EXPECT_TRUE(files.at("ERRTEXT.DAT").empty());
}

TEST_F(Restore, ALeftoverOfAnInterruptedRunIsClearedAndAMasterFileNotInTheSetIsKept) {
    write_set('C', 1, {{"\\WKORVELTD\\SEM\\PP.DAT", 1198, 0, numbered_records(3, 1198, 1)}});
    std::ofstream(data_dir() / "STAMM.NEU") << "half of an earlier run";
    std::ofstream(data_dir() / "STAMM.DAT") << "master";
    start_run();
    user().in("Tinfofrm").enter();
    open_backup_window(ctx(), 2300, 'C');
    ASSERT_EQ(ctx().state.run_ok, 1);
    const auto files = data_files();
    EXPECT_EQ(files.count("STAMM.NEU"), 0u);
    EXPECT_EQ(files.at("STAMM.DAT"), "master");
}

TEST_F(Restore, AnUnopenableSetEndsAsCancelled) {
    write_set('C', 1, {{"\\WKORVELTD\\SEM\\PP.DAT", 1198, 0, numbered_records(3, 1198, 1)}});
    std::filesystem::remove(backup_dir('C') / "SEM00001.W01");
    std::ofstream(data_dir() / "STAMM.DAT") << "kept";
    start_run();
    user().in("Tinfofrm").enter();
    open_backup_window(ctx(), 2300, 'C');
    EXPECT_EQ(ctx().state.run_ok, 0);
    EXPECT_NE(text().find("(9408)"), std::string::npos);
    EXPECT_EQ(data_files().at("STAMM.DAT"), "kept");
}

TEST_F(Restore, AReadableCounterIsKeptAndAnUnreadableOneIsMadeAnew) {
    struct Case {
        const char* name;
        std::string before;  // "" = no counter file
        std::string after;
    };
    const std::string kept = std::string("\x07\0\0\0", 4) + std::string(20, '\x01');
    const Case cases[] = {
        {"missing", "", std::string(24, '\0')},
        {"short", "0123456789", std::string(24, '\0')},
        {"readable", kept, kept},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        write_set('C', 1, {{"\\WKORVELTD\\SEM\\PP.DAT", 1198, 0, numbered_records(3, 1198, 1)}});
        if (!c.before.empty()) std::ofstream(host('C', "WKORVELTD/ss.dat"), std::ios::binary) << c.before;
        start_run();
        user().in("Tinfofrm").enter();
        open_backup_window(ctx(), 2300, 'C');
        EXPECT_EQ(ctx().state.run_ok, 1) << c.name;
        std::ifstream in(host('C', "WKORVELTD/ss.dat"), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.after) << c.name;
    }
}

}  // namespace
}  // namespace backup::testing
