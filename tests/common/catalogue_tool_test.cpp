// korvelt-tool catalogue build / dump as the maker runs them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/run_process.h"

namespace {

using ::testing::HasSubstr;

class CatalogueTool : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/korvelt-h4tool-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    struct Run {
        int code = -1;
        std::string out, err;
    };
    Run tool(const std::string& args) {
        const auto p = test_support::run_process(std::string(KORVELT_TOOL) + " " + args + " 2>" + dir_ + "/err");
        return {p.code, p.out, read(dir_ + "/err")};
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name) << text; }
    std::string dir_;
};

TEST_F(CatalogueTool, BuildsTheShippedSourceAndDumpsItBack) {
    const Run b = tool("catalogue build " KORVELT_CATALOGUE_SOURCE " " + dir_ + "/text.txt");
    ASSERT_EQ(b.code, 0) << b.err;
    const std::string image = read(dir_ + "/text.txt");
    EXPECT_EQ(image.size() % 94, 0u);
    EXPECT_EQ(image[0], 'E');
    EXPECT_EQ(image[image.size() - 94], 'U');
    const Run d = tool("catalogue dump " + dir_ + "/text.txt");
    EXPECT_EQ(d.code, 0) << d.err;
    EXPECT_THAT(d.out, HasSubstr("T 9604 Schließen\n"));
    EXPECT_THAT(d.out, HasSubstr("I 32 Die Installation von KORVELT"));
}

TEST_F(CatalogueTool, FaultySourceKeepsTheOldOutputAndNamesTheLine) {
    write("old.txt", "unchanged");
    write("bad.src", "E 1 e\nF 1 f\nH 10 h\nI 1 i\nK 1 k\nT 1 t\nU 1 u\nT 1 doppelt\n");
    const Run r = tool("catalogue build " + dir_ + "/bad.src " + dir_ + "/old.txt");
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr("Zeile 8: T 1 ist doppelt (schon in Zeile 6)"));
    EXPECT_EQ(read(dir_ + "/old.txt"), "unchanged");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/old.txt.tmp"));
}

TEST_F(CatalogueTool, WrongUseAndUnreadableFiles) {
    struct Case {
        std::string args;
        int code;
        std::string err;
    };
    const Case cases[] = {
        {"catalogue", 2, "Aufruf"},
        {"catalogue build nur-eins", 2, "Aufruf"},
        {"catalogue dump /nonexistent/text.txt", 1, "lässt sich nicht lesen"},
        {"catalogue build /nonexistent/x.src " + dir_ + "/o.txt", 1, "lässt sich nicht lesen"},
    };
    for (const auto& c : cases) {
        const Run r = tool(c.args);
        EXPECT_EQ(r.code, c.code) << c.args;
        EXPECT_THAT(r.err, HasSubstr(c.err)) << c.args;
    }
    write("short.txt", std::string(100, 'E'));  // one record and six bytes
    const Run r = tool("catalogue dump " + dir_ + "/short.txt");
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr("endet mit 6 Bytes"));
}

}  // namespace
