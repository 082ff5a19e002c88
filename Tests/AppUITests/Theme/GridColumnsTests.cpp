#include <gtest/gtest.h>

#include <limits>

#include "AppUI/Theme/GridColumns.h"

namespace tolva {

TEST(GridColumnsTests, AsManyColumnsAsTheWidthAllowsAndAlwaysOne) {
    const GridColumns columns;
    EXPECT_EQ(columns.count(600, 140, 12), 4);  // five would need 748
    EXPECT_EQ(columns.count(748, 140, 12), 5);
    EXPECT_EQ(columns.count(100, 140, 12), 1);
    EXPECT_EQ(columns.count(0, 120, 8), 1);
    EXPECT_EQ(columns.count(std::numeric_limits<double>::quiet_NaN(), 120, 8), 1);
    EXPECT_EQ(adaptiveColumnCount(1e9, 1, 0), 64);
    EXPECT_EQ(adaptiveColumnCount(600, 0, 12), 1);
}

}  // namespace tolva
