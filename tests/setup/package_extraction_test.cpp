// The extraction of the distribution package: a sound package with the
// documents and the sample set, the format's edge cases, the ".pdf" in use,
// and every damaged or hostile package stopping before a cut file or a
// file outside the target's folders exists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "common/catalogue.h"
#include "setup/package/package_reader.h"
#include "setup/staging.h"
#include "tests/setup/package_fixture.h"

namespace setup::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class Extraction : public PackageFixture {
protected:
    std::string failure(const std::string& tail) const {
        return "\"Probleme bei der Installation;Fehler :" + tail + " Bitte wenden Sie sich an VALNOR\"";
    }
};

TEST_F(Extraction, WritesEveryEntryThenTheDocumentsAndTheSampleSet) {
    const std::string big = pattern(40000, 1);  // three chunks: 16384, 16384, 7232
    const std::string exact = pattern(16384, 2);
    PackageImage p = with_catalogue();
    p.add("\\WKORVELTD\\KORVELT.EXE", big).add("WKORVELTD\\SEM\\leer.dat", "").add("\\WKORVELTD\\hilfe.txt", exact);
    put_medium(p);
    put_documents();
    put_sample_set();

    extract();

    EXPECT_EQ(run().state.run_ok, 1);
    EXPECT_EQ(run().state.io_status, 0);
    EXPECT_FALSE(session().app.busy());
    EXPECT_EQ(get('D', "WKORVELTD/TDB/text.txt"), text_catalogue());
    // Read from its own place now, not from its temporary name.
    EXPECT_EQ(common::find_catalogue_record(run(), 'K', 1).str(), "Textkatalog KORVELT, Datenstand 3.52");
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(get('D', "WKORVELTD/KORVELT.EXE"), big);
    EXPECT_EQ(get('D', "WKORVELTD/SEM/leer.dat"), "");
    EXPECT_EQ(get('D', "WKORVELTD/hilfe.txt"), exact);
    // The program folder check ran after entry 1.
    EXPECT_EQ(run().state.program_drive.str(), "D:");
    EXPECT_EQ(run().catalogue.catalogue_ok, 1);
    EXPECT_EQ(run().state.catalogue_reporting, 1);

    EXPECT_EQ(get('D', "WKORVELTD/KORVELT-Handbuch.pdf"), "handbuch");
    EXPECT_EQ(get('D', "WKORVELTD/Informationen zu KORVELT-Demo.pdf"), "info");
    EXPECT_EQ(get('D', "WKORVELTD/Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf"), "ratgeber");
    EXPECT_EQ(get('D', "WKORVELTD/Struktur des Kontenrahmens.pdf"), "struktur");
    EXPECT_EQ(get('C', "WSICH-KORVELTD/SEM00000.W01"), "catalogue of the set");
    EXPECT_EQ(get('C', "WSICH-KORVELTD/SEM00000.001"), pattern(40000, 9));

    std::vector<std::string> status;
    for (const auto& l : transcript().lines())
        if (l.rfind("status ", 0) == 0) status.push_back(l);
    EXPECT_THAT(status, ElementsAre("status Label5 \"\\WKORVELTD\\TDB\\text.txt wird kopiert\"",
                                    "status Label5 \"\\WKORVELTD\\KORVELT.EXE wird kopiert\"",
                                    "status Label5 \"WKORVELTD\\SEM\\leer.dat wird kopiert\"",
                                    "status Label5 \"\\WKORVELTD\\hilfe.txt wird kopiert\"",
                                    "status Label5 \"Alle Programmdateien erfolgreich kopiert\""));
    EXPECT_TRUE(messages().empty()) << transcript().text();
    EXPECT_TRUE(outside_drives().empty());
}

TEST_F(Extraction, EdgeCasesOfTheFormat) {
    struct Case {
        const char* what;
        PackageImage package;
        bool folder_check;  // the catalogue is loaded during the extraction
        std::vector<std::pair<std::string, std::string>> files;  // D: path -> content
        std::vector<std::string> absent;
    };
    PackageImage none;  // N = 0
    PackageImage gap = with_catalogue();
    gap.add("\\WKORVELTD\\a.dat", "AAAA").add("", "", 16384, 3).add("\\WKORVELTD\\b.dat", "BB");
    PackageImage empty_file = with_catalogue();
    empty_file.add("\\WKORVELTD\\leer.txt", "");
    PackageImage first_unnamed;
    first_unnamed.add("", "", 16384, 2).add("\\WKORVELTD\\TDB\\text.txt", text_catalogue());
    PackageImage small_chunks = with_catalogue();
    small_chunks.add("\\WKORVELTD\\c.dat", pattern(1000, 4), 7);
    const std::vector<Case> cases = {
        {"N = 0", none, false, {}, {"WKORVELTD/TDB/text.txt"}},
        {"L = 0 between two entries", gap, true, {{"WKORVELTD/a.dat", "AAAA"}, {"WKORVELTD/b.dat", "BB"}}, {}},
        {"C = 0", empty_file, true, {{"WKORVELTD/leer.txt", ""}}, {}},
        {"entry 1 without a name", first_unnamed, false, {{"WKORVELTD/TDB/text.txt", text_catalogue()}}, {}},
        {"chunks shorter than the buffer", small_chunks, true, {{"WKORVELTD/c.dat", pattern(1000, 4)}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        put_medium(c.package);
        put_documents();
        extract();
        EXPECT_EQ(run().state.run_ok, 1);
        EXPECT_TRUE(messages().empty()) << transcript().text();
        EXPECT_EQ(run().catalogue.catalogue_ok, c.folder_check ? 1 : 0);
        EXPECT_EQ(run().state.program_drive.str(), c.folder_check ? "D:" : "");
        for (const auto& [path, content] : c.files) EXPECT_EQ(get('D', path), content) << path;
        for (const auto& path : c.absent) EXPECT_FALSE(exists('D', path)) << path;
        // The documents follow in every case.
        EXPECT_EQ(get('D', "WKORVELTD/Struktur des Kontenrahmens.pdf"), "struktur");
        EXPECT_EQ(status_text_, "Alle Programmdateien erfolgreich kopiert");
    }
}

TEST_F(Extraction, WithoutTheSampleSetNothingIsCreatedOnC) {
    put_medium(with_catalogue());
    put_documents();
    const auto before = host_tree();
    std::map<std::string, std::string> c_before;
    for (const auto& [path, v] : before)
        if (path.rfind(drives_['C'], 0) == 0) c_before[path] = v;
    extract();
    EXPECT_EQ(run().state.run_ok, 1);
    std::map<std::string, std::string> c_after;
    for (const auto& [path, v] : host_tree())
        if (path.rfind(drives_['C'], 0) == 0) c_after[path] = v;
    EXPECT_EQ(c_after, c_before);
    EXPECT_FALSE(exists('C', "WSICH-KORVELTD"));
}

TEST_F(Extraction, MissingDocumentsArePassedOverWithoutAMessage) {
    put_medium(with_catalogue());
    put('E', "KORVELT-Handbuch.pdf", "handbuch");
    extract();
    EXPECT_EQ(run().state.run_ok, 1);
    EXPECT_EQ(run().state.io_status, 0);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(get('D', "WKORVELTD/KORVELT-Handbuch.pdf"), "handbuch");
    EXPECT_FALSE(exists('D', "WKORVELTD/Struktur des Kontenrahmens.pdf"));
}

// A document or the sample set that cannot be copied or put in place
// (missing source, no room, target not writable, held) is passed over
// without a message: its old file stays whole, no half copy stays, and the
// program files are installed all the same. The two files of the set go
// together or not at all.
TEST_F(Extraction, AFileBesideThePackageThatDoesNotArriveIsPassedOver) {
    using platform::fault::Op;
    struct Case {
        const char* what;
        Op op;
        const char* pattern;
        platform::Result code;
        bool old_files;       // an older handbook and sample set are there before the run
        const char* handbuch;  // D:\WKORVELTD\KORVELT-Handbuch.pdf afterwards
        bool new_set;         // the medium's sample set is on C: afterwards (else the old one or none)
        bool held = false;    // `pattern` is held open by another program instead
    };
    const Case cases[] = {
        {"document not created", Op::create_file, "*Handbuch.pdf.kvtmp", 5, false, "<missing>", true},
        {"document not created, an old one there", Op::create_file, "*Handbuch.pdf.kvtmp", 32, true, "alt", true},
        {"document cut short", Op::write, "*Handbuch.pdf.kvtmp", 112, true, "alt", true},
        {"document not forced to disk", Op::flush, "*Handbuch.pdf.kvtmp", 5, false, "<missing>", true},
        {"document unreadable on the medium", Op::read, "E:\\KORVELT-Handbuch*", 21, true, "alt", true},
        {"document held in a viewer", Op::rename_file, "D:\\WKORVELTD\\KORVELT-Handbuch.pdf", 32, true, "alt", true,
         true},
        {"document target not writable", Op::rename_file, "D:\\WKORVELTD\\KORVELT-Handbuch.pdf", 5, true, "alt",
         true},
        {"no room for the sample set", Op::free_space, "D:\\", 112, true, "handbuch", false},
        {"sample set catalogue not created", Op::create_file, "C:\\WSICH-KORVELTD\\SEM00000.W01.kvtmp", 5, true,
         "handbuch", false},
        {"sample set data cut short", Op::write, "C:\\WSICH-KORVELTD\\SEM00000.001.kvtmp", 112, false, "handbuch",
         false},
        {"sample set data not put in place", Op::rename_file, "C:\\WSICH-KORVELTD\\SEM00000.001", 5, true,
         "handbuch", false},
        {"sample set catalogue not put in place", Op::rename_file, "C:\\WSICH-KORVELTD\\SEM00000.W01", 32, true,
         "handbuch", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        PackageImage p = with_catalogue();
        p.add("\\WKORVELTD\\KORVELT.EXE", "neu exe");
        put_medium(p);
        put_documents();
        put_sample_set();
        if (c.old_files) {
            put('D', "WKORVELTD/KORVELT-Handbuch.pdf", "alt");
            put('C', "WSICH-KORVELTD/SEM00000.W01", "alter Katalog");
            put('C', "WSICH-KORVELTD/SEM00000.001", "alter Satz");
        }
        if (c.held)
            faults().mark_in_use(c.pattern);
        else if (c.op == Op::free_space)
            // The documents fit; the set's 40,000 bytes do not.
            faults().fail(c.op, c.pattern, c.code, 5);
        else
            faults().fail(c.op, c.pattern, c.code);
        extract();
        EXPECT_EQ(run().state.run_ok, 1);
        EXPECT_TRUE(messages().empty()) << transcript().text();
        EXPECT_TRUE(temporaries().empty()) << temporaries().front();
        EXPECT_EQ(get('D', "WKORVELTD/KORVELT.EXE"), "neu exe");
        EXPECT_EQ(get('D', "WKORVELTD/KORVELT-Handbuch.pdf"), c.handbuch);
        EXPECT_EQ(get('D', "WKORVELTD/Struktur des Kontenrahmens.pdf"), "struktur");
        if (c.new_set) {
            EXPECT_EQ(get('C', "WSICH-KORVELTD/SEM00000.001"), pattern(40000, 9));
        } else {
            EXPECT_EQ(get('C', "WSICH-KORVELTD/SEM00000.W01"), c.old_files ? "alter Katalog" : "<missing>");
            EXPECT_EQ(get('C', "WSICH-KORVELTD/SEM00000.001"), c.old_files ? "alter Satz" : "<missing>");
        }
    }
}

TEST_F(Extraction, FilesOfTheMediumThatCannotBeOpenedOrReadStopAtTheirStep) {
    struct Case {
        const char* what;
        bool data, catalogue;
        std::size_t catalogue_size;
        std::string tail;
    };
    const std::vector<Case> cases = {
        {"no data file", false, true, base::TPackageCatalogue::size, "1/2"},
        {"no catalogue", true, false, 0, "2/2"},
        {"catalogue of 1890 bytes", true, true, base::TPackageCatalogue::size - 1, "3/100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        PackageImage p = with_catalogue();
        if (c.data) put('E', "d_vaskD.dat", p.data);
        if (c.catalogue) put('E', "d_vaskD.000", p.catalogue_bytes().substr(0, c.catalogue_size));
        put_documents();
        const auto before = host_tree();
        user().enter();
        extract();
        EXPECT_EQ(run().state.run_ok, 0);
        EXPECT_THAT(messages(), ElementsAre("message \"\" " + failure(c.tail)));
        EXPECT_EQ(host_tree(), before);  // not even the documents
        EXPECT_FALSE(session().app.busy());
        EXPECT_TRUE(user().empty());
    }
}

TEST_F(Extraction, AFailedCreationStopsWithStep6AndTheEntrysName) {
    PackageImage p = with_catalogue();
    p.add("\\WKORVELTD\\NEU\\prog.exe", "x");  // the folder does not exist
    put_medium(p);
    user().enter();
    extract();
    EXPECT_EQ(run().state.run_ok, 0);
    EXPECT_THAT(messages(), ElementsAre("message \"\" " + failure("6/3\\WKORVELTD\\NEU\\prog.exe")));
    // A fresh install that stops keeps no program file; the texts loaded
    // after entry 1 stay for the rest of the run all the same.
    EXPECT_FALSE(exists('D', "WKORVELTD/TDB/text.txt"));
    EXPECT_TRUE(temporaries().empty());
    EXPECT_FALSE(run().catalogue.catalogue_file.valid());
    EXPECT_EQ(common::find_catalogue_record(run(), 'K', 1).str(), "Textkatalog KORVELT, Datenstand 3.52");
    EXPECT_EQ(run().state.catalogue_reporting, 1);
}

TEST_F(Extraction, APdfInUseIsPassedOverAndItsChunksReadPast) {
    put('D', "WKORVELTD/Handbuch.pdf", "offen im Betrachter");
    PackageImage p = with_catalogue();
    // Small ones are read past inside what was read ahead, a large one
    // beyond it; an entry that is read again follows each.
    p.add("\\WKORVELTD\\Handbuch.pdf", pattern(50000, 5))
        .add("\\WKORVELTD\\nach.dat", pattern(20000, 6))
        .add("\\WKORVELTD\\Gross.pdf", pattern(1'000'000, 7))
        .add("\\WKORVELTD\\danach.dat", pattern(300'001, 8));
    put_medium(p);
    put('D', "WKORVELTD/Gross.pdf", "auch offen");
    faults().mark_in_use("D:\\WKORVELTD\\Handbuch.pdf");
    faults().mark_in_use("D:\\WKORVELTD\\Gross.pdf");
    extract();
    EXPECT_EQ(run().state.run_ok, 1);
    EXPECT_TRUE(messages().empty()) << transcript().text();
    EXPECT_EQ(get('D', "WKORVELTD/Handbuch.pdf"), "offen im Betrachter");
    EXPECT_EQ(get('D', "WKORVELTD/nach.dat"), pattern(20000, 6));
    EXPECT_EQ(get('D', "WKORVELTD/Gross.pdf"), "auch offen");
    EXPECT_EQ(get('D', "WKORVELTD/danach.dat"), pattern(300'001, 8));
}

TEST_F(Extraction, OtherFilesInUseStopTheExtraction) {
    // ".pdf" counts only as the entry spells it; any other file in use
    // cannot be created (step 6 with the system's code), and the
    // installation stays as it was.
    for (const char* name : {"\\WKORVELTD\\prog.exe", "\\WKORVELTD\\HANDBUCH.PDF"}) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        PackageImage p = with_catalogue();
        p.add(name, "neu").add("\\WKORVELTD\\nach.dat", "x");
        put_medium(p);
        put('D', std::string("WKORVELTD/") + (name + 11), "alt");
        faults().mark_in_use(std::string("D:") + name);
        user().enter();
        extract();
        EXPECT_EQ(run().state.run_ok, 0);
        EXPECT_THAT(messages(), ElementsAre("message \"\" " + failure(std::string("6/32") + name)));
        EXPECT_FALSE(exists('D', "WKORVELTD/nach.dat"));
        EXPECT_FALSE(exists('D', "WKORVELTD/TDB/text.txt"));
        EXPECT_EQ(get('D', std::string("WKORVELTD/") + (name + 11)), "alt");
        EXPECT_TRUE(temporaries().empty());
    }
}

// A damaged package stops where the fault is; nothing of it stays, not
// even the files that had arrived before the fault.
TEST_F(Extraction, DamagedPackagesStopWithoutACutFile) {
    struct Case {
        const char* what;
        std::function<void(PackageImage&)> damage;
        std::string tail;
    };
    const std::string one = pattern(40000, 7);
    const std::size_t second_chunk = text_catalogue().size() + 2 * 2 + 16384;  // offset of entry 2's chunk 2 head
    const std::vector<Case> cases = {
        {"chunk length above 16384",
         [&](PackageImage& p) { base::put_u16le(reinterpret_cast<std::uint8_t*>(p.data.data()) + second_chunk, 16385); },
         "8/13\\WKORVELTD\\prog.exe"},
        {"data file ends inside a chunk", [&](PackageImage& p) { p.data.resize(second_chunk + 2 + 100); },
         "7/100\\WKORVELTD\\prog.exe"},
        {"data file ends before a chunk's length",
         [&](PackageImage& p) { p.data.resize(second_chunk + 1); }, "7/100\\WKORVELTD\\prog.exe"},
        {"more chunks in the catalogue than in the data",
         [](PackageImage& p) { p.cat.entries[2].chunk_count = 2; }, "7/100\\WKORVELTD\\danach.dat"},
        {"N above 30", [](PackageImage& p) { p.cat.count = 31; }, "4/13"},
        {"N of 255", [](PackageImage& p) { p.cat.count = 255; }, "4/13"},
        {"L above 60 in entry 2",
         [](PackageImage& p) {
             p.cat.entries[1].set_name(std::string(60, 'N'));
             p.cat.entries[1].name_length = 61;
         },
         "4/13" + std::string(60, 'N')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        PackageImage p = with_catalogue();
        p.add("\\WKORVELTD\\prog.exe", one).add("\\WKORVELTD\\danach.dat", "x");
        c.damage(p);
        put_medium(p);
        user().enter();
        extract();
        EXPECT_EQ(run().state.run_ok, 0);
        ASSERT_EQ(messages().size(), 1u) << transcript().text();
        EXPECT_EQ(messages()[0], "message \"\" " + failure(c.tail));
        EXPECT_FALSE(exists('D', "WKORVELTD/prog.exe"));
        EXPECT_FALSE(exists('D', "WKORVELTD/danach.dat"));
        EXPECT_FALSE(exists('D', "WKORVELTD/TDB/text.txt"));
        EXPECT_TRUE(temporaries().empty());
        EXPECT_FALSE(exists('D', "WKORVELTD/Struktur des Kontenrahmens.pdf"));
        EXPECT_FALSE(session().app.busy());
    }
}

TEST_F(Extraction, AFailedOrShortWriteStopsWithStep9AndRemovesTheFile) {
    struct Case {
        const char* what;
        platform::fault::Op op;
        platform::Result code;
        std::uint32_t after;
        std::string tail;
    };
    // The decorator's write moves nothing: a short write. The file is
    // written in pieces of several chunks, so 600,000 bytes take three.
    const std::vector<Case> cases = {
        {"a later piece not written (disk full)", platform::fault::Op::write, 112, 1, "9/112\\WKORVELTD\\prog.exe"},
        {"first chunk written short", platform::fault::Op::write, 101, 0, "9/101\\WKORVELTD\\prog.exe"},
        {"closing fails", platform::fault::Op::close, 5, 0, "9/5\\WKORVELTD\\prog.exe"},
        {"not forced to disk", platform::fault::Op::flush, 5, 0, "9/5\\WKORVELTD\\prog.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        PackageImage p = with_catalogue();
        p.add("\\WKORVELTD\\prog.exe", pattern(600000, 8)).add("\\WKORVELTD\\danach.dat", "x");
        put_medium(p);
        faults().fail(c.op, "*\\PROG.EXE.KVTMP", c.code, c.after);
        user().enter();
        extract();
        EXPECT_EQ(run().state.run_ok, 0);
        EXPECT_THAT(messages(), ElementsAre("message \"\" " + failure(c.tail))) << transcript().text();
        EXPECT_FALSE(exists('D', "WKORVELTD/prog.exe"));
        EXPECT_FALSE(exists('D', "WKORVELTD/danach.dat"));
        EXPECT_FALSE(exists('D', "WKORVELTD/TDB/text.txt"));
        EXPECT_TRUE(temporaries().empty());
    }
}

// Names that would leave the target drive's folders are refused before
// anything of the package is written, wherever they stand.
TEST_F(Extraction, HostileNamesAreRefusedAsADamagedPackage) {
    const std::vector<std::string> names = {
        "C:\\evil.txt",         "D:evil.txt",           "C:..\\evil.txt",         "\\\\server\\share\\evil.txt",
        "\\\\?\\D:\\evil.txt",  "\\\\.\\NUL",           "..\\evil.txt",           "\\WKORVELTD\\..\\..\\evil.txt",
        "WKORVELTD\\..",        "WKORVELTD/evil.txt",   "\\WKORVELTD\\a*b.txt",   "\\WKORVELTD\\a?b.txt",
        "\\WKORVELTD\\a<b",     "\\WKORVELTD\\a>b",     "\\WKORVELTD\\a|b",       "\\WKORVELTD\\\"a\"",
        "\\WKORVELTD\\a\tb",    "\\WKORVELTD\\CON",     "\\WKORVELTD\\nul.txt",   "\\WKORVELTD\\COM1",
        "\\WKORVELTD\\lpt9.dat", "\\WKORVELTD\\evil.",   "\\WKORVELTD\\evil ",     "\\WKORVELTD\\",
        "\\WKORVELTD\\x::$DATA", "\\",
    };
    for (const auto& name : names) {
        for (int position : {1, 2}) {
            SCOPED_TRACE(name + " as entry " + std::to_string(position));
            TearDown();
            SetUp();
            PackageImage p;
            if (position == 2) p = with_catalogue();
            p.add(name, "boese");
            if (position == 1) p.add("\\WKORVELTD\\TDB\\text.txt", text_catalogue());
            put_medium(p);
            const auto before = host_tree();
            user().enter();
            extract();
            EXPECT_EQ(run().state.run_ok, 0);
            std::string shown = name;  // as the transcript writes a tab
            if (auto tab = shown.find('\t'); tab != std::string::npos) shown.replace(tab, 1, "\\t");
            EXPECT_THAT(messages(), ElementsAre("message \"\" " + failure("5/123" + shown)));
            EXPECT_EQ(host_tree(), before);
            EXPECT_TRUE(outside_drives().empty());
        }
    }
}

TEST_F(Extraction, NamesOnTheTargetDriveAreAccepted) {
    for (const char* name : {"\\WKORVELTD\\a.txt", "WKORVELTD\\a.txt", "\\WKORVELTD\\\\a.txt", "\\WKORVELTD\\.x",
                             "\\WKORVELTD\\Ratgeber f\xFCr Vereinsbuchf\xFChrung.txt", "\\WKORVELTD\\CONFIG.SYS",
                             "\\WKORVELTD\\a b.c d"}) {
        EXPECT_TRUE(package::safe_entry_name(name)) << name;
    }
}

TEST_F(Extraction, TheMessageIsCutTo171Characters) {
    const std::string name(60, 'N');
    const auto m = extraction_message(6, 123456, name + name + name);
    EXPECT_EQ(m.size(), 171u);
    EXPECT_EQ(m.view().substr(0, 50), "Probleme bei der Installation;Fehler :6/123456NNNN");
}

TEST_F(Extraction, AFailedProgramFolderCheckStopsAfterEntry1WithItsOwnMessage) {
    PackageImage p;
    p.add("\\WKORVELTD\\TDB\\anders.txt", "kein Katalog").add("\\WKORVELTD\\prog.exe", "x");
    put_medium(p);
    user().enter();
    extract();
    EXPECT_EQ(run().state.run_ok, 0);
    EXPECT_THAT(messages(), ElementsAre(HasSubstr("DATEIEN fehlen; führen Sie bitte den SETUP-Lauf nochmals durch.")));
    EXPECT_FALSE(exists('D', "WKORVELTD/prog.exe"));
    EXPECT_FALSE(session().app.busy());
}

}  // namespace
}  // namespace setup::testing

namespace setup::testing {
namespace {

std::uint32_t attributes_of(platform::posix::PosixSystem& sys, const std::string& path) {
    std::uint32_t bits = 0;
    EXPECT_EQ(sys.get_attributes(path, bits), 0) << path;
    return bits;
}

// A program file copied from a CD-ROM kept its read-only bit: it is
// replaced as installers replace such files (the new one is writable), and
// its old file does not stay behind. A read-only data file the package does
// not name is not touched.
TEST_F(Extraction, AReadOnlyProgramFileIsReplaced) {
    PackageImage p = with_catalogue();
    p.add("\\WKORVELTD\\KORVELT.EXE", pattern(30000, 3));
    put_medium(p);
    put_documents();
    put('D', "WKORVELTD/KORVELT.EXE", "von CD");
    put('D', "WKORVELTD/KORVELT-Handbuch.pdf", "von CD");
    put('D', "WKORVELTD/SEM/stamm.dat", "Daten");
    for (const char* f : {"\\WKORVELTD\\KORVELT.EXE", "\\WKORVELTD\\KORVELT-Handbuch.pdf", "\\WKORVELTD\\SEM\\stamm.dat"})
        ASSERT_EQ(sys().set_attributes(std::string("D:") + f, platform::attr::read_only), 0);
    extract();
    EXPECT_EQ(run().state.run_ok, 1);
    EXPECT_TRUE(messages().empty()) << transcript().text();
    EXPECT_EQ(get('D', "WKORVELTD/KORVELT.EXE"), pattern(30000, 3));
    EXPECT_EQ(get('D', "WKORVELTD/KORVELT-Handbuch.pdf"), "handbuch");
    EXPECT_EQ(attributes_of(sys(), "D:\\WKORVELTD\\KORVELT.EXE") & platform::attr::read_only, 0u);
    EXPECT_EQ(get('D', "WKORVELTD/SEM/stamm.dat"), "Daten");
    EXPECT_EQ(attributes_of(sys(), "D:\\WKORVELTD\\SEM\\stamm.dat") & platform::attr::read_only,
              platform::attr::read_only);
    EXPECT_TRUE(temporaries().empty());
}

// A stop after the read-only file has moved aside brings it back as it
// was, attribute and all.
TEST_F(Extraction, AStopPutsTheReadOnlyProgramFileBack) {
    PackageImage p = with_catalogue();
    p.add("\\WKORVELTD\\KORVELT.EXE", pattern(30000, 3)).add("\\WKORVELTD\\hilfe.txt", "neu");
    put_medium(p);
    put('D', "WKORVELTD/KORVELT.EXE", "von CD");
    put('D', "WKORVELTD/hilfe.txt", "alt");
    ASSERT_EQ(sys().set_attributes("D:\\WKORVELTD\\KORVELT.EXE", platform::attr::read_only), 0);
    faults().fail(platform::fault::Op::rename_file, "D:\\WKORVELTD\\HILFE.TXT.KVTMP", 5);
    user().enter();
    extract();
    EXPECT_EQ(run().state.run_ok, 0);
    EXPECT_THAT(messages(), ElementsAre("message \"\" " + failure("6/5\\WKORVELTD\\hilfe.txt")));
    EXPECT_EQ(get('D', "WKORVELTD/KORVELT.EXE"), "von CD");
    EXPECT_EQ(attributes_of(sys(), "D:\\WKORVELTD\\KORVELT.EXE") & platform::attr::read_only,
              platform::attr::read_only);
    EXPECT_EQ(get('D', "WKORVELTD/hilfe.txt"), "alt");
    EXPECT_FALSE(exists('D', "WKORVELTD/TDB/text.txt"));
    EXPECT_TRUE(temporaries().empty());
}

// What a run that was cut off leaves, and what the next one makes of it:
// while new files still wait under their temporary names the old files go
// back (the old installation whole again); once every target holds its new
// file the old files go. Leftovers are found hidden and in subfolders;
// only names a run of setup makes are touched, never a customer's own file
// that happens to end in ".kvtmp".
TEST_F(Extraction, LeftoversOfACutRunAreCleared) {
    const std::vector<std::string> targets = {
        "D:\\WKORVELTD\\TDB\\text.txt", "D:\\WKORVELTD\\KORVELT.EXE", "D:\\WKORVELTD\\hilfe.txt",
        "D:\\WKORVELTD\\BILDER\\logo.bmp", "C:\\WSICH-KORVELTD\\SEM00000.001"};
    struct Case {
        const char* what;
        std::map<std::string, std::string> before;  // below D:\ (host spelling)
        std::map<std::string, std::string> after;   // "<missing>" for none
    };
    const Case cases[] = {
        {"cut while the files arrive",
         {{"WKORVELTD/KORVELT.EXE", "alt"}, {"WKORVELTD/KORVELT.EXE.kvtmp", "ne"}, {"WKORVELTD/TDB/text.txt.kvtmp", "n"},
          {"WKORVELTD/BILDER/logo.bmp.kvtmp", "versteckt"}},
         {{"WKORVELTD/KORVELT.EXE", "alt"}, {"WKORVELTD/KORVELT.EXE.kvtmp", "<missing>"},
          {"WKORVELTD/TDB/text.txt.kvtmp", "<missing>"}}},
        {"cut while the targets are replaced",
         {{"WKORVELTD/TDB/text.txt", "neu"}, {"WKORVELTD/TDB/text.txt.kvold.kvtmp", "alt"},
          {"WKORVELTD/KORVELT.EXE.kvold.kvtmp", "alt exe"}, {"WKORVELTD/KORVELT.EXE.kvtmp", "neu exe"},
          {"WKORVELTD/hilfe.txt", "alt hilfe"}, {"WKORVELTD/hilfe.txt.kvtmp", "neu hilfe"}},
         {{"WKORVELTD/TDB/text.txt", "alt"}, {"WKORVELTD/KORVELT.EXE", "alt exe"}, {"WKORVELTD/hilfe.txt", "alt hilfe"},
          {"WKORVELTD/TDB/text.txt.kvold.kvtmp", "<missing>"}, {"WKORVELTD/KORVELT.EXE.kvtmp", "<missing>"}}},
        {"cut while the old files go",
         {{"WKORVELTD/TDB/text.txt", "neu"}, {"WKORVELTD/TDB/text.txt.kvold.kvtmp", "alt"},
          {"WKORVELTD/KORVELT.EXE", "neu exe"}, {"WKORVELTD/KORVELT.EXE.kvold.kvtmp", "alt exe"}},
         {{"WKORVELTD/TDB/text.txt", "neu"}, {"WKORVELTD/KORVELT.EXE", "neu exe"},
          {"WKORVELTD/KORVELT.EXE.kvold.kvtmp", "<missing>"}}},
        {"cut while the old files go, one of them hidden",
         {{"WKORVELTD/BILDER/logo.bmp", "neu"}, {"WKORVELTD/BILDER/logo.bmp.kvold.kvtmp", "versteckt"}},
         {{"WKORVELTD/BILDER/logo.bmp", "neu"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        for (const auto& [path, bytes] : c.before) put('D', path, bytes);
        // A new file waiting on C: is one of the same run: it waits only
        // while new files wait on the target drive too.
        bool new_waits = false;
        for (const auto& [path, bytes] : c.before)
            new_waits |= path.ends_with(".kvtmp") && !path.ends_with(".kvold.kvtmp");
        if (new_waits) put('C', "WSICH-KORVELTD/SEM00000.001.kvtmp", "halb");
        put('D', "notiz.kvtmp", "vom Kunden");
        put('C', "WSICH-KORVELTD/SEM00007.W01.kvtmp", "vom Kunden");
        put('D', "WKORVELTD/SEM/stamm.dat.kvold.kvtmp", "vom Kunden");
        std::size_t temporaries_before = 2;
        for (const auto& [path, bytes] : c.before) {
            if (path.find(".kvtmp") == std::string::npos) continue;
            ++temporaries_before;
            if (path.find("BILDER") == std::string::npos) continue;
            std::string win = "D:\\" + path;
            std::replace(win.begin(), win.end(), '/', '\\');
            ASSERT_EQ(sys().set_attributes(win, platform::attr::hidden), 0);
        }
        if (c.before.count("WKORVELTD/KORVELT.EXE.kvold.kvtmp")) {
            ASSERT_EQ(sys().set_attributes("D:\\WKORVELTD\\KORVELT.EXE.kvold.kvtmp", platform::attr::read_only), 0);
        }

        std::vector<Leftover> found;
        ASSERT_EQ(list_leftovers(sys(), 'D', found), 0);
        EXPECT_EQ(found.size(), temporaries_before);
        EXPECT_TRUE(finish_cut_run(sys(), targets, {}));
        for (const auto& [path, bytes] : c.after) EXPECT_EQ(get('D', path), bytes) << path;
        EXPECT_FALSE(exists('C', "WSICH-KORVELTD/SEM00000.001.kvtmp"));
        EXPECT_EQ(get('D', "notiz.kvtmp"), "vom Kunden");
        EXPECT_EQ(get('C', "WSICH-KORVELTD/SEM00007.W01.kvtmp"), "vom Kunden");
        EXPECT_EQ(get('D', "WKORVELTD/SEM/stamm.dat.kvold.kvtmp"), "vom Kunden");
        ASSERT_EQ(list_leftovers(sys(), 'D', found), 0);
        ASSERT_EQ(found.size(), 2u);
    }
}

}  // namespace
}  // namespace setup::testing

namespace setup::testing {
namespace {

// A target named twice (in other spellings, or by an entry and a document)
// gets its last contents; a stop after both brings back its old file, not
// the first new one.
TEST_F(Extraction, ATargetNamedTwiceIsReplacedOnce) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "whole");
        TearDown();
        SetUp();
        PackageImage p = with_catalogue();
        p.add("\\WKORVELTD\\doppelt.txt", "eins").add("WKORVELTD\\DOPPELT.TXT", "zwei").add("\\WKORVELTD\\z.txt", "z");
        // The package names a document too; the medium's own comes after it.
        p.add("\\WKORVELTD\\KORVELT-Handbuch.pdf", "aus dem Paket");
        put_medium(p);
        put_documents();
        put('D', "WKORVELTD/doppelt.txt", "alt");
        put('D', "WKORVELTD/KORVELT-Handbuch.pdf", "altes Handbuch");
        if (stop) faults().fail(platform::fault::Op::rename_file, "*\\Z.TXT.KVTMP", 5);
        user().enter();
        extract();
        EXPECT_EQ(run().state.run_ok, stop ? 0 : 1);
        EXPECT_EQ(get('D', "WKORVELTD/doppelt.txt"), stop ? "alt" : "zwei");
        EXPECT_EQ(get('D', "WKORVELTD/KORVELT-Handbuch.pdf"), stop ? "altes Handbuch" : "handbuch");
        EXPECT_TRUE(temporaries().empty());
    }
}

}  // namespace
}  // namespace setup::testing

namespace setup::testing {
namespace {

// A disk that fills up while the files of an update arrive: the message of
// the step as ever, and the older installation as it was, every file.
TEST_F(Extraction, AFullDiskDuringAnUpdateLeavesTheOldInstallation) {
    struct Case {
        const char* what;
        const char* pattern;  // of the write that finds the disk full
        std::uint32_t after;  // writes to it that still fit
        std::string tail;
    };
    const Case cases[] = {
        {"a program file", "*\\PROG.EXE.KVTMP", 1, "9/112\\WKORVELTD\\prog.exe"},
        {"the last program file", "*\\HILFE.TXT.KVTMP", 0, "9/112\\WKORVELTD\\hilfe.txt"},
    };
    const auto contents = [&](char drive) {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(drives_[drive]))
            if (e.is_regular_file()) out[e.path().string()] = get(drive, std::filesystem::relative(e.path(), drives_[drive]));
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        PackageImage p = with_catalogue();
        p.add("\\WKORVELTD\\prog.exe", pattern(600000, 4)).add("\\WKORVELTD\\hilfe.txt", pattern(70000, 5));
        put_medium(p);
        put_documents();
        put('E', "SEM00000.W01", "catalogue of the set");
        put('E', "SEM00000.001", pattern(300000, 9));
        std::string old_catalogue = text_catalogue();
        old_catalogue.replace(old_catalogue.find("Datenstand 3.52"), 15, "Datenstand 3.51");
        put('D', "WKORVELTD/TDB/text.txt", old_catalogue);
        put('D', "WKORVELTD/prog.exe", "prog 3.51");
        put('D', "WKORVELTD/hilfe.txt", "hilfe 3.51");
        put('D', "WKORVELTD/Struktur des Kontenrahmens.pdf", "%PDF alt");
        put('D', "WKORVELTD/SEM/stamm.dat", "Daten");
        put('C', "WSICH-KORVELTD/SEM00000.001", "alter Satz");
        const auto d_before = contents('D'), c_before = contents('C');
        faults().fail(platform::fault::Op::write, c.pattern, platform::code::disk_full, c.after);
        user().enter();
        extract();
        EXPECT_EQ(run().state.run_ok, 0);
        EXPECT_THAT(messages(), ElementsAre("message \"\" " + failure(c.tail)));
        EXPECT_EQ(contents('D'), d_before);
        EXPECT_EQ(contents('C'), c_before);
        EXPECT_TRUE(temporaries().empty());
        // The rest of the run reads the texts it loaded after entry 1, as
        // when the files were written in place, though that file is gone.
        EXPECT_EQ(common::find_catalogue_record(run(), 'K', 1).str(), "Textkatalog KORVELT, Datenstand 3.52");
    }
}

}  // namespace
}  // namespace setup::testing

namespace setup::testing {
namespace {

// A run cut off at any file operation leaves every target whole, old or
// new, and the next run's clearing makes the installation one of the two.
// With hard links no target is ever missing; on a drive without them (a
// FAT stick) the old file of one target may wait beside it instead. A
// read-only old file comes back with its bit, but for a cut in the moment
// its bit is off to give it a second name.
TEST_F(Extraction, ACutReplacementLeavesEveryTargetOldOrNew) {
    const std::map<std::string, std::pair<std::string, std::string>> files = {
        {"WKORVELTD/prog.exe", {"prog alt", pattern(70000, 4)}},
        {"WKORVELTD/hilfe.txt", {"hilfe alt", "hilfe neu"}},
        {"WKORVELTD/TDB/text.txt", {text_catalogue() + "alt", text_catalogue()}},
    };
    for (const bool links : {true, false}) {
        SCOPED_TRACE(links ? "hard links" : "no hard links");
        const auto prepare = [&] {
            TearDown();
            SetUp();
            PackageImage p;
            p.add("\\WKORVELTD\\TDB\\text.txt", files.at("WKORVELTD/TDB/text.txt").second)
                .add("\\WKORVELTD\\prog.exe", files.at("WKORVELTD/prog.exe").second)
                .add("\\WKORVELTD\\hilfe.txt", "hilfe neu");
            put_medium(p);
            for (const auto& [path, contents] : files) put('D', path, contents.first);
            ASSERT_EQ(sys().set_attributes("D:\\WKORVELTD\\prog.exe", platform::attr::read_only), 0);
            if (!links) sys().set_no_hard_links('D', true);
        };
        prepare();
        extract();
        ASSERT_EQ(run().state.run_ok, 1) << transcript().text();
        for (const auto& [path, contents] : files) EXPECT_EQ(get('D', path), contents.second) << path;
        EXPECT_TRUE(temporaries().empty());
        const std::uint64_t total = faults().file_ops();

        int missing_seen = 0, old_seen = 0, new_seen = 0, bit_lost = 0;
        for (std::uint64_t k = 0; k < total; ++k) {
            SCOPED_TRACE("cut after " + std::to_string(k) + " of " + std::to_string(total));
            prepare();
            faults().stop_after_file_ops(k);
            bool cut = false;
            try {
                extract();
            } catch (const platform::fault::SimulatedCrash&) {
                cut = true;
            }
            ASSERT_TRUE(cut);
            faults().settle_after_crash();
            for (const auto& [path, contents] : files) {
                const std::string now = get('D', path);
                if (now == "<missing>") {
                    ++missing_seen;
                    EXPECT_FALSE(links) << path << " missing";
                    EXPECT_EQ(get('D', path + ".kvold.kvtmp"), contents.first) << path;
                } else {
                    EXPECT_TRUE(now == contents.first || now == contents.second) << path;
                }
            }
            // The next run (a process of its own: the cut one's files are
            // closed) puts the drive right: the old installation or the new one.
            platform::posix::PosixSystem next(config());
            if (!links) next.set_no_hard_links('D', true);
            ASSERT_TRUE(finish_cut_run(
                next, {"D:\\WKORVELTD\\TDB\\text.txt", "D:\\WKORVELTD\\prog.exe", "D:\\WKORVELTD\\hilfe.txt"}, {}));
            EXPECT_TRUE(temporaries().empty());
            const bool is_old = get('D', "WKORVELTD/hilfe.txt") == "hilfe alt";
            (is_old ? old_seen : new_seen)++;
            for (const auto& [path, contents] : files)
                EXPECT_EQ(get('D', path), is_old ? contents.first : contents.second) << path;
            if (is_old && !(attributes_of(next, "D:\\WKORVELTD\\prog.exe") & platform::attr::read_only))
                ++bit_lost;
        }
        // Only a cut while the bit is off for the link and the replacement
        // (three operations) loses it; on a drive without links none does.
        EXPECT_LE(bit_lost, links ? 3 : 0);
        EXPECT_GT(old_seen, 0);
        EXPECT_GT(new_seen, 0);
        if (!links) {
            EXPECT_GT(missing_seen, 0) << "the fallback was never taken";
        }
    }
}

// Where the replacement fails after the old file got its second name, the
// stop brings every old file back, read-only bit and all, with hard links
// and without.
TEST_F(Extraction, AStopDuringTheReplacementBringsTheOldFilesBack) {
    for (const bool links : {true, false}) {
        SCOPED_TRACE(links ? "hard links" : "no hard links");
        TearDown();
        SetUp();
        PackageImage p = with_catalogue();
        p.add("\\WKORVELTD\\KORVELT.EXE", "neu exe").add("\\WKORVELTD\\hilfe.txt", "neu");
        put_medium(p);
        put('D', "WKORVELTD/KORVELT.EXE", "alt exe");
        put('D', "WKORVELTD/hilfe.txt", "alt");
        ASSERT_EQ(sys().set_attributes("D:\\WKORVELTD\\KORVELT.EXE", platform::attr::read_only), 0);
        if (!links) sys().set_no_hard_links('D', true);
        // The new KORVELT.EXE does not take its place.
        faults().fail(platform::fault::Op::rename_file, "D:\\WKORVELTD\\KORVELT.EXE.KVTMP", 5);
        user().enter();
        extract();
        EXPECT_EQ(run().state.run_ok, 0);
        EXPECT_THAT(messages(), ElementsAre("message \"\" " + failure("6/5\\WKORVELTD\\KORVELT.EXE")));
        EXPECT_EQ(get('D', "WKORVELTD/KORVELT.EXE"), "alt exe");
        EXPECT_EQ(attributes_of(sys(), "D:\\WKORVELTD\\KORVELT.EXE") & platform::attr::read_only,
                  platform::attr::read_only);
        EXPECT_EQ(get('D', "WKORVELTD/hilfe.txt"), "alt");
        EXPECT_TRUE(temporaries().empty());
    }
}

// Leftovers of a replacement by hard link: while a new file still waits,
// an old copy that is a second name of its target only loses that name,
// and one beside a replaced target goes back; read-only bits come back.
TEST_F(Extraction, LeftoversOfAHardLinkedReplacementAreCleared) {
    put('D', "WKORVELTD/KORVELT.EXE", "alt exe");
    put('D', "WKORVELTD/KORVELT.EXE.kvtmp", "neu exe");
    ASSERT_EQ(sys().link_file("D:\\WKORVELTD\\KORVELT.EXE", "D:\\WKORVELTD\\KORVELT.EXE.kvold.kvtmp"), 0);
    ASSERT_EQ(sys().set_attributes("D:\\WKORVELTD\\KORVELT.EXE", platform::attr::read_only), 0);
    put('D', "WKORVELTD/hilfe.txt.kvold.kvtmp", "alt hilfe");
    ASSERT_EQ(sys().set_attributes("D:\\WKORVELTD\\hilfe.txt.kvold.kvtmp", platform::attr::read_only), 0);
    put('D', "WKORVELTD/hilfe.txt", "neu hilfe");
    EXPECT_TRUE(finish_cut_run(sys(), {"D:\\WKORVELTD\\KORVELT.EXE", "D:\\WKORVELTD\\HILFE.TXT"}, {}));
    EXPECT_EQ(get('D', "WKORVELTD/KORVELT.EXE"), "alt exe");
    EXPECT_EQ(get('D', "WKORVELTD/hilfe.txt"), "alt hilfe");
    for (const char* f : {"D:\\WKORVELTD\\KORVELT.EXE", "D:\\WKORVELTD\\hilfe.txt"})
        EXPECT_EQ(attributes_of(sys(), f) & platform::attr::read_only, platform::attr::read_only) << f;
    EXPECT_TRUE(temporaries().empty());
}

}  // namespace
}  // namespace setup::testing
