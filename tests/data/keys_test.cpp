// Construction of index keys 3 and 4 and the umlaut folding behind key 3.
#include "data/keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

namespace {

using base::TParticipantRecord;

std::string blanks(std::size_t n) { return std::string(n, ' '); }
std::string cp(const char* utf8) { return base::utf8_literal(utf8); }
std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

TEST(FoldUmlauts, SpellsCapitalsOut) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {cp("MÜLLER"), "MUELLER"},
        {cp("Straße"), "StraSZe"},  // ß becomes capitals even in a lower-case word
        {cp("äöü"), cp("äöü")},     // small umlauts stay
        {cp("ÄßÖÜ"), "AESZOEUE"},
        {cp("ÜÜ"), "UEUE"},
        {"", ""},
        // Growth past 40 characters is cut at 40.
        {std::string(39, 'x') + cp("ß"), std::string(39, 'x') + "S"},
        {std::string(21, '\xC4'), repeat("AE", 20)},
    };
    for (const Case& c : cases) {
        data::FoldText t(c.in);
        data::fold_umlauts(t);
        EXPECT_EQ(t.str(), c.out) << base::cp1252_to_utf8(c.in);
    }
}

// The folding as the rule states it: each character in turn, first
// occurrence first, the text cut at 40 after every replacement.
std::string fold_step_by_step(std::string s) {
    const std::pair<char, const char*> rules[] = {{'\xDF', "SZ"}, {'\xC4', "AE"}, {'\xD6', "OE"}, {'\xDC', "UE"}};
    for (const auto& [from, to] : rules) {
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from)) {
            s.replace(at, 1, to);
            if (s.size() > 40) s.resize(40);
        }
    }
    return s;
}

TEST(FoldUmlauts, AgreesWithTheStepByStepRuleNearTheCut) {
    // Texts of every length up to 40 where the spelt-out characters crowd
    // the cut: a replacement may push another, or half of itself, past it.
    const char alphabet[] = {'\xDF', '\xC4', '\xD6', '\xDC', 'a', '\xE4', 'Z'};
    std::uint64_t state = 12345;
    for (int i = 0; i < 4000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const std::size_t len = (state >> 33) % 41;
        std::string in;
        for (std::size_t k = 0; k < len; ++k) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            in += alphabet[(state >> 33) % std::size(alphabet)];
        }
        data::FoldText t(in);
        data::fold_umlauts(t);
        ASSERT_EQ(t.str(), fold_step_by_step(in)) << base::cp1252_to_utf8(in);
    }
}

TEST(BuildKeys, Key3AndKey4) {
    struct Case {
        const char* ix1;
        const char* ix3;
        const char* prefix;
        const char* suffix;
        std::string key3;
        std::string key4;
    };
    const Case cases[] = {
        // Six letters with Ü, four with Ö: 7 + 18 blanks, then 5.
        {"MÜLLER", "KÖHL", "M", "123", "MUELLER" + blanks(18) + "KOEHL", "M    123"},
        // 25 characters with umlauts: only the first 25 folded ones count.
        {"ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ", "", "", "", std::string("AEAEAEAEAEAEAEAEAEAEAEAEA"), blanks(8)},
        // Empty second field: exactly 25 characters.
        {"Weber", "", "KÖL", "12345", "Weber" + blanks(20), cp("KÖL12345")},
        // A second field longer than 8 after folding gives its first 8.
        {"A", "ÜBERMÜTIG", "HH", "7", "A" + blanks(24) + "UEBERMUE", "HH     7"},
        {"Groß", "straße", "", "1", "GroSZ" + blanks(20) + "straSZe", "       1"},
        // Umlauts in prefix and suffix are not folded.
        {"", "", "Ö", "Ü", blanks(25), cp("Ö") + blanks(6) + cp("Ü")},
    };
    for (const Case& c : cases) {
        TParticipantRecord r;
        r.set_ix1_field(base::ShortString<25>::from_utf8(c.ix1));
        r.set_ix3_field(base::ShortString<20>::from_utf8(c.ix3));
        r.set_ix4_prefix(base::ShortString<3>::from_utf8(c.prefix));
        r.set_ix4_suffix(base::ShortString<5>::from_utf8(c.suffix));
        EXPECT_EQ(data::build_key3(r).str(), c.key3) << c.ix1 << " / " << c.ix3;
        EXPECT_EQ(data::build_key4(r).str(), c.key4) << c.prefix << " / " << c.suffix;
        EXPECT_EQ(data::build_key4(r).size(), 8u);
    }
}

}  // namespace
