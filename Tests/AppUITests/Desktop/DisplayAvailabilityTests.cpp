// Whether the window can have a display, decided before Qt is asked for one.
#include <gtest/gtest.h>

#include <map>

#include "AppUI/Desktop/DisplayAvailability.h"

namespace tolva {
namespace {

TEST(DisplayAvailabilityTests, APlatformNeedsItsOwnDisplay) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> variables;
        bool opens;
    };
    const Case cases[] = {
        {"nothing set", {}, {}, false},
        {"empty DISPLAY", {}, {{"DISPLAY", ""}}, false},
        {"X11 session", {}, {{"DISPLAY", ":0"}}, true},
        {"Wayland session", {}, {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {"offscreen, for tests and pictures", {}, {{"QT_QPA_PLATFORM", "offscreen"}}, true},
        {"minimal", {}, {{"QT_QPA_PLATFORM", "minimal"}}, true},
        {"xcb without DISPLAY", {}, {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {"xcb with options", {}, {{"QT_QPA_PLATFORM", "xcb:nomitshm"}, {"DISPLAY", ":1"}}, true},
        {"wayland-egl without a compositor",
         {},
         {{"QT_QPA_PLATFORM", "wayland-egl"}, {"DISPLAY", ":0"}},
         false},
        {"a list tried in turn", {}, {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, true},
        {"the argument wins", {"tolva-app", "-platform", "offscreen"}, {{"QT_QPA_PLATFORM", "xcb"}}, true},
        {"the argument needs its display",
         {"tolva-app", "-platform", "xcb"},
         {{"QT_QPA_PLATFORM", "offscreen"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lookup = [&](const char* name) -> std::optional<std::string> {
            const auto found = c.variables.find(name);
            return found == c.variables.end() ? std::nullopt : std::optional(found->second);
        };
        const auto message = missingDisplayMessage(c.arguments, lookup);
        EXPECT_EQ(!message.has_value(), c.opens) << message.value_or("");
        if (message) {
            EXPECT_TRUE(message->starts_with("tolva-app: no display")) << *message;
            EXPECT_EQ(message->find('\n'), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace tolva
