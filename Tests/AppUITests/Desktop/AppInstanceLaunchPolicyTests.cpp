#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "AppUI/Desktop/AppInstanceLaunchPolicy.h"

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

// Two copies compete only within one display session; a copy that shows no window has none.
TEST(AppInstanceLaunchPolicyTests, DisplaySessionOfAnEnvironment) {
    using AppInstanceLaunchPolicy::displaySession;
    using Variables = std::map<std::string, std::string>;
    const Variables desktop = {
        {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}, {"DISPLAY", ":0"}};
    struct Case {
        const char* name;
        Variables variables;
        std::string session;
    };
    const Case cases[] = {
        {"a desktop session", desktop, "wayland=/run/user/1000/wayland-0;x11=:0"},
        {"X only, screen number dropped", {{"DISPLAY", ":0.0"}}, "x11=:0"},
        {"forwarded X display", {{"DISPLAY", "localhost:10.0"}}, "x11=localhost:10"},
        {"absolute Wayland socket", {{"WAYLAND_DISPLAY", "/tmp/w-1"}}, "wayland=/tmp/w-1"},
        {"no display at all", {}, ""},
        {"empty display variables", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, ""},
        {"offscreen on a desktop",
         [&] {
             auto v = desktop;
             v["QT_QPA_PLATFORM"] = "offscreen";
             return v;
         }(),
         ""},
        {"minimal with options", {{"QT_QPA_PLATFORM", "minimal:enable_fonts"}, {"DISPLAY", ":0"}}, ""},
        {"xcb chosen explicitly", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":1"}}, "x11=:1"},
        {"offscreen only as a fallback", {{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", ":1"}}, "x11=:1"},
    };
    for (const auto& c : cases) EXPECT_EQ(displaySession(c.variables), c.session) << c.name;
}

}  // namespace
}  // namespace tolva
