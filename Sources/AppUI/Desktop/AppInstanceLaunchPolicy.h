#pragma once
// Which other running copies of the application a launching copy ends. Pure: it decides over plain
// snapshots, so the rule is tested without any process; the application delegate gathers the
// snapshots and carries the decision out.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Date.h"

namespace tolva {

struct RunningApplicationSnapshot {
    std::int32_t processIdentifier = 0;
    std::optional<Date> launchDate;  // absent when the platform does not know it

    bool operator==(const RunningApplicationSnapshot&) const = default;
};

namespace AppInstanceLaunchPolicy {

// Does `a` come before `b` in launch order? Known launch dates first, the oldest first; equal or
// absent dates go by process identifier. A strict weak ordering (a date that is not finite counts
// as absent).
bool compareApplicationsByLaunchOrder(const RunningApplicationSnapshot& a,
                                      const RunningApplicationSnapshot& b);

// Every copy but the current one (however often the current identifier is listed), oldest first.
std::vector<std::int32_t> processIdentifiersToTerminate(
    std::int32_t currentProcessIdentifier,
    const std::vector<RunningApplicationSnapshot>& runningApplications);

// The environment variables a copy's display session is read from.
const std::vector<std::string>& displaySessionVariables();

// The display session a copy started with these environment variables shows its window in: the
// Wayland socket and the X display it may connect to ("wayland=<socket>;x11=<display>", either
// part left out when its variable is unset, ":0.0" read as ":0"). Empty for a copy that shows no
// window: no display variable, or Qt's offscreen or minimal platform. Only copies of one session
// compete for it, so a copy started without a display never ends a windowed one.
std::string displaySession(const std::map<std::string, std::string>& variables);

}  // namespace AppInstanceLaunchPolicy
}  // namespace tolva
