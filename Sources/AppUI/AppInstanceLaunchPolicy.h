#pragma once
// Which other running copies of the application a launching copy ends. Pure: it decides over plain
// snapshots, so the rule is tested without any process; the application delegate gathers the
// snapshots and carries the decision out.
#include <cstdint>
#include <optional>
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

}  // namespace AppInstanceLaunchPolicy
}  // namespace tolva
