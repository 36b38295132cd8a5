#include "platform/win_path.h"

#include <gtest/gtest.h>

namespace platform::winpath {
namespace {

TEST(WinPath, AbsoluteFormAgainstTheCurrentDirectory) {
    struct Case {
        const char* path;
        const char* cwd;
        const char* expected;  // "" when refused
    };
    const Case cases[] = {
        {"\\WKORVELTD\\SEM\\stamm.dat", "D:\\", "D:\\WKORVELTD\\SEM\\stamm.dat"},
        {"\\WKORVELTD\\SEM\\stamm.dat", "E:\\X\\Y", "E:\\WKORVELTD\\SEM\\stamm.dat"},
        {"c:\\\\WSICH-KORVELTD\\SEM00000.W01", "D:\\", "C:\\WSICH-KORVELTD\\SEM00000.W01"},
        {"a\\b", "D:\\X", "D:\\X\\a\\b"},
        {"..\\..\\..\\up", "D:\\X\\Y", "D:\\up"},
        {".\\a\\.\\b\\..\\c", "D:\\", "D:\\a\\c"},
        {"D:rel", "D:\\X", "D:\\X\\rel"},
        {"C:rel", "D:\\X", "C:\\rel"},
        {"C:", "D:\\X", "C:\\"},
        {"/A/B/", "D:\\", "D:\\A\\B"},
        {"D:\\", "C:\\", "D:\\"},
        {"", "C:\\", ""},
        {"1:\\x", "C:\\", ""},
        {"C:\\a:b", "C:\\", ""},
    };
    for (const auto& c : cases) {
        Absolute a;
        bool ok = absolute(c.path, c.cwd, a);
        EXPECT_EQ(ok ? join(a) : std::string(), c.expected) << c.path << " in " << c.cwd;
    }
}

TEST(WinPath, CanonicalIsOneSpellingPerFile) {
    EXPECT_EQ(canonical("\\wkorveltd\\sem\\Stamm.Dat", "d:\\"), "D:\\WKORVELTD\\SEM\\STAMM.DAT");
    EXPECT_EQ(canonical("SEM\\..\\SEM\\stamm.dat", "D:\\WKORVELTD"), "D:\\WKORVELTD\\SEM\\STAMM.DAT");
    EXPECT_EQ(canonical("\xFC.pdf", "C:\\"), "C:\\\xDC.PDF");  // ü -> Ü
    EXPECT_EQ(canonical("", "C:\\"), "");
}

TEST(WinPath, WildcardsMatchWithoutRegardToCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"SEM*.W01", "SEM00000.W01", true},  {"SEM*.W01", "sem12345.w01", true},
        {"SEM*.W01", "SEM00000.001", false}, {"SEM*.W01", "XSEM0.W01", false},
        {"SEM?????.W01", "SEM0000.W01", false}, {"SEM?????.W01", "SEM00000.W01", true},
        {"*", "anything", true},             {"*.*", "no_dot", true},
        {"*.dat", "stamm.dat", true},        {"*.dat", "stamm.dat.bak", false},
        {"WKORVELTD", "wkorveltd", true},    {"WKORVELTD", "WKORVELTD2", false},
        {"*a*b*", "xxaYYbzz", true},         {"*a*b", "ab_ba", false},
        {"\xFC*", "\xDC" "ber", true},  // ü matches Ü
    };
    for (const auto& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

}  // namespace
}  // namespace platform::winpath
