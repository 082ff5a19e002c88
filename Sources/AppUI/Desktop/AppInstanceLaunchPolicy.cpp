/*
 * Implements the single-instance rule as pure functions over snapshots and environment maps.
 * displaySession reduces a copy's environment to a session string, so only copies sharing a
 * display are compared. processIdentifiersToTerminate drops the current process and sorts the rest
 * with compareApplicationsByLaunchOrder. Nothing here touches a process.
 */
#include "AppUI/Desktop/AppInstanceLaunchPolicy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string_view>

namespace tolva::AppInstanceLaunchPolicy {
namespace {

std::optional<Date> knownDate(const RunningApplicationSnapshot& snapshot) {
    // A NaN date would make < inconsistent and break the strict weak ordering stable_sort needs,
    // so non-finite dates count as absent.
    if (snapshot.launchDate && std::isfinite(*snapshot.launchDate)) return snapshot.launchDate;
    return std::nullopt;
}

// A missing variable and an empty one both read as empty.
std::string_view variable(const std::map<std::string, std::string>& variables, const std::string& name) {
    const auto found = variables.find(name);
    return found == variables.end() ? std::string_view() : std::string_view(found->second);
}

// The first platform Qt would try ("offscreen" of "offscreen:size=…;xcb").
std::string_view firstPlatform(std::string_view platforms) {
    // With neither separator both finds give npos and substr keeps the whole string, so "xcb"
    // stays "xcb".
    return platforms.substr(0, std::min(platforms.find(';'), platforms.find(':')));
}

bool isWindowless(std::string_view platform) {
    constexpr std::array<std::string_view, 3> kWindowless = {"offscreen", "minimal", "minimalegl"};
    return std::find(kWindowless.begin(), kWindowless.end(), platform) != kWindowless.end();
}

// ":0.0" and ":0" name the same display; "host:10.0" is "host:10".
std::string_view withoutScreenNumber(std::string_view display) {
    const auto colon = display.rfind(':');
    const auto dot = display.rfind('.');
    // ":0" has no dot and stays as it is. "a.b:0" has its dot before the last colon, so the dot
    // belongs to the host and the name stays.
    if (colon == std::string_view::npos || dot == std::string_view::npos || dot < colon) return display;
    const std::string_view screen = display.substr(dot + 1);
    const bool digits = !screen.empty() && std::all_of(screen.begin(), screen.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    // "host:10.0" has only digits after its dot and becomes "host:10"; "host:10.x" stays whole.
    return digits ? display.substr(0, dot) : display;
}

}  // namespace

const std::vector<std::string>& displaySessionVariables() {
    static const std::vector<std::string> names = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                                                   "DISPLAY"};
    return names;
}

std::string displaySession(const std::map<std::string, std::string>& variables) {
    // Only the first platform decides: "xcb;offscreen" still shows a window.
    if (isWindowless(firstPlatform(variable(variables, "QT_QPA_PLATFORM")))) return {};
    std::string session;
    if (const std::string_view wayland = variable(variables, "WAYLAND_DISPLAY"); !wayland.empty()) {
        // A relative socket name lies in the user's runtime folder.
        session = "wayland=";
        // An absolute WAYLAND_DISPLAY is already a socket path. For example, "wayland-0" with
        // XDG_RUNTIME_DIR "/run/user/1000" gives "wayland=/run/user/1000/wayland-0".
        if (!wayland.starts_with('/')) {
            session += variable(variables, "XDG_RUNTIME_DIR");
            session += '/';
        }
        session += wayland;
    }
    if (const std::string_view x11 = variable(variables, "DISPLAY"); !x11.empty()) {
        // With both variables set the result is "wayland=…;x11=…".
        if (!session.empty()) session += ';';
        session += "x11=";
        session += withoutScreenNumber(x11);
    }
    return session;
}

bool compareApplicationsByLaunchOrder(const RunningApplicationSnapshot& a,
                                      const RunningApplicationSnapshot& b) {
    const auto dateA = knownDate(a), dateB = knownDate(b);
    // Two equal known dates fall through to the identifier test below.
    if (dateA && dateB && *dateA != *dateB) return *dateA < *dateB;
    // A known date sorts before an unknown one.
    if (dateA && !dateB) return true;
    if (!dateA && dateB) return false;
    return a.processIdentifier < b.processIdentifier;
}

std::vector<std::int32_t> processIdentifiersToTerminate(
    std::int32_t currentProcessIdentifier,
    const std::vector<RunningApplicationSnapshot>& runningApplications) {
    std::vector<RunningApplicationSnapshot> others;
    for (const auto& snapshot : runningApplications) {
        // Every entry with the current identifier is dropped, not only the first.
        if (snapshot.processIdentifier != currentProcessIdentifier) others.push_back(snapshot);
    }
    // stable_sort keeps entries the comparator ties, such as a repeated identifier, in their input
    // order.
    std::stable_sort(others.begin(), others.end(), compareApplicationsByLaunchOrder);
    std::vector<std::int32_t> identifiers;
    identifiers.reserve(others.size());
    for (const auto& snapshot : others) identifiers.push_back(snapshot.processIdentifier);
    return identifiers;
}

}  // namespace tolva::AppInstanceLaunchPolicy
