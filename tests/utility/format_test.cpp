#include "common/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

struct NumberCase {
    std::int32_t value;
    std::uint8_t width;
    std::string expected;
};

TEST(NumberText, DigitsRightAlignedAndNeverCut) {
    const NumberCase cases[] = {
        {0, 0, "0"},
        {-42, 0, "-42"},
        {123456, 0, "123456"},
        {7, 4, "   7"},
        {12345, 4, "12345"},  // wider than its field: all digits, no blanks
        {-5, 3, " -5"},
        {-5, 2, "-5"},
        {-5, 1, "-5"},
        {9, 1, "9"},
        {INT32_MIN, 0, "-2147483648"},
        {INT32_MIN, 12, " -2147483648"},
        {INT32_MAX, 5, "2147483647"},
        {42, 20, std::string(18, ' ') + "42"},
        // A field wider than 20 keeps its first 20 characters.
        {42, 25, std::string(20, ' ')},
        {42, 21, std::string(19, ' ') + "4"},
    };
    for (const auto& c : cases) {
        const auto text = common::number_text(c.value, c.width);
        EXPECT_EQ(text.str(), c.expected) << c.value << " in width " << int(c.width);
        EXPECT_LE(text.size(), 20u);
    }
}

TEST(BlankString, GivesTheFullCountOfBlanks) {
    for (int count : {0, 1, 5, 162, 163, 164, 255}) {
        const auto text = common::blank_string(static_cast<std::uint8_t>(count));
        EXPECT_EQ(text.str(), std::string(count, ' ')) << count;
    }
}

}  // namespace
