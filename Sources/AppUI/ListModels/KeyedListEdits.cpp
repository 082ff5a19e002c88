#include "AppUI/ListModels/KeyedListEdits.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>

namespace tolva {
namespace {

struct ListKeyHash {
    std::size_t operator()(const ListKey& key) const noexcept {
        return std::hash<std::string_view>{}(key.id) * 31 + key.kind;
    }
};

// Marks the values of a longest strictly increasing subsequence of `values` (all distinct, each
// below `bound`): the rows that keep their order and need not move.
std::vector<char> longestIncreasingRun(const std::vector<std::size_t>& values, std::size_t bound) {
    std::vector<std::size_t> tails;  // positions in `values` of the smallest tail of each length
    std::vector<std::size_t> previous(values.size(), SIZE_MAX);
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto slot = std::lower_bound(
            tails.begin(), tails.end(), values[i],
            [&](std::size_t position, std::size_t value) { return values[position] < value; });
        if (slot != tails.begin()) previous[i] = *(slot - 1);
        if (slot == tails.end()) {
            tails.push_back(i);
        } else {
            *slot = i;
        }
    }
    std::vector<char> marked(bound, 0);
    for (std::size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = previous[i])
        marked[values[i]] = 1;
    return marked;
}

// The edits of the changed part, or none when it cannot be told row by row within `maxEdits`.
std::optional<std::vector<ListEdit>> rowEdits(std::span<const ListKey> oldPart,
                                              std::span<const ListKey> newPart, std::size_t head,
                                              std::size_t maxEdits);

}  // namespace

std::vector<ListEdit> keyedListEdits(std::span<const ListKey> before, std::span<const ListKey> after,
                                     std::size_t maxEdits) {
    // Only the part between the common head and tail changes.
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
        ++tail;
    }
    const auto oldPart = before.subspan(head, before.size() - head - tail);
    const auto newPart = after.subspan(head, after.size() - head - tail);
    if (auto edits = rowEdits(oldPart, newPart, head, maxEdits)) return std::move(*edits);
    std::vector<ListEdit> replacement;
    if (!oldPart.empty()) replacement.push_back({ListEdit::Kind::remove, head, oldPart.size(), 0});
    if (!newPart.empty()) replacement.push_back({ListEdit::Kind::insert, head, newPart.size(), head});
    return replacement;
}

namespace {

std::optional<std::vector<ListEdit>> rowEdits(std::span<const ListKey> oldPart,
                                              std::span<const ListKey> newPart, std::size_t head,
                                              std::size_t maxEdits) {
    std::vector<ListEdit> edits;
    const auto tooMany = [&] { return edits.size() > maxEdits; };

    std::unordered_map<ListKey, std::size_t, ListKeyHash> newIndex;
    newIndex.reserve(newPart.size());
    for (std::size_t i = 0; i < newPart.size(); ++i) {
        if (!newIndex.emplace(newPart[i], i).second) return std::nullopt;
    }
    // Where each old row that stays goes, in old order.
    std::vector<std::size_t> kept;
    std::vector<char> present(newPart.size(), 0);
    std::vector<char> keeps(oldPart.size(), 0);
    for (std::size_t j = 0; j < oldPart.size(); ++j) {
        auto found = newIndex.find(oldPart[j]);
        if (found == newIndex.end()) continue;
        if (present[found->second]) return std::nullopt;  // a key repeated in the old list
        present[found->second] = 1;
        keeps[j] = 1;
        kept.push_back(found->second);
    }
    // Removals from the end, so that each position holds when its edit is applied.
    for (std::size_t end = oldPart.size(); end > 0;) {
        if (keeps[end - 1]) {
            --end;
            continue;
        }
        std::size_t start = end - 1;
        while (start > 0 && !keeps[start - 1]) --start;
        edits.push_back({ListEdit::Kind::remove, head + start, end - start, 0});
        if (tooMany()) return std::nullopt;
        end = start;
    }

    // The rows of the longest run already in order stay; the others move once to where they
    // belong, parked at the end first when one of them stands in a staying row's way.
    const std::vector<char> stays = longestIncreasingRun(kept, newPart.size());
    std::vector<std::size_t> current = std::move(kept);  // where each row of the window will end
    for (std::size_t i = 0; i < newPart.size();) {
        if (i < current.size() && current[i] == i) {
            ++i;
            continue;
        }
        if (!present[i]) {
            std::size_t count = 1;
            while (i + count < newPart.size() && !present[i + count]) ++count;
            edits.push_back({ListEdit::Kind::insert, head + i, count, head + i});
            std::vector<std::size_t> inserted(count);
            for (std::size_t k = 0; k < count; ++k) inserted[k] = i + k;
            current.insert(current.begin() + static_cast<std::ptrdiff_t>(i), inserted.begin(),
                           inserted.end());
            i += count;
        } else if (stays[i]) {
            const std::size_t parked = current[i];
            current.erase(current.begin() + static_cast<std::ptrdiff_t>(i));
            current.push_back(parked);
            edits.push_back({ListEdit::Kind::move, head + current.size() - 1, 1, head + i});
        } else {
            const auto from = std::find(current.begin() + static_cast<std::ptrdiff_t>(i), current.end(), i);
            const auto source = static_cast<std::size_t>(from - current.begin());
            std::rotate(current.begin() + static_cast<std::ptrdiff_t>(i), from, from + 1);
            edits.push_back({ListEdit::Kind::move, head + i, 1, head + source});
            ++i;
        }
        if (tooMany()) return std::nullopt;
    }
    return edits;
}

}  // namespace
}  // namespace tolva
