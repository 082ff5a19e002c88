#include "AppUI/AppInstanceLaunchPolicy.h"

#include <algorithm>
#include <cmath>

namespace tolva::AppInstanceLaunchPolicy {
namespace {

std::optional<Date> knownDate(const RunningApplicationSnapshot& snapshot) {
    if (snapshot.launchDate && std::isfinite(*snapshot.launchDate)) return snapshot.launchDate;
    return std::nullopt;
}

}  // namespace

bool compareApplicationsByLaunchOrder(const RunningApplicationSnapshot& a,
                                      const RunningApplicationSnapshot& b) {
    const auto dateA = knownDate(a), dateB = knownDate(b);
    if (dateA && dateB && *dateA != *dateB) return *dateA < *dateB;
    if (dateA && !dateB) return true;
    if (!dateA && dateB) return false;
    return a.processIdentifier < b.processIdentifier;
}

std::vector<std::int32_t> processIdentifiersToTerminate(
    std::int32_t currentProcessIdentifier,
    const std::vector<RunningApplicationSnapshot>& runningApplications) {
    std::vector<RunningApplicationSnapshot> others;
    for (const auto& snapshot : runningApplications) {
        if (snapshot.processIdentifier != currentProcessIdentifier) others.push_back(snapshot);
    }
    std::stable_sort(others.begin(), others.end(), compareApplicationsByLaunchOrder);
    std::vector<std::int32_t> identifiers;
    identifiers.reserve(others.size());
    for (const auto& snapshot : others) identifiers.push_back(snapshot.processIdentifier);
    return identifiers;
}

}  // namespace tolva::AppInstanceLaunchPolicy
