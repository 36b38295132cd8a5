// Small text helpers shared by the set reader and writer: German literals
// are written in UTF-8 here and kept in code page 1252 at run time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/cp1252.h"

namespace backup::detail {

inline std::string text(std::string_view utf8) { return base::utf8_literal(utf8); }
inline std::string num(std::uint64_t v) { return std::to_string(v); }

inline std::string without_trailing_backslash(std::string_view s) {
    std::string r(s);
    while (!r.empty() && r.back() == '\\') r.pop_back();
    return r;
}

}  // namespace backup::detail
