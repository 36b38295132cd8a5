// The catalogue fuzz target's core over a few inputs, so every native test
// run covers it: sound files load and every text is found as the records
// say, damaged ones are refused, and sources compile and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/catalogue_source.h"
#include "fuzz/catalogue_core.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const char* const source =
    "E 7 Wort $$$:\n"
    "E 9603 Dateifehler\n"
    "F 9910 Anderes Laufwerk $$$\n"
    "H 9420 Zeile 0\n"
    "I 32 Fertig\n"
    "K 1 k\n"
    "T 9603 Abbrechen\n"
    "T 9603 doppelt\n"
    "U 2300 Einlesen\n";

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The compiled file of `src` (which must be sound apart from duplicates, kept here on purpose).
Bytes compiled(std::string src) {
    std::vector<base::TTextRecord> records;
    for (std::size_t at = 0; at < src.size();) {
        const std::size_t end = src.find('\n', at);
        const std::string line = src.substr(at, end - at);
        at = end + 1;
        base::TTextRecord r;
        r.group = line[0];
        const std::size_t sp = line.find(' ', 2);
        r.number = static_cast<std::uint16_t>(std::stoi(line.substr(2, sp - 2)));
        r.text.assign(line.substr(sp + 1));
        records.push_back(r);
    }
    return bytes(common::catalogue_image(records));
}

TEST(CatalogueFuzzCore, InputsAreReadAsTheRecordsSay) {
    std::string no_duplicate = source;
    no_duplicate.erase(no_duplicate.find("T 9603 doppelt\n"), 15);
    std::string without_k = source;
    without_k.erase(without_k.find("K 1 k\n"), 6);

    Bytes partial_tail = compiled(source);
    partial_tail.resize(partial_tail.size() + 47, 'E');
    Bytes damaged_lengths = compiled(source);
    for (std::size_t i = 3; i < damaged_lengths.size(); i += base::TTextRecord::size) damaged_lengths[i] = 0xFF;
    Bytes too_many = compiled(source);
    while (too_many.size() / base::TTextRecord::size <= common::catalogue_capacity) {
        too_many.insert(too_many.end(), too_many.end() - base::TTextRecord::size, too_many.end());
    }

    struct Case {
        const char* what;
        Bytes input;
        bool loaded;
        bool compiled;
    };
    const std::vector<Case> cases = {
        {"empty", {}, false, false},
        {"sound file, a duplicate number", compiled(source), true, false},
        {"partial record at the end", partial_tail, true, false},
        {"length bytes above 90", damaged_lengths, true, false},
        {"six groups", compiled(without_k), false, false},
        {"more records than the index holds", too_many, false, false},
        {"sound source", bytes(no_duplicate), false, true},
        {"source with a duplicate", bytes(source), false, false},
        {"all 0xFF", Bytes(94 * 9, 0xFF), false, false},
    };
    catalogue_fuzz::CatalogueHarness harness;
    for (const auto& c : cases) {
        const auto o = harness.run(c.input.data(), c.input.size());
        EXPECT_EQ(o.violation, "") << c.what;
        EXPECT_EQ(o.loaded, c.loaded) << c.what;
        EXPECT_EQ(o.compiled, c.compiled) << c.what;
        if (c.loaded) {
            EXPECT_GT(o.found, 0u) << c.what;
        }
    }
}

}  // namespace
