// Data versions ("3.51", "3.52") compare as short strings: unsigned bytes,
// a prefix being the smaller. "3.6" is therefore newer than "3.52".
#pragma once

#include <compare>
#include <string_view>

#include "base/cp1252.h"

namespace base {

inline constexpr std::string_view current_data_version = "3.52";
inline constexpr std::string_view oldest_convertible_version = "3.51";

inline std::strong_ordering compare_versions(std::string_view a, std::string_view b) { return compare_bytes(a, b); }
inline bool version_before(std::string_view a, std::string_view b) { return compare_bytes(a, b) < 0; }

}  // namespace base
