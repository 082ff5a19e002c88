/*
 * Sorts conversations in two passes over indices. A stable sort by pin and dates comes first; then
 * each run of ties is sorted by a precomputed collation key and the stable id. goesBefore applies
 * the same rules to one pair, comparing titles through the collator directly. Records are moved
 * into the result once, after the order is final.
 */
#include "AppUI/Sidebar/ConversationOrdering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>

#include "Platform/UnicodeText.h"

namespace tolva::ConversationOrdering {
namespace {

double dateOrderValue(Date date) {
    // NaN and both infinities map to negative infinity. Such a record sorts after any with a
    // finite date, and two such dates tie.
    return std::isfinite(date) ? date : -std::numeric_limits<double>::infinity();
}

// Negative when `a` goes first by pin and dates, positive when `b` does, zero on a tie.
int compareByPinAndDates(const ConversationRecord& a, bool aPinned, const ConversationRecord& b,
                         bool bPinned) {
    if (aPinned != bPinned) return aPinned ? -1 : 1;
    // The update time decides first, and the creation time only breaks a tie on it. Larger values
    // return -1, so later dates come first.
    for (auto date : {&ConversationRecord::updatedAt, &ConversationRecord::createdAt}) {
        const double x = dateOrderValue(a.*date), y = dateOrderValue(b.*date);
        if (x != y) return x > y ? -1 : 1;
    }
    return 0;
}

// Orders places [start, end), which tie on pin and dates, by title key, then stable id.
void orderTiedRun(std::vector<std::size_t>& order, std::size_t start, std::size_t end,
                  const std::vector<ConversationRecord>& records) {
    struct Tied {
        std::string titleKey;
        std::size_t index;
    };
    std::vector<Tied> tied;
    // Each tied record's key is computed once here rather than once per comparison.
    tied.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) {
        tied.push_back({text::localizedCaseInsensitiveSortKey(records[order[i]].title), order[i]});
    }
    std::stable_sort(tied.begin(), tied.end(), [&](const Tied& a, const Tied& b) {
        if (int c = a.titleKey.compare(b.titleKey)) return c < 0;
        // Equal title keys fall back to plain string order of the stable ids, which makes the
        // order within the run total.
        return records[a.index].stableID < records[b.index].stableID;
    });
    for (std::size_t i = start; i < end; ++i) order[i] = tied[i - start].index;
}

}  // namespace

bool goesBefore(const ConversationRecord& a, const ConversationRecord& b,
                const std::set<std::string>& pinnedConversationIDs) {
    if (int c = compareByPinAndDates(a, pinnedConversationIDs.contains(a.stableID), b,
                                     pinnedConversationIDs.contains(b.stableID))) {
        return c < 0;
    }
    if (int c = text::localizedCaseInsensitiveCompare(a.title, b.title)) return c < 0;
    return a.stableID < b.stableID;
}

std::vector<ConversationRecord> sorted(std::vector<ConversationRecord> conversations,
                                       const std::set<std::string>& pinnedConversationIDs) {
    const std::size_t count = conversations.size();
    // Pins are looked up once per record. With no pins the lookups are skipped and every flag
    // stays zero.
    std::vector<char> pinned(count);
    if (!pinnedConversationIDs.empty()) {
        for (std::size_t i = 0; i < count; ++i)
            pinned[i] = pinnedConversationIDs.contains(conversations[i].stableID);
    }
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    auto tie = [&](std::size_t a, std::size_t b) {
        return compareByPinAndDates(conversations[a], pinned[a], conversations[b], pinned[b]);
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return tie(a, b) < 0; });
    // Since the order is sorted by tie(), equal neighbours form contiguous runs. For example,
    // update times 5, 3, 3, 3, 1 give one run of three.
    for (std::size_t start = 0; start < count;) {
        std::size_t end = start + 1;
        while (end < count && tie(order[start], order[end]) == 0) ++end;
        if (end - start > 1) orderTiedRun(order, start, end, conversations);
        start = end;
    }
    std::vector<ConversationRecord> result;
    result.reserve(count);
    for (std::size_t index : order) result.push_back(std::move(conversations[index]));
    return result;
}

}  // namespace tolva::ConversationOrdering
