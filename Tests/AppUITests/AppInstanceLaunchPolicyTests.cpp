#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AppUI/AppInstanceLaunchPolicy.h"

namespace tolva {
namespace {

using Snapshot = RunningApplicationSnapshot;
using AppInstanceLaunchPolicy::compareApplicationsByLaunchOrder;
using AppInstanceLaunchPolicy::processIdentifiersToTerminate;

constexpr Date kTen = 36000, kTenOhFive = 36300;

TEST(AppInstanceLaunchPolicyTests, LaunchOrderRules) {
    struct Case {
        const char* name;
        Snapshot a, b;
        bool aFirst;
    };
    const Case cases[] = {
        {"earlier date first", {9, kTen}, {1, kTenOhFive}, true},
        {"later date second", {1, kTenOhFive}, {9, kTen}, false},
        {"a dated, b not", {9, kTenOhFive}, {1, std::nullopt}, true},
        {"b dated, a not", {1, std::nullopt}, {9, kTen}, false},
        {"equal dates: smaller pid", {1, kTen}, {2, kTen}, true},
        {"equal dates: larger pid", {2, kTen}, {1, kTen}, false},
        {"no dates: smaller pid", {3, std::nullopt}, {4, std::nullopt}, true},
        {"itself", {3, kTen}, {3, kTen}, false},
        {"NaN counts as no date", {1, std::nan("")}, {9, kTen}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareApplicationsByLaunchOrder(c.a, c.b), c.aFirst) << c.name;
    }
}

TEST(AppInstanceLaunchPolicyTests, EndsEveryOtherCopyOldestFirst) {
    EXPECT_EQ(processIdentifiersToTerminate(400, {{300, kTen}, {200, kTenOhFive}, {100, std::nullopt}}),
              (std::vector<std::int32_t>{300, 200, 100}));
    EXPECT_EQ(
        processIdentifiersToTerminate(400, {{7, std::nullopt}, {5, kTen}, {6, kTen}, {3, std::nullopt}}),
        (std::vector<std::int32_t>{5, 6, 3, 7}));
}

TEST(AppInstanceLaunchPolicyTests, NeverEndsTheCurrentCopy) {
    EXPECT_TRUE(processIdentifiersToTerminate(400, {}).empty());
    EXPECT_TRUE(processIdentifiersToTerminate(400, {{400, kTen}}).empty());
    EXPECT_EQ(processIdentifiersToTerminate(400, {{400, kTen}, {12, kTenOhFive}, {400, std::nullopt}}),
              (std::vector<std::int32_t>{12}));
}

}  // namespace
}  // namespace tolva
