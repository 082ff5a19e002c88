#include "SourceAdapters/Support/BatchOrdering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <queue>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace tolva::BatchOrdering {

namespace {

// Non-finite dates would make any comparison inconsistent; they sort as the latest date there is.
double sortableDate(Date date) {
    return std::isfinite(date) ? date : std::numeric_limits<double>::infinity();
}

}  // namespace

void sortConversationsNewestFirst(std::vector<ConversationRecord>& conversations) {
    std::stable_sort(conversations.begin(), conversations.end(), [](const auto& a, const auto& b) {
        const double left =
            std::isfinite(a.updatedAt) ? a.updatedAt : -std::numeric_limits<double>::infinity();
        const double right =
            std::isfinite(b.updatedAt) ? b.updatedAt : -std::numeric_limits<double>::infinity();
        return left > right;
    });
}

void sortMessagesInConversationOrder(std::vector<MessageRecord>& messages) {
    // Group list positions by conversation, in order of first appearance.
    std::vector<std::vector<std::size_t>> groups;
    std::unordered_map<std::string_view, std::size_t> groupOf;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        auto [it, added] = groupOf.try_emplace(messages[i].conversationID, groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(i);
    }
    for (auto& group : groups) {
        std::stable_sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
            return messages[a].ordinal < messages[b].ordinal;
        });
    }

    // Merge: the next message overall is the earliest-dated head of a group, ties by list position.
    using Head = std::tuple<double, std::size_t, std::size_t>;  // date, list position, group
    std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
    std::vector<std::size_t> next(groups.size(), 0);
    const auto pushHead = [&](std::size_t g) {
        if (next[g] == groups[g].size()) return;
        const std::size_t position = groups[g][next[g]++];
        heads.emplace(sortableDate(messages[position].createdAt), position, g);
    };
    for (std::size_t g = 0; g < groups.size(); ++g) pushHead(g);

    std::vector<std::size_t> order;  // the list position of each message in its new place
    order.reserve(messages.size());
    while (!heads.empty()) {
        const auto [date, position, g] = heads.top();
        heads.pop();
        order.push_back(position);
        pushHead(g);
    }
    // Moved in place, cycle by cycle: a second list of the messages would double what a large
    // import holds.
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        MessageRecord held = std::move(messages[start]);
        std::size_t place = start;
        while (order[place] != start) {
            const std::size_t from = order[place];
            messages[place] = std::move(messages[from]);
            order[place] = place;
            place = from;
        }
        messages[place] = std::move(held);
        order[place] = place;
    }
}

}  // namespace tolva::BatchOrdering
