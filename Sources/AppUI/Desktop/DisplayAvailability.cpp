#include "AppUI/Desktop/DisplayAvailability.h"

#include <cstdlib>
#include <string_view>

namespace tolva {
namespace {

bool isSet(const EnvironmentLookup& environment, const char* name) {
    const auto value = environment(name);
    return value && !value->empty();
}

// The platform names Qt will try, in order; empty for the desktop's default.
std::vector<std::string> requestedPlatforms(const std::vector<std::string>& arguments,
                                            const EnvironmentLookup& environment) {
    std::string names;
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "-platform" || arguments[i] == "--platform") names = arguments[i + 1];
    }
    if (names.empty()) names = environment("QT_QPA_PLATFORM").value_or("");
    std::vector<std::string> platforms;
    std::string_view rest = names;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        std::string_view name = rest.substr(0, end);
        // "xcb:option=value": the name comes before the options.
        name = name.substr(0, name.find(':'));
        if (!name.empty()) platforms.emplace_back(name);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return platforms;
}

bool hasDisplay(const std::string& platform, const EnvironmentLookup& environment) {
    const bool x11 = isSet(environment, "DISPLAY");
    const bool wayland = isSet(environment, "WAYLAND_DISPLAY") || isSet(environment, "WAYLAND_SOCKET");
    if (platform == "xcb") return x11;
    if (platform.starts_with("wayland")) return wayland;
    return true;
}

}  // namespace

std::optional<std::string> missingDisplayMessage(const std::vector<std::string>& arguments,
                                                 const EnvironmentLookup& environment) {
    const std::vector<std::string> platforms = requestedPlatforms(arguments, environment);
    if (platforms.empty()) {
        if (hasDisplay("xcb", environment) || hasDisplay("wayland", environment)) return std::nullopt;
        return "tolva-app: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset); the "
               "tolva command reads the library without one.";
    }
    for (const std::string& platform : platforms) {
        if (hasDisplay(platform, environment)) return std::nullopt;
    }
    const bool x11 = platforms.front() == "xcb";
    return "tolva-app: no display for the " + platforms.front() + " platform (" +
           (x11 ? "DISPLAY" : "WAYLAND_DISPLAY") +
           " is unset); the tolva command reads the library without one.";
}

std::optional<std::string> processEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace tolva
