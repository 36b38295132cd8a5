// The files `data convert` writes, pinned byte for byte: a digest of each
// file, taken from the conversion as it first shipped, for a few fixed
// samples. Any change of the conversion's inner workings (caching, buffering)
// must leave every byte where it was.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/tool_fixture.h"
#include "tools/commands.h"

namespace {

namespace fs = std::filesystem;

// 64-bit FNV-1a: fixed, and enough to tell two files apart.
std::uint64_t fnv1a(const std::vector<char>& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : bytes) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::string digest_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return "fehlt";
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char buf[48];
    std::snprintf(buf, sizeof buf, "%zu:%016llx", bytes.size(), static_cast<unsigned long long>(fnv1a(bytes)));
    return buf;
}

struct Sample {
    const char* name;
    const char* participants;
    const char* seed;
    // A 3.51 record claiming more codes than its layout holds (cut to 70).
    bool overlong_codes;
    // What the conversion must have met, so that the sample shows it.
    const char* summary;
    // stamm.dat, tlndat.dat, tlndat.ix1 .. tlndat.ix4
    std::array<const char*, 6> digests;
};

class ConvertDigest : public test_support::ToolFolderTest {
protected:
    ConvertDigest() : ToolFolderTest("korvelt-digest") {}
};

constexpr std::array<const char*, 6> written = {"stamm.dat",  "tlndat.dat", "tlndat.ix1",
                                                "tlndat.ix2", "tlndat.ix3", "tlndat.ix4"};

TEST_F(ConvertDigest, FilesStayByteForByte) {
    // Seeds with deleted records and repeated participant numbers; code
    // counts reach 70 in each, and one record claims 255. The two largest
    // samples are beyond the engine's own ten pages, the largest beyond all
    // the conversion keeps in memory, so pages go out and come back many times.
    const Sample samples[] = {
        {"klein", "300", "5", false, "316 Sätze gelesen, 300 übernommen, 16 gelöschte übergangen, 3 ohne Eintrag",
         {"5439:d968ac4535cf96e7", "460229:b401b192c579c969", "16354:830de8666cfc184d",
          "5829:c6051aab4c002a07", "20162:c3575da39c34bee7", "7533:f27a7b2eaaea6b82"}},
        {"mittel", "5000", "77", true, "5251 Sätze gelesen, 5000 übernommen, 251 gelöschte übergangen",
         {"5439:d968ac4535cf96e7", "7646529:1067fcc8938fa0c8", "310726:0acc06a46b819401",
          "100299:1af98fff7cbea7b0", "307767:5b1cd2cd3d660716", "128790:90b3b219ef73bb3f"}},
        {"gross", "20000", "2026", false, "21001 Sätze gelesen, 20000 übernommen, 1001 gelöschte übergangen",
         {"5439:d968ac4535cf96e7", "30581529:7f00b86a43c9ffdd", "1297738:2476ebdafb1c50f5",
          "477576:c3782a98cb09389a", "1328320:d6070c3b42a514ec", "526338:d2d3680e54276802"}},
        // The conversion bench's larger folder: more pages than the
        // conversion keeps in memory, so pages go to their files and back.
        {"bench", "100000", "2026", false, "105001 Sätze gelesen, 100000 übernommen, 5001 gelöschte übergangen",
         {"5439:d968ac4535cf96e7", "152901529:7d9b6c252b835674", "6576713:91f8e6004151c6a2",
          "2234517:6deb50daf2352e77", "7559564:319ae58f27904100", "2706291:4bf8b3e6dcd7f63a"}},
    };
    for (const Sample& s : samples) {
        const std::string d = root_ + "/" + s.name;
        ASSERT_EQ(run(tools::cmd_sample, {d, "--participants", s.participants, "--seed", s.seed}), 0) << s.name;
        if (s.overlong_codes) {
            std::fstream f(d + "/tlndat.dat", std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(3 * 1283 + 614);  // code_count of record 3
            f.put(static_cast<char>(255));
        }
        ASSERT_EQ(run(tools::cmd_data, {"convert", d}), 0) << s.name << "\n" << out;
        EXPECT_NE(out.find(s.summary), std::string::npos) << s.name << "\n" << out;
        EXPECT_EQ(out.find(" 0 ohne Eintrag"), std::string::npos) << s.name << "\n" << out;
        if (s.overlong_codes) {
            EXPECT_NE(out.find("1 Codelisten auf 70 gekürzt"), std::string::npos) << out;
        }
        EXPECT_FALSE(fs::exists(d + "/htlndat.dat"));
        for (std::size_t i = 0; i < written.size(); ++i) {
            EXPECT_EQ(digest_of(d + "/" + written[i]), s.digests[i]) << s.name << " " << written[i];
        }
    }
}

}  // namespace
