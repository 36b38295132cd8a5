// The catalogue compiler: what it accepts, what it refuses and the record
// image it writes; and the shipped source compiles with every text the
// program asks for.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/records/text_record.h"
#include "common/catalogue_source.h"

namespace {

using common::compile_catalogue_source;
using testing::HasSubstr;

// One text in each group: the smallest source the program accepts.
const std::string k_minimal =
    "E 1 e\nF 1 f\nH 10 h\nI 1 i\nK 1 k\nT 1 t\nU 1 u\n";

std::string all_faults(const common::CatalogueBuild& b) {
    std::string s;
    for (const auto& f : b.faults) s += common::describe(f) + "\n";
    return s;
}

TEST(CatalogueSource, WritesGroupsAsBlocksInFixedOrderKeepingSourceOrderInside) {
    const auto b = compile_catalogue_source(
        "# comment\n"
        "U 2300 Titel\n"
        "T 5 zwei\r\n"
        "E 9 neun\n"
        "K 1 k\n"
        "E 3 drei\n"
        "\n"
        "I 32 fertig\nH 9650 Hilfe\nF 9910 Frage\nT 4 vier\n");
    ASSERT_TRUE(b.ok()) << all_faults(b);
    std::string order;
    for (const auto& r : b.records) order += std::string(1, r.group) + std::to_string(r.number) + " ";
    EXPECT_EQ(order, "E9 E3 F9910 H9650 I32 K1 T5 T4 U2300 ");
    EXPECT_EQ(b.records[6].text, "zwei");  // CR of a CR LF line end is not text
}

TEST(CatalogueSource, TakesTextVerbatimAfterOneBlankAndConvertsToCodePage1252) {
    const auto b = compile_catalogue_source(
        "\xEF\xBB\xBF" "E 1 Fehler beim Zugriff auf die \nF 1\nH 10   eingerückt\nI 1 Größe €\nK 1 k\nT 1 t\nU 1 u\n");
    ASSERT_TRUE(b.ok()) << all_faults(b);
    EXPECT_EQ(b.records[0].text, "Fehler beim Zugriff auf die ");
    EXPECT_EQ(b.records[1].text, "");
    EXPECT_EQ(b.records[2].text, "  einger\xFC" "ckt");
    EXPECT_EQ(b.records[3].text, "Gr\xF6\xDF" "e \x80");
}

TEST(CatalogueSource, RefusesFaultyLinesNamingTheLine) {
    struct Case {
        std::string line;
        std::string expected;
    };
    const std::string ninety_one(91, 'x');
    const std::string ninety_umlauts = [] {
        std::string s;
        for (int i = 0; i < 90; ++i) s += "ä";  // 180 bytes of UTF-8, 90 in code page 1252
        return s;
    }();
    const Case cases[] = {
        {"X 1 text", "Zeile 8: unbekannter Gruppenbuchstabe 'X'"},
        {"e 1 text", "Zeile 8: unbekannter Gruppenbuchstabe 'e'"},
        {"E1 text", "Zeile 8: nach dem Gruppenbuchstaben"},
        {"E x text", "Zeile 8: die Nummer muss"},
        {"E 65536 text", "Zeile 8: die Nummer muss"},
        {"E 12a text", "Zeile 8: die Nummer muss"},
        {" E 1 text", "Zeile 8: die Zeile muss mit dem Gruppenbuchstaben beginnen"},
        {"E 2 " + ninety_one, "Zeile 8: der Text ist 91 Zeichen lang"},
        {"E 2 Zeichen \xE2\x86\x92 Pfeil", "Zeile 8: der Text enthält ein Zeichen außerhalb der Codepage 1252"},
        {"E 2 kaputt \xC3", "Zeile 8: der Text enthält ein Zeichen außerhalb der Codepage 1252"},
        {"E 2 mit\tTab", "Zeile 8: der Text enthält ein Steuerzeichen"},
        {"E 1 zweimal", "Zeile 8: E 1 ist doppelt (schon in Zeile 1)"},
    };
    for (const auto& c : cases) {
        const auto b = compile_catalogue_source(k_minimal + c.line + "\n");
        EXPECT_FALSE(b.ok()) << c.line;
        EXPECT_TRUE(b.records.empty()) << c.line;  // nothing is written from a faulty source
        EXPECT_THAT(all_faults(b), HasSubstr(c.expected)) << c.line;
    }
    // 90 characters are allowed however many UTF-8 bytes they take.
    EXPECT_TRUE(compile_catalogue_source(k_minimal + "E 2 " + ninety_umlauts + "\n").ok());
    // The same number in another group is no duplicate.
    EXPECT_TRUE(compile_catalogue_source(k_minimal + "T 9910 x\nI 9910 y\n").ok());
}

TEST(CatalogueSource, ListsEveryFaultInOneRun) {
    const auto b = compile_catalogue_source(k_minimal + "X 1 a\nE 1 b\nE 99999 c\n");
    ASSERT_EQ(b.faults.size(), 3u) << all_faults(b);
    EXPECT_EQ(b.faults[0].line, 8);
    EXPECT_EQ(b.faults[1].line, 9);
    EXPECT_EQ(b.faults[2].line, 10);
}

TEST(CatalogueSource, RefusesAMissingGroupAndMoreTextsThanTheIndexHolds) {
    const auto no_k = compile_catalogue_source("E 1 e\nF 1 f\nH 10 h\nI 1 i\nT 1 t\nU 1 u\n");
    EXPECT_THAT(all_faults(no_k), HasSubstr("die Gruppe K fehlt"));

    std::string big = k_minimal;
    for (int i = 100; i < 100 + 4993; ++i) big += "T " + std::to_string(i) + " x\n";
    EXPECT_TRUE(compile_catalogue_source(big).ok());  // exactly 5000
    big += "T 9999 x\n";
    const auto over = compile_catalogue_source(big);
    EXPECT_THAT(all_faults(over), HasSubstr("5001 Texte; das Programm nimmt höchstens 5000 an"));
}

TEST(CatalogueSource, ImageHas94ByteRecordsAtTheirOffsets) {
    base::TTextRecord r;
    r.group = 'T';
    r.number = 0x2584;  // 9604
    r.text = "Schlie\xDF" "en";
    const std::string image = common::catalogue_image({r});
    ASSERT_EQ(image.size(), 94u);
    EXPECT_EQ(image[0], 'T');
    EXPECT_EQ(static_cast<unsigned char>(image[1]), 0x84);
    EXPECT_EQ(static_cast<unsigned char>(image[2]), 0x25);
    EXPECT_EQ(image[3], 9);
    EXPECT_EQ(image.substr(4, 9), "Schlie\xDF" "en");
    EXPECT_EQ(image.substr(13), std::string(81, '\0'));
}

TEST(CatalogueSource, DumpGivesBackTheSourceAndNamesDamage) {
    const std::string src = "E 1 Gr\xC3\xB6\xC3\x9F" "e\nF 1\nH 10  zwei\nI 1 i\nK 1 k\nT 1 t\nU 1 u\n";
    const auto b = compile_catalogue_source(src);
    ASSERT_TRUE(b.ok());
    std::vector<common::CatalogueFault> faults;
    EXPECT_EQ(common::dump_catalogue(common::catalogue_image(b.records), faults), src);
    EXPECT_TRUE(faults.empty());

    std::string image = common::catalogue_image(b.records);
    image[3] = static_cast<char>(200);  // length byte beyond the field
    image[94] = 'Z';                    // unknown letter
    image[5 * 94] = 'E';                // E block after later blocks
    image[6 * 94 + 4] = '\n';           // control character inside the text
    image += "abc";                     // partial record
    faults.clear();
    const std::string dumped = common::dump_catalogue(image, faults);
    std::string all;
    for (const auto& f : faults) all += common::describe(f) + "\n";
    EXPECT_THAT(all, HasSubstr("Satz 0: Längenbyte 200 ist größer als 90"));
    EXPECT_THAT(all, HasSubstr("Satz 1: unbekannter Gruppenbuchstabe (Byte 90)"));
    EXPECT_THAT(all, HasSubstr("Satz 5: Gruppe E steht nach einer späteren Gruppe"));
    EXPECT_THAT(all, HasSubstr("Satz 6: Steuerzeichen"));
    EXPECT_THAT(all, HasSubstr("endet mit 3 Bytes"));
    EXPECT_THAT(dumped, HasSubstr("\\x0A"));
    EXPECT_EQ(std::count(dumped.begin(), dumped.end(), '\n'), 7);
}

TEST(ShippedCatalogue, CompilesAndHoldsEveryTextTheProgramAsksFor) {
    std::ifstream in(KORVELT_CATALOGUE_SOURCE, std::ios::binary);
    ASSERT_TRUE(in) << KORVELT_CATALOGUE_SOURCE;
    const std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto b = compile_catalogue_source(src);
    ASSERT_TRUE(b.ok()) << all_faults(b);

    std::set<std::pair<char, int>> have;
    for (const auto& r : b.records) have.insert({r.group, r.number});
    std::set<std::pair<char, int>> needed = {
        {'E', 9406}, {'E', 9602}, {'E', 9603}, {'E', 9604}, {'F', 9910}, {'I', 32},   {'I', 9403},
        {'I', 9408}, {'I', 9409}, {'I', 9415}, {'I', 9601}, {'I', 9910}, {'T', 55},   {'T', 9510},
        {'T', 9802}, {'T', 9907}, {'T', 9929}, {'T', 9930}, {'U', 2300},
    };
    for (int n = 9601; n <= 9610; ++n) needed.insert({'T', n});
    for (int help : {942, 962, 965}) {
        for (int i = 0; i < 10; ++i) needed.insert({'H', help * 10 + i});
    }
    for (const auto& n : needed) EXPECT_TRUE(have.count(n)) << n.first << " " << n.second;

    for (const auto& r : b.records) {
        // Texts with an insert carry exactly one placeholder where the caller fills one.
        const bool takes_insert = (r.group == 'I' && (r.number == 9403 || r.number == 9415 ||
                                                      r.number == 9601 || r.number == 9910));
        EXPECT_EQ(r.text.pos("$$$") != 0, takes_insert) << r.group << " " << r.number;
        // Questions get their question mark from the program.
        if (r.group == 'F') {
            EXPECT_NE(r.text.view().back(), '?');
        }
    }
    // The backup listing puts ":" right after T 9802 and the time at column 16.
    for (const auto& r : b.records) {
        if (r.group == 'T' && r.number == 9802) {
            EXPECT_LE(r.text.size(), 5u);
        }
    }
}

}  // namespace
