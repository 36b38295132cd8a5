#include "data/keys.h"

#include <array>
#include <cstring>

namespace data {

namespace {

// The two letters that spell out a character, or nullptr.
const char* spelt(char c) {
    switch (c) {
        case '\xDF': return "SZ";
        case '\xC4': return "AE";
        case '\xD6': return "OE";
        case '\xDC': return "UE";
        default: return nullptr;
    }
}

// Writes `in` with ß, Ä, Ö and Ü spelt out into `out`, cut at `limit`
// characters, and returns the length. One pass gives what replacing each
// character in turn and cutting after every step gives: a replacement moves
// only what stands behind it, so each cut keeps a beginning of the text
// spelt out in full, and the last cut keeps the beginning of that.
std::size_t fold_into(std::string_view in, char* out, std::size_t limit) {
    std::size_t n = 0;
    for (const char c : in) {
        if (n == limit) break;
        if (const char* two = spelt(c)) {
            out[n++] = two[0];
            if (n < limit) out[n++] = two[1];
        } else {
            out[n++] = c;
        }
    }
    return n;
}

}  // namespace

void fold_umlauts(FoldText& text) {
    std::array<char, FoldText::max_length> buf;
    const std::size_t n = fold_into(text.view(), buf.data(), FoldText::max_length);
    text.assign(std::string_view(buf.data(), n));
}

// The first field spelt out, cut or filled with blanks to 25 characters, then
// the first 8 characters of the second field spelt out.
Key3 build_key3(const base::TParticipantRecord& record) {
    std::array<char, 25 + 8> buf;
    const base::ShortString<25> ix1 = record.ix1_field();
    const base::ShortString<20> ix3 = record.ix3_field();
    const std::size_t first = fold_into(ix1.view(), buf.data(), 25);
    std::memset(buf.data() + first, ' ', 25 - first);
    const std::size_t second = fold_into(ix3.view(), buf.data() + 25, 8);
    return Key3(std::string_view(buf.data(), 25 + second));
}

// The prefix filled with blanks to 3 characters, then the suffix
// right-aligned in 5: always 8 characters.
Key4 build_key4(const base::TParticipantRecord& record) {
    std::array<char, 8> buf;
    buf.fill(' ');
    const base::ShortString<3> prefix = record.ix4_prefix();
    std::memcpy(buf.data(), prefix.bytes(), prefix.size());
    const base::ShortString<5> suffix = record.ix4_suffix();
    std::memcpy(buf.data() + 8 - suffix.size(), suffix.bytes(), suffix.size());
    return Key4(std::string_view(buf.data(), 8));
}

}  // namespace data
