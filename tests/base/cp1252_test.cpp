/*
 * Checks the code page 1252 conversions. UTF-8 text turns into single bytes and back unchanged.
 * Text with no 1252 form, or broken UTF-8, is refused. All 256 byte values survive a trip through
 * UTF-16 and through UTF-8. Upper-casing follows how Windows file names compare, and a literal
 * outside the page ends the program.
 */
#include "base/cp1252.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Cp1252, Utf8ToCodePage) {
    struct Case {
        const char* utf8;
        const char* cp;
    };
    const Case cases[] = {
        {"Größe", "Gr\xF6\xDF" "e"},
        {"ÄÖÜäöüß", "\xC4\xD6\xDC\xE4\xF6\xFC\xDF"},
        {"€", "\x80"},
        {"‚„…", "\x82\x84\x85"},
        {"Ÿžœ", "\x9F\x9E\x9C"},
        {"plain ASCII ~", "plain ASCII ~"},
        {"", ""},
    };
    // Each case is converted back as well, so every listed character, and the empty string, must
    // map one-to-one in both directions.
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(utf8_to_cp1252(c.utf8, out)) << c.utf8;
        EXPECT_EQ(out, c.cp) << c.utf8;
        EXPECT_EQ(cp1252_to_utf8(out), c.utf8);
    }
}

TEST(Cp1252, RefusesWhatHasNoCodePageFormAndInvalidUtf8) {
    const char* bad[] = {
        "\xE6\x97\xA5",      // a CJK character
        "\xF0\x9F\x98\x80",  // beyond the basic plane
        "\xC5\x81",          // Ł: Latin, but not in 1252
        "\xC3",              // cut short
        "\xE2\x82",          // cut short
        "\x80",              // lone continuation byte
        "\xC0\xAF",          // overlong '/'
        "\xFF",
    };
    for (const char* b : bad) {
        std::string out;
        // The input is printed through PrintToString because it is not valid text and would garble
        // the failure message.
        EXPECT_FALSE(utf8_to_cp1252(b, out)) << testing::PrintToString(std::string(b));
    }
    std::string out;
    // The UTF-16 entry point refuses a character outside the page just as the UTF-8 one does.
    EXPECT_FALSE(utf16_to_cp1252(u"\u4E00", out));
}

TEST(Cp1252, EveryByteRoundTripsThroughUtf16AndUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::u16string wide = cp1252_to_utf16(all);
    // One UTF-16 unit per byte: no position, not even an undefined one, is dropped or turned into
    // more than one unit.
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(wide[0x80], u'\u20AC');
    EXPECT_EQ(wide[0xC4], u'\u00C4');
    EXPECT_EQ(wide[0x81], u'\u0081');  // an undefined position keeps its control character
    std::string back;
    ASSERT_TRUE(utf16_to_cp1252(wide, back));
    EXPECT_EQ(back, all);
    // The same 256 bytes must also come back through UTF-8, including the undefined positions kept
    // as control characters.
    ASSERT_TRUE(utf8_to_cp1252(cp1252_to_utf8(all), back));
    EXPECT_EQ(back, all);
}

TEST(Cp1252, UpperCaseAsWindowsFileNamesCompare) {
    struct Case {
        unsigned char in, out;
    };
    const Case cases[] = {
        {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'5', '5'},   {0xE4, 0xC4},  // ä
        {0xFC, 0xDC},  // ü
        {0xDF, 0xDF},  // ß stays
        {0xF7, 0xF7},  // ÷ is no letter
        {0xFF, 0x9F},  // ÿ
        {0x9A, 0x8A},  // š
        {0xC4, 0xC4},
    };
    // The byte is printed as a number so that a failing case is named without depending on how the
    // console shows 1252.
    for (const auto& c : cases) EXPECT_EQ(cp1252_upper(c.in), c.out) << int(c.in);
    EXPECT_EQ(cp1252_upper(std::string_view("stamm.dat")), "STAMM.DAT");
}

TEST(Cp1252, LiteralOutsideTheCodePageIsAProgrammingError) {
    // EXPECT_DEATH runs the call in a child process and matches its error output against this
    // text.
    EXPECT_DEATH(utf8_literal("\xE6\x97\xA5"), "outside code page 1252");
}

}  // namespace
}  // namespace base
