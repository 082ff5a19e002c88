#pragma once
// The arithmetic behind dragging a project group to another place in the sidebar: a list move,
// and the merge of the shown groups' new order into the stored order, which may also hold groups
// that are not shown now. Pure functions.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tolva::ProjectGroupOrder {

// The values at `offsets` (ascending; offsets past the end ignored) moved to `destination`, a
// position in the list before the move (clamped into 0…size): the unmoved values before it, the
// moved ones, then the unmoved values from it on. Empty values or offsets: the values unchanged.
std::vector<std::string> reorderedValues(const std::vector<std::string>& values,
                                         const std::set<std::size_t>& offsets, std::int64_t destination);

// The values without repeats, each at its first place.
std::vector<std::string> deduplicated(const std::vector<std::string>& values);

// The stored order with the shown groups permuted as `reorderedVisible` says and every other key
// kept in its place: the stored order without repeats, the reordered keys it lacks appended, then
// the places holding shown keys refilled with the reordered keys in order (when their counts
// match; otherwise the order as appended).
std::vector<std::string> mergedProjectGroupOrder(const std::vector<std::string>& existingOrder,
                                                 const std::vector<std::string>& visibleKeys,
                                                 const std::vector<std::string>& reorderedVisible);

}  // namespace tolva::ProjectGroupOrder
