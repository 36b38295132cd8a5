// Short strings: a length byte and up to N single-byte characters of code
// page 1252. Every text of the program is one; assignment and concatenation
// cut at N, exactly as the stored records expect.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/cp1252.h"

namespace base {

template <std::size_t N>
class ShortString {
    static_assert(N >= 1 && N <= 255, "a short string holds at most 255 characters");

public:
    static constexpr std::size_t max_length = N;
    // Bytes a field of this type occupies in a record (length byte + N).
    static constexpr std::size_t field_size = N + 1;

    constexpr ShortString() = default;

    // From raw code page 1252 bytes, cut at N.
    ShortString(std::string_view raw) { assign(raw); }  // NOLINT: implicit by design
    ShortString(const char* raw) { assign(std::string_view(raw)); }  // NOLINT

    template <std::size_t M>
    ShortString(const ShortString<M>& other) {  // NOLINT: cutting copy, as the language does
        assign(other.view());
    }

    void assign(std::string_view raw) {
        len_ = static_cast<std::uint8_t>(std::min(raw.size(), N));
        std::memcpy(data_, source(raw), len_);
    }

    // From UTF-8 text written by a person (source literals, tool input).
    // Returns false and leaves the string empty when a character has no
    // code page 1252 form; never substitutes silently.
    bool assign_utf8(std::string_view utf8) {
        std::string raw;
        if (!utf8_to_cp1252(utf8, raw)) {
            len_ = 0;
            return false;
        }
        assign(raw);
        return true;
    }

    // Literal written in UTF-8 in our own source; a character outside
    // code page 1252 is a programming error.
    static ShortString from_utf8(std::string_view utf8) {
        ShortString s;
        s.assign(utf8_literal(utf8));
        return s;
    }

    std::string utf8() const { return cp1252_to_utf8(view()); }
    std::u16string utf16() const { return cp1252_to_utf16(view()); }

    std::size_t size() const { return len_; }
    std::size_t length() const { return len_; }
    bool empty() const { return len_ == 0; }
    std::string_view view() const { return {reinterpret_cast<const char*>(data_), len_}; }
    std::string str() const { return std::string(view()); }
    const std::uint8_t* bytes() const { return data_; }

    // 1-based character access, as the stored texts count.
    std::uint8_t at1(std::size_t pos) const { return (pos >= 1 && pos <= len_) ? data_[pos - 1] : 0; }
    char operator[](std::size_t i) const { return static_cast<char>(data_[i]); }

    void set_length(std::size_t n) { len_ = static_cast<std::uint8_t>(std::min({n, N, std::size_t{255}})); }

    ShortString& operator+=(std::string_view tail) {
        std::size_t room = N - len_;
        std::size_t take = std::min(room, tail.size());
        std::memcpy(data_ + len_, source(tail), take);
        len_ = static_cast<std::uint8_t>(len_ + take);
        return *this;
    }
    template <std::size_t M>
    ShortString& operator+=(const ShortString<M>& tail) { return *this += tail.view(); }
    ShortString& operator+=(char c) { return *this += std::string_view(&c, 1); }

    // First occurrence of `needle`, 1-based; 0 when absent.
    std::size_t pos(std::string_view needle) const {
        if (needle.empty()) return 0;
        auto p = view().find(needle);
        return p == std::string_view::npos ? 0 : p + 1;
    }

    // Field image: length byte + N bytes. Bytes after the text are zero.
    void encode(std::uint8_t* field) const {
        field[0] = len_;
        std::memcpy(field + 1, data_, len_);
        std::memset(field + 1 + len_, 0, N - len_);
    }
    // Reads a field image; a length byte above N is cut to N, so a damaged
    // record never reads outside its field.
    static ShortString decode(const std::uint8_t* field) {
        ShortString s;
        s.len_ = static_cast<std::uint8_t>(std::min<std::size_t>(field[0], N));
        std::memcpy(s.data_, field + 1, s.len_);
        return s;
    }

    template <std::size_t M>
    bool operator==(const ShortString<M>& o) const { return view() == o.view(); }
    bool operator==(std::string_view o) const { return view() == o; }
    bool operator==(const char* o) const { return view() == std::string_view(o); }

    // Unsigned byte order, a prefix being the smaller.
    template <std::size_t M>
    std::strong_ordering operator<=>(const ShortString<M>& o) const { return compare_bytes(view(), o.view()); }
    std::strong_ordering operator<=>(std::string_view o) const { return compare_bytes(view(), o); }

private:
    // An empty view may carry no pointer at all; memcpy must not be handed
    // one even for zero bytes.
    const void* source(std::string_view v) const { return v.data() ? static_cast<const void*>(v.data()) : data_; }

    std::uint8_t len_ = 0;
    std::uint8_t data_[N] = {};
};

using String255 = ShortString<255>;

// Concatenation yields up to 255 characters; the assignment to a shorter
// variable cuts, as with every short string.
template <std::size_t N, std::size_t M>
String255 operator+(const ShortString<N>& a, const ShortString<M>& b) {
    String255 r(a.view());
    return r += b.view();
}
template <std::size_t N>
String255 operator+(const ShortString<N>& a, std::string_view b) {
    String255 r(a.view());
    return r += b;
}
template <std::size_t N>
String255 operator+(std::string_view a, const ShortString<N>& b) {
    String255 r(a);
    return r += b.view();
}

}  // namespace base
