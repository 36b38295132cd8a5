// The package fuzz target's core over its seeds and a few damaged inputs,
// so every native test run covers it: sound packages write their files,
// damaged and hostile ones stop, and nothing lands outside the target.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/package_reader_core.h"
#include "setup/package/package_reader.h"
#include "tests/setup/package_fixture.h"

namespace setup::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const PackageImage& p) {
    const std::string s = p.catalogue_bytes() + p.data;
    return Bytes(s.begin(), s.end());
}

TEST(PackageFuzzCore, SeedsAndDamagedInputsKeepTheReaderInsideItsBounds) {
    PackageImage sound;
    sound.add("\\WKORVELTD\\TDB\\text.txt", pattern(500, 1)).add("", "", 16384, 7).add("WKORVELTD\\a.dat", pattern(40000, 2));
    Bytes too_long = bytes_of(sound);
    base::put_u16le(too_long.data() + base::TPackageCatalogue::size, 16385);
    Bytes cut = bytes_of(sound);
    cut.resize(cut.size() - 1);
    PackageImage hostile = sound;
    hostile.cat.entries[2].set_name("\\\\server\\share\\a.dat");
    PackageImage long_name = sound;
    long_name.cat.entries[2].name_length = 200;
    struct Case {
        const char* what;
        Bytes input;
        bool catalogue_ok;
        std::uint16_t stop_step;
        std::size_t files;
    };
    const std::vector<Case> cases = {
        {"empty input", {}, false, package::step::read_catalogue, 0},
        {"catalogue only, zeros", Bytes(base::TPackageCatalogue::size, 0), true, 0, 0},
        {"sound package", bytes_of(sound), true, 0, 2},
        {"chunk length above 16384", too_long, true, package::step::chunk_too_long, 0},
        {"data cut short", cut, true, package::step::read_chunk, 1},
        {"hostile name", bytes_of(hostile), false, package::step::unsafe_name, 0},
        {"name length 200", bytes_of(long_name), false, package::step::damaged_catalogue, 0},
        {"all 0xFF", Bytes(base::TPackageCatalogue::size + 100, 0xFF), false, package::step::damaged_catalogue, 0},
    };
    package_fuzz::ReaderHarness harness;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto o = harness.run(c.input.data(), c.input.size());
        EXPECT_EQ(o.violation, "");
        EXPECT_EQ(o.catalogue_ok, c.catalogue_ok);
        EXPECT_EQ(o.stop_step, c.stop_step);
        EXPECT_EQ(o.files_written, c.files);
    }
    for (const auto& e : std::filesystem::directory_iterator(KORVELT_PACKAGE_SEEDS)) {
        SCOPED_TRACE(e.path().string());
        std::ifstream in(e.path(), std::ios::binary);
        const Bytes seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(harness.run(seed.data(), seed.size()).violation, "");
    }
}

}  // namespace
}  // namespace setup::testing
