#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "AppUI/Sidebar/ConversationOrdering.h"

namespace tolva {
namespace {

ConversationRecord record(std::string id, std::string title, Date updatedAt, Date createdAt = 0) {
    ConversationRecord c;
    c.stableID = std::move(id);
    c.title = std::move(title);
    c.updatedAt = updatedAt;
    c.createdAt = createdAt;
    return c;
}

std::vector<std::string> idsOf(const std::vector<ConversationRecord>& list) {
    std::vector<std::string> ids;
    for (const auto& c : list) ids.push_back(c.stableID);
    return ids;
}

TEST(ConversationOrderingTests, PinsThenDatesThenTitlesIgnoringCase) {
    const std::vector<ConversationRecord> input = {
        record("old-pinned", "Zed", 100),       record("recent", "Recent", 5000),
        record("created-later", "B", 3000, 20), record("created-earlier", "A", 3000, 10),
        record("lower", "apple", 2000),         record("upper", "Banana", 2000),
    };
    EXPECT_EQ(idsOf(ConversationOrdering::sorted(input, {"old-pinned"})),
              (std::vector<std::string>{"old-pinned", "recent", "created-later", "created-earlier", "lower",
                                        "upper"}));
}

// Titles equal but for case, and identical titles, fall to the stable id: the order is total, so
// it does not depend on the order the library returned (and is a strict weak ordering).
TEST(ConversationOrderingTests, EveryTieEndsAtTheStableID) {
    std::vector<ConversationRecord> input = {
        record("c", "Notes", 100), record("a", "NOTES", 100), record("d", "notes", 100),
        record("b", "Notes", 100), record("e", "", 100),      record("f", "Other", 100),
    };
    const std::vector<std::string> expected = {"e", "a", "b", "c", "d", "f"};
    std::sort(input.begin(), input.end(),
              [](const auto& x, const auto& y) { return x.stableID < y.stableID; });
    do {
        ASSERT_EQ(idsOf(ConversationOrdering::sorted(input, {})), expected);
    } while (std::next_permutation(input.begin(), input.end(),
                                   [](const auto& x, const auto& y) { return x.stableID < y.stableID; }));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        for (std::size_t j = 0; j < expected.size(); ++j) {
            const auto& x = input[i];
            const auto& y = input[j];
            const bool before = ConversationOrdering::goesBefore(x, y, {});
            EXPECT_FALSE(before && ConversationOrdering::goesBefore(y, x, {})) << x.stableID << y.stableID;
            if (i != j) {
                EXPECT_TRUE(before || ConversationOrdering::goesBefore(y, x, {}));
            }
        }
    }
}

TEST(ConversationOrderingTests, DatesThatAreNotFiniteCountAsOldest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<ConversationRecord> input = {record("nan", "A", nan), record("inf", "B", INFINITY),
                                                   record("real", "C", 10), record("nan2", "A", nan)};
    EXPECT_EQ(idsOf(ConversationOrdering::sorted(input, {})),
              (std::vector<std::string>{"real", "nan", "nan2", "inf"}));
}

}  // namespace
}  // namespace tolva
