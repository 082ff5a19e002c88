/*
 * Holds the comparators that order query results and the text comparisons they share. Pure ASCII
 * text is compared by bytes, and anything else goes through the Unicode helpers for normalization
 * or code-point order; display names use a localized, case-insensitive compare. Summary rows sort
 * by a descending count, rate or cost and break ties by name. Conversations are stable-sorted by
 * date and title, then each run that still ties is reordered by stable id.
 */
#include "LibraryQueries/Internal/QueryOrderings.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Platform/UnicodeText.h"

namespace tolva::QueryOrderings {
namespace {

// `number` stays 0 and `name` empty when the item holds neither, so such items sort together.
struct NamedKey {
    double number = 0;
    std::string_view name;
};

// Returns an empty view when the member is missing or not a string; the view points into `item`,
// which must outlive it.
std::string_view stringMember(const JSONValue& item, std::string_view key) {
    const JSONValue* member = item.member(key);
    const std::string* text = member ? member->stringValue() : nullptr;
    return text ? std::string_view(*text) : std::string_view();
}

// `name` wins over `display_name`; a `name` that is not a string falls through to `display_name`.
std::string_view nameKey(const JSONValue& item) {
    for (std::string_view key : {"name", "display_name"}) {
        const JSONValue* member = item.member(key);
        if (member && member->stringValue()) return stringMember(item, key);
    }
    return {};
}

NamedKey extract(const JSONValue& item) {
    NamedKey key;
    key.name = nameKey(item);
    // The first key holding a number is used, so `conversation_count` wins over `value`.
    for (std::string_view numberKey : {"conversation_count", "value"}) {
        const JSONValue* member = item.member(numberKey);
        if (member && member->numberValue()) {
            key.number = *member->numberValue();
            break;
        }
    }
    return key;
}

// Within runs of titles that compare equal ignoring case, exactly equal titles are ordered by
// stable id; they take the positions their group held, so differently cased titles keep their
// input order relative to each other.
void orderEqualTitles(std::vector<ConversationRecord>::iterator first,
                      std::vector<ConversationRecord>::iterator last) {
    std::map<std::string, std::vector<std::size_t>> positionsByTitle;
    for (auto it = first; it != last; ++it) {
        positionsByTitle[canonicalKey(it->title)].push_back(static_cast<std::size_t>(it - first));
    }
    // Each title's key appearing once means no exact ties, so there is nothing to reorder.
    if (positionsByTitle.size() == static_cast<std::size_t>(last - first)) return;
    // A copy is needed because writing through `first` overwrites records that later groups still
    // read.
    std::vector<ConversationRecord> original(first, last);
    for (auto& [title, positions] : positionsByTitle) {
        // `positions` is ascending, so the group's i-th slot gets the i-th smallest id: ids "b" at
        // 0 and "a" at 2 become "a" at 0 and "b" at 2.
        std::vector<std::size_t> members = positions;
        std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            return plainTextLess(original[a].stableID, original[b].stableID);
        });
        for (std::size_t i = 0; i < positions.size(); ++i) first[positions[i]] = original[members[i]];
    }
}

// -1 when lhs comes first by a descending number key, 1 when rhs does, 0 when they tie; NaN last.
int descending(double lhs, double rhs) {
    // Two NaNs tie; a lone NaN ranks after any number.
    if (std::isnan(lhs) || std::isnan(rhs))
        return std::isnan(lhs) == std::isnan(rhs) ? 0 : (std::isnan(lhs) ? 1 : -1);
    if (lhs == rhs) return 0;
    return lhs > rhs ? -1 : 1;
}

template <class Row>
bool countThenName(const Row& lhs, const Row& rhs) {
    if (lhs.conversationCount != rhs.conversationCount) return lhs.conversationCount > rhs.conversationCount;
    return localizedLess(lhs.name, rhs.name);
}

template <class Row>
bool billing(const Row& lhs, const Row& rhs, std::string_view lhsName, std::string_view rhsName) {
    // Costs are compared through the estimate when it is positive, then total tokens, then the
    // name.
    if (int order = descending(billingDisplayCost(lhs.totalCostUSD, lhs.estimatedCostUSD),
                               billingDisplayCost(rhs.totalCostUSD, rhs.estimatedCostUSD))) {
        return order < 0;
    }
    if (int order = descending(lhs.totalInputTokens + lhs.totalOutputTokens,
                               rhs.totalInputTokens + rhs.totalOutputTokens)) {
        return order < 0;
    }
    return localizedLess(lhsName, rhsName);
}

}  // namespace

bool isASCII(std::string_view text) {
    // No early exit: a loop that only gathers the bits is vectorised, and texts here are short.
    unsigned char bits = 0;
    // An OR of all bytes stays below 0x80 only if no byte has its high bit set; empty text counts
    // as ASCII.
    for (char c : text) bits |= static_cast<unsigned char>(c);
    return bits < 0x80;
}

std::string canonicalKey(std::string_view text) {
    // ASCII text is already in NFC, so the normalization call is skipped.
    if (isASCII(text)) return std::string(text);
    return text::nfc(text);
}

bool plainTextLess(std::string_view lhs, std::string_view rhs) {
    // For ASCII, byte order equals code-point order.
    if (isASCII(lhs) && isASCII(rhs)) return lhs < rhs;
    return text::codePointCompare(lhs, rhs) < 0;
}

bool localizedLess(std::string_view lhs, std::string_view rhs) {
    return text::localizedCaseInsensitiveLess(lhs, rhs);
}

// Folds only A to Z, so other bytes compare as they are; it returns -1, 0 or 1, and a prefix comes
// first: "abc" against "ABCD" gives -1.
int noCaseCompare(std::string_view lhs, std::string_view rhs) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    std::size_t n = std::min(lhs.size(), rhs.size());
    for (std::size_t i = 0; i < n; ++i) {
        int a = fold(static_cast<unsigned char>(lhs[i])), b = fold(static_cast<unsigned char>(rhs[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    return lhs.size() == rhs.size() ? 0 : (lhs.size() < rhs.size() ? -1 : 1);
}

// Newest update first, then newest creation, then localized title.
void sortConversations(std::vector<ConversationRecord>& conversations) {
    std::stable_sort(conversations.begin(), conversations.end(),
                     [](const ConversationRecord& lhs, const ConversationRecord& rhs) {
                         if (lhs.updatedAt != rhs.updatedAt) return lhs.updatedAt > rhs.updatedAt;
                         if (lhs.createdAt != rhs.createdAt) return lhs.createdAt > rhs.createdAt;
                         return localizedLess(lhs.title, rhs.title);
                     });
    auto runStart = conversations.begin();
    while (runStart != conversations.end()) {
        auto runEnd = std::find_if(runStart + 1, conversations.end(), [&](const ConversationRecord& next) {
            // The vector is already sorted, so a next title that does not compare after the run's
            // first title ties with it under the localized compare.
            return next.updatedAt != runStart->updatedAt || next.createdAt != runStart->createdAt ||
                   localizedLess(runStart->title, next.title);
        });
        if (runEnd - runStart > 1) orderEqualTitles(runStart, runEnd);
        runStart = runEnd;
    }
}

// Newest first; equal times fall back to conversation id, then ascending ordinal.
bool sortMessages(const MessageRecord& lhs, const MessageRecord& rhs) {
    if (lhs.createdAt != rhs.createdAt) return lhs.createdAt > rhs.createdAt;
    if (lhs.conversationID != rhs.conversationID)
        return plainTextLess(lhs.conversationID, rhs.conversationID);
    return lhs.ordinal < rhs.ordinal;
}

bool sortNamedObjectsByValueThenName(const JSONValue& lhs, const JSONValue& rhs) {
    NamedKey left = extract(lhs), right = extract(rhs);
    // Larger numbers come first; equal numbers fall to the localized name.
    if (left.number != right.number) return left.number > right.number;
    return localizedLess(left.name, right.name);
}

bool sortNamedObjectsAlphabetically(const JSONValue& lhs, const JSONValue& rhs) {
    return localizedLess(nameKey(lhs), nameKey(rhs));
}

bool compareProjects(const RetroProjectSummary& lhs, const RetroProjectSummary& rhs) {
    return countThenName(lhs, rhs);
}

bool sortFacetSummaries(const RetroFacetSummary& lhs, const RetroFacetSummary& rhs) {
    return countThenName(lhs, rhs);
}

// A positive estimate wins, otherwise the reported cost: estimated 0 with reported 1.2 gives 1.2.
double billingDisplayCost(double reported, double estimated) { return estimated > 0 ? estimated : reported; }

bool sortBillingRows(const RetroModelUsageSummary& lhs, const RetroModelUsageSummary& rhs) {
    return billing(lhs, rhs, lhs.modelName, rhs.modelName);
}

bool sortBillingRows(const RetroProjectUsageSummary& lhs, const RetroProjectUsageSummary& rhs) {
    return billing(lhs, rhs, lhs.name, rhs.name);
}

bool sortSubscriptionSummaries(const RetroSubscriptionSummary& lhs, const RetroSubscriptionSummary& rhs) {
    // Equal counts compare as equal, so their order is left to the sort the caller uses.
    return lhs.conversationCount > rhs.conversationCount;
}

bool sortModelSpeedSummaries(const RetroModelSpeedSummary& lhs, const RetroModelSpeedSummary& rhs) {
    if (int order = descending(lhs.outputTokensPerSecond, rhs.outputTokensPerSecond)) return order < 0;
    return localizedLess(lhs.modelName, rhs.modelName);
}

bool sortQualityBreakdowns(const QualityBreakdown& lhs, const QualityBreakdown& rhs) {
    // Equal flag rates have no further key.
    return descending(lhs.flagRate, rhs.flagRate) < 0;
}

bool sortQualityScores(const ConversationQualityScore& lhs, const ConversationQualityScore& rhs) {
    return lhs.totalScore > rhs.totalScore;
}

}  // namespace tolva::QueryOrderings
