// Loading the catalogue file, finding texts, inserts, and the report of a
// missing text.
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/catalogue.h"
#include "tests/common/dialog_fixture.h"

namespace common::testing {
namespace {

using ::testing::HasSubstr;

class Catalogue : public RunFixture {};

// Occurrences of a line in the transcript.
int lines_with(const forms::headless::Transcript& t, const std::string& needle) {
    int n = 0;
    for (const auto& l : t.lines()) n += l.find(needle) != std::string::npos;
    return n;
}

TEST_F(Catalogue, PutsTheInsertInPlaceOfTheFirstPlaceholder) {
    struct Case {
        std::string text, insert, expected;
    };
    const std::string long90 = std::string(87, 'a') + "$$$";
    const Case cases[] = {
        {"Wort $$$:", "D", "Wort D:"},
        {"Wort $$$:", "", "Wort :"},
        {"Ende$$$", "XY", "EndeXY"},                      // placeholder as the last three characters
        {"ohne Platzhalter", "X", "ohne Platzhalter"},    // insert ignored
        {"a$$$b$$$c", "X", "aXb$$$c"},                    // later placeholders stay
        {"$$$", std::string(100, 'i'), std::string(80, 'i')},  // insert cut to 80
        {long90, std::string(80, 'i'), std::string(87, 'a') + std::string(77, 'i')},  // result cut to 164
    };
    std::vector<base::TTextRecord> recs = {rec('E', 1, "e"), rec('F', 1, "f"), rec('H', 10, "h"),
                                           rec('I', 1, "i"), rec('K', 1, "k")};
    for (std::size_t i = 0; i < std::size(cases); ++i)
        recs.push_back(rec('T', static_cast<std::uint16_t>(100 + i), cases[i].text));
    recs.push_back(rec('U', 1, "u"));
    write_records(recs);
    load_catalogue(ctx(), "\\WKORVELTD\\TDB");
    ASSERT_EQ(ctx().catalogue.catalogue_ok, 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(get_text(ctx(), 'T', static_cast<std::uint16_t>(100 + i), cases[i].insert).str(),
                  cases[i].expected)
            << cases[i].text;
    }
}

TEST_F(Catalogue, WrappersCutTheirResultAndConsumeOnlyTheirOwnInsert) {
    const std::string long_text = std::string(60, 'x') + "$$$" + std::string(27, 'y');  // 90
    write_records({rec('E', 5, long_text), rec('E', 6, "ohne"), rec('F', 5, long_text), rec('H', 10, "h"),
                   rec('I', 5, long_text), rec('K', 1, "k"), rec('T', 5, long_text), rec('U', 5, long_text)});
    load_catalogue(ctx(), "\\WKORVELTD\\TDB");
    ASSERT_EQ(ctx().catalogue.catalogue_ok, 1);
    const std::string ins(50, 'i');
    const std::string full = std::string(60, 'x') + ins + std::string(27, 'y');  // 137

    st().error_insert.assign(ins);
    st().question_insert.assign(ins);
    st().info_insert.assign(ins);
    st().ui_text_insert.assign(ins);
    EXPECT_EQ(error_text(ctx(), 5).str(), full.substr(0, 80));
    EXPECT_TRUE(st().error_insert.empty());
    EXPECT_EQ(st().info_insert.str(), ins);  // other groups keep theirs
    EXPECT_EQ(question_text(ctx(), 5).str(), full);
    EXPECT_EQ(info_text(ctx(), 5).str(), full);
    EXPECT_EQ(ui_text(ctx(), 5).str(), full.substr(0, 80));
    EXPECT_TRUE(st().question_insert.empty());
    EXPECT_TRUE(st().info_insert.empty());
    EXPECT_TRUE(st().ui_text_insert.empty());
    EXPECT_EQ(title_text(ctx(), 5).str(), (std::string(60, 'x') + std::string(27, 'y')).substr(0, 80));

    // A text without placeholder consumes the insert all the same.
    st().error_insert = "D";
    EXPECT_EQ(error_text(ctx(), 6).str(), "ohne");
    EXPECT_TRUE(st().error_insert.empty());
    EXPECT_EQ(error_text(ctx(), 5).str().substr(60, 3), "yyy");
}

TEST_F(Catalogue, EarlierRecordOfADuplicateNumberWinsAndGroupsAreKeptApart) {
    write_records({rec('E', 7, "erster"), rec('E', 7, "zweiter"), rec('F', 7, "frage"), rec('H', 10, "h"),
                   rec('I', 1, "i"), rec('K', 1, "k"), rec('T', 7, "oberfl"), rec('U', 1, "u")});
    load_catalogue(ctx(), "\\WKORVELTD\\TDB");
    ASSERT_EQ(ctx().catalogue.catalogue_ok, 1);
    EXPECT_EQ(find_catalogue_record(ctx(), 'E', 7).str(), "erster");
    EXPECT_EQ(find_catalogue_record(ctx(), 'F', 7).str(), "frage");
    EXPECT_EQ(find_catalogue_record(ctx(), 'T', 7).str(), "oberfl");
    EXPECT_EQ(ctx().catalogue.catalogue_ok, 1);
    EXPECT_EQ(find_catalogue_record(ctx(), 'I', 7).str(), "");
    EXPECT_EQ(ctx().catalogue.catalogue_ok, 0);
    EXPECT_EQ(find_catalogue_record(ctx(), 'X', 7).str(), "");  // no such group
    EXPECT_EQ(ctx().catalogue.catalogue_ok, 0);
}

TEST_F(Catalogue, RefusesFilesWithoutExactlySevenGroupsOrAboveTheIndexSize) {
    struct Case {
        const char* what;
        std::vector<base::TTextRecord> records;
    };
    std::vector<base::TTextRecord> seven = {rec('E', 1, "e"), rec('F', 1, "f"), rec('H', 10, "h"),
                                            rec('I', 1, "i"), rec('K', 1, "k"), rec('T', 1, "t"),
                                            rec('U', 1, "u")};
    auto without_k = seven;
    without_k.erase(without_k.begin() + 4);
    auto eighth = seven;
    eighth.push_back(rec('Z', 1, "z"));
    auto too_many = seven;
    for (int i = 0; i < 4994; ++i) too_many.push_back(rec('U', static_cast<std::uint16_t>(100 + i), "u"));
    const Case refused[] = {{"no K", without_k}, {"eighth letter", eighth}, {"5001 records", too_many}};
    for (const auto& c : refused) {
        write_records(c.records);
        load_catalogue(ctx(), "\\WKORVELTD\\TDB");
        EXPECT_EQ(ctx().catalogue.catalogue_ok, 0) << c.what;
        EXPECT_EQ(st().io_status, 0) << c.what;  // the file itself opened
    }
    // The entries loaded before the refusal stay usable and nothing past the
    // index was touched: the first group still answers.
    EXPECT_EQ(find_catalogue_record(ctx(), 'E', 1).str(), "e");

    too_many.pop_back();  // exactly 5000
    write_records(too_many);
    load_catalogue(ctx(), "\\WKORVELTD\\TDB");
    EXPECT_EQ(ctx().catalogue.catalogue_ok, 1);
    EXPECT_EQ(find_catalogue_record(ctx(), 'U', 100 + 4992).str(), "u");
}

TEST_F(Catalogue, DamagedFilesAreReadSafely) {
    struct Case {
        const char* what;
        std::string image;
        std::uint8_t ok;
    };
    const auto sound = compile_catalogue_source(k_test_catalogue);
    const std::string good = catalogue_image(sound.records);
    std::string long_length = good;
    long_length[3] = static_cast<char>(255);  // E 9406 claims 255 characters
    std::string partial = good + "E\x01";   // a record cut short at the end
    std::string shuffled = good;              // an E record inside the U block
    std::swap_ranges(shuffled.begin(), shuffled.begin() + 94, shuffled.end() - 94);
    const Case cases[] = {
        {"empty file", "", 0},
        {"length byte above 90", long_length, 1},
        {"partial record at the end", partial, 1},
        {"blocks out of order", shuffled, 0},
    };
    for (const auto& c : cases) {
        write_image(c.image);
        load_catalogue(ctx(), "\\WKORVELTD\\TDB");
        EXPECT_EQ(ctx().catalogue.catalogue_ok, c.ok) << c.what;
    }
    write_image(long_length);
    load_catalogue(ctx(), "\\WKORVELTD\\TDB");
    EXPECT_EQ(find_catalogue_record(ctx(), 'E', 9406).size(), 90u);

    // Random images: loading and asking for every number never reads or
    // writes outside the index, the groups or a record.
    std::mt19937 rng(20240917);
    for (int round = 0; round < 40; ++round) {
        std::string image(rng() % (94 * 40), '\0');
        for (auto& ch : image) ch = static_cast<char>(rng() % 4 == 0 ? "EFHIKTUZA"[rng() % 9] : rng() % 256);
        write_image(image);
        load_catalogue(ctx(), "\\WKORVELTD\\TDB");
        for (char letter : std::string("EFHIKTUX")) {
            for (std::uint16_t n : {0, 1, 9406, 65535}) EXPECT_LE(find_catalogue_record(ctx(), letter, n).size(), 90u);
        }
    }
}

TEST_F(Catalogue, MissingFileLeavesItsCodeAndEveryRequestEmpty) {
    load_catalogue(ctx(), "\\WKORVELTD\\NIX");
    EXPECT_EQ(ctx().catalogue.catalogue_ok, 0);
    EXPECT_EQ(st().io_status, 3);
    load_catalogue(ctx(), "\\WKORVELTD\\TDB");
    EXPECT_EQ(st().io_status, 2);
    EXPECT_EQ(ui_text(ctx(), 9603).str(), "");  // reporting is off before start-up: silent
    EXPECT_EQ(ctx().catalogue.catalogue_ok, 1);
}

TEST_F(Catalogue, RecordsBeforeTheFirstGroupLetterBelongToNoGroup) {
    write_records({rec('A', 1, "vorweg"), rec('E', 1, "e"), rec('F', 1, "f"), rec('H', 10, "h"), rec('I', 1, "i"),
                   rec('K', 1, "k"), rec('T', 1, "t"), rec('U', 1, "u")});
    load_catalogue(ctx(), "\\WKORVELTD\\TDB");
    EXPECT_EQ(ctx().catalogue.catalogue_ok, 1);
    EXPECT_EQ(find_catalogue_record(ctx(), 'E', 1).str(), "e");
    EXPECT_EQ(find_catalogue_record(ctx(), 'U', 1).str(), "u");
}

TEST_F(Catalogue, RecordChangedAfterTheLoadCountsAsNotFound) {
    load_test_catalogue(false);
    auto b = compile_catalogue_source(k_test_catalogue);
    for (auto& r : b.records)
        if (r.group == 'I' && r.number == 32) r.number = 33;
    write_records(b.records);
    EXPECT_EQ(info_text(ctx(), 32).str(), "");
    EXPECT_EQ(ctx().catalogue.catalogue_ok, 1);  // reporting off: silent
    EXPECT_TRUE(transcript().lines().empty());
}

TEST_F(Catalogue, MissingTextIsReportedWhileReportingIsOnExceptHelpLines) {
    load_test_catalogue(true);
    EXPECT_EQ(get_text(ctx(), 'H', 9425, "x").str(), "");  // no report for help lines
    EXPECT_TRUE(transcript().lines().empty());

    user().enter();
    EXPECT_EQ(ui_text(ctx(), 77).str(), "");
    EXPECT_EQ(ctx().catalogue.catalogue_ok, 0);
    EXPECT_TRUE(transcript().contains("show Tinfofrm \"TEXTDAT-Fehler\""));
    EXPECT_TRUE(transcript().contains("label Label1 \"TEXTDAT not ok.:T  77\""));
    EXPECT_TRUE(user().empty());
}

TEST_F(Catalogue, ReportWhoseOwnButtonTextsAreMissingIsShownOnce) {
    // All seven groups, but not the button texts the report window asks for.
    write_source("E 1 e\nF 1 f\nH 10 h\nI 1 i\nK 1 k\nT 1 t\nU 1 u\n");
    load_catalogue(ctx(), "\\WKORVELTD\\TDB");
    ASSERT_EQ(ctx().catalogue.catalogue_ok, 1);
    st().catalogue_reporting = 1;
    user().enter();
    EXPECT_EQ(error_text(ctx(), 4711).str(), "");
    EXPECT_EQ(lines_with(transcript(), "show Tinfofrm"), 1);
    EXPECT_TRUE(transcript().contains("TEXTDAT not ok.:E4711"));
    // The next missing text is reported again: the guard ends with the report.
    user().enter();
    EXPECT_EQ(question_text(ctx(), 5).str(), "");
    EXPECT_EQ(lines_with(transcript(), "show Tinfofrm"), 2);
    EXPECT_TRUE(transcript().contains("TEXTDAT not ok.:F   5"));
}

}  // namespace
}  // namespace common::testing
