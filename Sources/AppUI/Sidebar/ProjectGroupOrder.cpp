/*
 * Every function builds a new vector and leaves its inputs untouched. The merge starts from
 * deduplicated so that each stored key holds exactly one slot.
 */
#include "AppUI/Sidebar/ProjectGroupOrder.h"

#include <algorithm>
#include <unordered_set>

namespace tolva::ProjectGroupOrder {

std::vector<std::string> reorderedValues(const std::vector<std::string>& values,
                                         const std::set<std::size_t>& offsets, std::int64_t destination) {
    if (values.empty() || offsets.empty()) return values;
    const auto size = static_cast<std::int64_t>(values.size());
    // Example: values a b c d, offsets {0, 2} and destination 3 give before [b], moved [a, c] and
    // after [d], so the result is b a c d.
    const auto place = static_cast<std::size_t>(std::clamp<std::int64_t>(destination, 0, size));
    std::vector<std::string> before, moved, after;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (offsets.contains(i)) {
            moved.push_back(values[i]);
        } else {
            (i < place ? before : after).push_back(values[i]);
        }
    }
    before.insert(before.end(), moved.begin(), moved.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

std::vector<std::string> deduplicated(const std::vector<std::string>& values) {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const std::string& value : values) {
        // insert reports true only for a key not seen before, so later repeats are dropped.
        if (seen.insert(value).second) result.push_back(value);
    }
    return result;
}

std::vector<std::string> mergedProjectGroupOrder(const std::vector<std::string>& existingOrder,
                                                 const std::vector<std::string>& visibleKeys,
                                                 const std::vector<std::string>& reorderedVisible) {
    std::vector<std::string> result = deduplicated(existingOrder);
    // held stops the appends from duplicating stored keys or keys repeated in the reordered list.
    std::unordered_set<std::string> held(result.begin(), result.end());
    for (const std::string& key : reorderedVisible) {
        if (held.insert(key).second) result.push_back(key);
    }
    const std::unordered_set<std::string> visible(visibleKeys.begin(), visibleKeys.end());
    std::vector<std::size_t> visibleSlots;
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (visible.contains(result[i])) visibleSlots.push_back(i);
    }
    // Example: stored x a y b, shown a b c, reordered c b a. c is appended, the shown slots are 1,
    // 3 and 4, and refilling them gives x c y b a.
    if (visibleSlots.size() == reorderedVisible.size()) {
        for (std::size_t i = 0; i < visibleSlots.size(); ++i) result[visibleSlots[i]] = reorderedVisible[i];
    }
    return result;
}

}  // namespace tolva::ProjectGroupOrder
