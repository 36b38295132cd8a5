#include "base/version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace base {
namespace {

TEST(Version, TextOrderNotNumberOrder) {
    // Each one sorts before the next.
    const std::vector<std::string> ascending = {"", "3", "3.5", "3.51", "3.51x", "3.52", "3.6", "4"};
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            EXPECT_EQ(version_before(ascending[i], ascending[j]), i < j) << ascending[i] << " / " << ascending[j];
            EXPECT_EQ(compare_versions(ascending[i], ascending[j]) == 0, i == j);
        }
    }
    EXPECT_FALSE(version_before(current_data_version, "3.52"));
    EXPECT_TRUE(version_before(oldest_convertible_version, current_data_version));
}

}  // namespace
}  // namespace base
