#include "base/short_string.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace base {
namespace {

TEST(ShortString, AssignmentCutsAtTheMaximum) {
    ShortString<5> s("abcdefgh");
    EXPECT_EQ(s.view(), "abcde");
    EXPECT_EQ(s.size(), 5u);

    ShortString<10> longer("0123456789");
    ShortString<3> cut(longer);
    EXPECT_EQ(cut.view(), "012");

    ShortString<5> u;
    ASSERT_TRUE(u.assign_utf8("Größenangabe"));  // counted in code page bytes, not UTF-8 bytes
    EXPECT_EQ(u.view(), "Gr\xF6\xDF" "e");

    s.set_length(200);
    EXPECT_EQ(s.size(), 5u);
}

TEST(ShortString, ConcatenationCuts) {
    ShortString<6> s("abcd");
    s += "efgh";
    EXPECT_EQ(s.view(), "abcdef");
    s += 'x';
    EXPECT_EQ(s.view(), "abcdef");

    ShortString<200> a(std::string(200, 'a'));
    ShortString<100> b(std::string(100, 'b'));
    String255 joined = a + b;  // the language's 255-character limit
    EXPECT_EQ(joined.size(), 255u);
    EXPECT_EQ(joined.view().substr(195), std::string(5, 'a') + std::string(55, 'b'));

    ShortString<5> into = ShortString<3>("abc") + "defg";
    EXPECT_EQ(into.view(), "abcde");
    EXPECT_EQ((ShortString<2>("D:") + ShortString<10>("\\WKORVELTD")).view(), "D:\\WKORVELTD");
}

TEST(ShortString, OrderIsUnsignedBytesWithThePrefixSmaller) {
    struct Case {
        const char* a;
        const char* b;
        int order;  // sign of a <=> b
    };
    const Case cases[] = {
        {"", "a", -1},          {"", "", 0},          {"abc", "abd", -1},   {"ab", "abc", -1},
        {"abc", "ab", 1},       {"\x80", "z", 1},     {"\xC4", "Z", 1},     {"a\xFF", "a\x01", 1},
        {"3.52", "3.52", 0},    {"B", "C", -1},       {"Z", "C", 1},        {"1", "C", -1},
    };
    for (const auto& c : cases) {
        ShortString<10> a(c.a);
        ShortString<20> b(c.b);
        auto r = a <=> b;
        int got = r < 0 ? -1 : (r > 0 ? 1 : 0);
        EXPECT_EQ(got, c.order) << "'" << c.a << "' vs '" << c.b << "'";
        EXPECT_EQ(a == b, c.order == 0);
    }
}

TEST(ShortString, FieldImageRoundTripAndDamagedLength) {
    std::array<std::uint8_t, 6> field;
    field.fill(0xEE);
    ShortString<5>("abc").encode(field.data());
    EXPECT_EQ(field, (std::array<std::uint8_t, 6>{3, 'a', 'b', 'c', 0, 0}));
    EXPECT_EQ(ShortString<5>::decode(field.data()).view(), "abc");

    // A length byte beyond the field is cut to the field, never read past it.
    std::array<std::uint8_t, 6> damaged{200, 'v', 'w', 'x', 'y', 'z'};
    auto d = ShortString<5>::decode(damaged.data());
    EXPECT_EQ(d.size(), 5u);
    EXPECT_EQ(d.view(), "vwxyz");

    std::array<std::uint8_t, 6> empty{0, 'q', 'q', 'q', 'q', 'q'};
    EXPECT_TRUE(ShortString<5>::decode(empty.data()).empty());
}

TEST(ShortString, PositionsCountFromOne) {
    ShortString<20> s("hello world");
    EXPECT_EQ(s.pos("lo"), 4u);
    EXPECT_EQ(s.pos("h"), 1u);
    EXPECT_EQ(s.pos("xyz"), 0u);
    EXPECT_EQ(s.pos(""), 0u);
    EXPECT_EQ(s.at1(1), 'h');
    EXPECT_EQ(s.at1(11), 'd');
    EXPECT_EQ(s.at1(0), 0);
    EXPECT_EQ(s.at1(12), 0);
}

TEST(ShortString, OutsideTextIsRefusedWholeNotSubstituted) {
    ShortString<20> s("previous");
    EXPECT_FALSE(s.assign_utf8("Preis 5 € \xE6\x97\xA5"));  // a CJK character
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(s.assign_utf8("Preis 5 €"));
    EXPECT_EQ(s.view(), "Preis 5 \x80");
    EXPECT_EQ(s.utf8(), "Preis 5 €");
    EXPECT_EQ(s.utf16(), u"Preis 5 €");
    EXPECT_EQ(ShortString<30>::from_utf8("Ratgeber für").view(), "Ratgeber f\xFCr");
}

}  // namespace
}  // namespace base
