#include "common/format.h"

#include <string>

namespace common {

base::ShortString<20> number_text(std::int32_t value, std::uint8_t width) {
    // Through 64 bits so that the most negative value has a magnitude.
    const std::string digits = std::to_string(static_cast<std::int64_t>(value));
    std::string field;
    if (digits.size() < width) field.assign(width - digits.size(), ' ');
    field += digits;
    return base::ShortString<20>(field);
}

base::String255 blank_string(std::uint8_t count) {
    return base::String255(std::string(count, ' '));
}

}  // namespace common
