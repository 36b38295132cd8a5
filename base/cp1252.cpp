#include "base/cp1252.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace base {
namespace {

// 0x80..0x9F of code page 1252; 0 marks the five undefined positions.
constexpr std::array<char16_t, 32> k_high = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t to_unicode(unsigned char c) {
    if (c >= 0x80 && c <= 0x9F) {
        char16_t u = k_high[c - 0x80];
        return u ? u : c;  // undefined positions map to the C1 control, as Windows does
    }
    return c;
}

bool from_unicode(char32_t u, unsigned char& out) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
        out = static_cast<unsigned char>(u);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (k_high[i] == u) {
            out = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    if (u >= 0x80 && u <= 0x9F && k_high[u - 0x80] == 0) {  // the five C1 round-trip positions
        out = static_cast<unsigned char>(u);
        return true;
    }
    return false;
}

void append_utf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

}  // namespace

std::strong_ordering compare_bytes(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a.size() <=> b.size();
}

bool utf8_to_cp1252(std::string_view s, std::string& out) {
    out.clear();
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        char32_t u;
        std::size_t n;
        if (c < 0x80) {
            u = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            u = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            u = c & 0x0F;
            n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            u = c & 0x07;
            n = 4;
        } else {
            return false;
        }
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            u = (u << 6) | (cc & 0x3F);
        }
        // Reject overlong forms so that one text has one spelling.
        if ((n == 2 && u < 0x80) || (n == 3 && u < 0x800) || (n == 4 && u < 0x10000)) return false;
        unsigned char b;
        if (!from_unicode(u, b)) return false;
        out += static_cast<char>(b);
        i += n;
    }
    return true;
}

std::string utf8_literal(std::string_view utf8) {
    std::string out;
    if (!utf8_to_cp1252(utf8, out)) {
        std::fprintf(stderr, "internal error: text outside code page 1252: %.*s\n",
                     static_cast<int>(utf8.size()), utf8.data());
        std::abort();
    }
    return out;
}

std::string cp1252_to_utf8(std::string_view cp) {
    std::string out;
    out.reserve(cp.size() + 8);
    for (char ch : cp) append_utf8(out, to_unicode(static_cast<unsigned char>(ch)));
    return out;
}

std::u16string cp1252_to_utf16(std::string_view cp) {
    std::u16string out;
    out.reserve(cp.size());
    for (char ch : cp) out += to_unicode(static_cast<unsigned char>(ch));
    return out;
}

bool utf16_to_cp1252(std::u16string_view u16, std::string& out) {
    out.clear();
    for (char16_t u : u16) {
        unsigned char b;
        if (!from_unicode(u, b)) return false;
        out += static_cast<char>(b);
    }
    return true;
}

unsigned char cp1252_upper(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    if (c == 0x9A) return 0x8A;  // š
    if (c == 0x9C) return 0x8C;  // œ
    if (c == 0x9E) return 0x8E;  // ž
    if (c == 0xFF) return 0x9F;  // ÿ
    return c;
}

std::string cp1252_upper(std::string_view s) {
    std::string out(s);
    for (auto& ch : out) ch = static_cast<char>(cp1252_upper(static_cast<unsigned char>(ch)));
    return out;
}

}  // namespace base
