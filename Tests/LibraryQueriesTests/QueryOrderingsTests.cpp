/*
 * Tests the comparators in QueryOrderings directly on hand-built records, without a database. It
 * covers plain text order (case, digits, prefixes, composed and decomposed accents), conversations
 * by update, creation, title and stable id, and messages by time, conversation and ordinal. It
 * also covers JSON rows by value and name, and several summary row kinds. The sorts go through
 * `std::stable_sort` or `sortConversations`, so the expected orders also pin down which ties keep
 * their input order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "JSONValuePrinter.h"
#include "LibraryQueries/Internal/QueryOrderings.h"

namespace tolva {
namespace {

using ::testing::ElementsAre;

// Sets only the id, the two dates and the title; every other field keeps its default.
ConversationRecord conversation(const std::string& id, Date updatedAt, Date createdAt,
                                const std::string& title) {
    ConversationRecord record;
    record.stableID = id;
    record.updatedAt = updatedAt;
    record.createdAt = createdAt;
    record.title = title;
    return record;
}

std::vector<std::string> ids(const std::vector<ConversationRecord>& conversations) {
    std::vector<std::string> result;
    for (const ConversationRecord& record : conversations) result.push_back(record.stableID);
    return result;
}

TEST(QueryOrderingsTests, PlainTextOrder) {
    // Uppercase sorts before lowercase: "Z" before "a", with no case folding.
    EXPECT_TRUE(QueryOrderings::plainTextLess("Zed", "alpha"));
    // Digits compare as characters, so "item10" comes before "item9", since '1' < '9'.
    EXPECT_TRUE(QueryOrderings::plainTextLess("item10", "item9"));
    EXPECT_TRUE(QueryOrderings::plainTextLess("ab", "abc"));
    // The composed é and e plus a combining accent compare equal both ways: neither is less.
    EXPECT_FALSE(QueryOrderings::plainTextLess("caf\u00e9", "cafe\u0301"));
    EXPECT_FALSE(QueryOrderings::plainTextLess("cafe\u0301", "caf\u00e9"));
    EXPECT_TRUE(QueryOrderings::plainTextLess("cafz", "cafe\u0301"));  // compared as the composed é
}

TEST(QueryOrderingsTests, ConversationsByDatesThenTitle) {
    std::vector<ConversationRecord> records{
        conversation("claude:old", 100, 50, "A"),  conversation("claude:lower", 200, 50, "alpha"),
        conversation("claude:a", 200, 50, "Same"), conversation("claude:upper", 200, 50, "Alpha"),
        conversation("claude:B", 200, 50, "Same"), conversation("claude:created", 200, 60, "zzz"),
        conversation("claude:new", 300, 10, "m"),
    };
    QueryOrderings::sortConversations(records);
    // Newer update first even when created earlier; then newer creation; titles ignoring case
    // keep their input order ("alpha" before "Alpha"); exactly equal titles by stable id.
    EXPECT_THAT(ids(records), ElementsAre("claude:new", "claude:created", "claude:lower", "claude:upper",
                                          "claude:B", "claude:a", "claude:old"));

    // Titles equal ignoring case keep their input order, even against stable-id order: "2" stays
    // before "1".
    std::vector<ConversationRecord> reversed{conversation("2", 1, 1, "Alpha"),
                                             conversation("1", 1, 1, "alpha")};
    QueryOrderings::sortConversations(reversed);
    EXPECT_THAT(ids(reversed), ElementsAre("2", "1"));

    // Exactly equal titles interleaved with a differently cased one: equal titles trade places by
    // stable id, the other stays where it stood.
    std::vector<ConversationRecord> mixed{conversation("c", 1, 1, "T"), conversation("x", 1, 1, "t"),
                                          conversation("a", 1, 1, "T")};
    // "c" and "a" have the exact title "T" and swap by id; "x", titled "t", keeps the middle
    // place.
    QueryOrderings::sortConversations(mixed);
    EXPECT_THAT(ids(mixed), ElementsAre("a", "x", "c"));
}

TEST(QueryOrderingsTests, MessagesNewestFirstThenConversationAndOrdinal) {
    auto message = [](const std::string& conversationID, std::int64_t ordinal, Date createdAt) {
        MessageRecord record;
        record.conversationID = conversationID;
        record.ordinal = ordinal;
        record.createdAt = createdAt;
        record.stableID = conversationID + ":" + std::to_string(ordinal);
        return record;
    };
    std::vector<MessageRecord> messages{message("b", 1, 10), message("a", 2, 10), message("a", 1, 10),
                                        message("z", 0, 20)};
    // The newest message comes first (z at 20). At the same time, conversation id orders a before
    // b, then ordinal orders a:1 before a:2.
    std::stable_sort(messages.begin(), messages.end(), QueryOrderings::sortMessages);
    std::vector<std::string> order;
    for (const MessageRecord& record : messages) order.push_back(record.stableID);
    EXPECT_THAT(order, ElementsAre("z:0", "a:1", "a:2", "b:1"));
}

TEST(QueryOrderingsTests, NamedObjectsByValueThenName) {
    using Object = JSONValue::Object;
    // The larger value comes first: "valued" (12) leads. The count-3 rows follow, by name: empty,
    // A, a, b, then "display". The row with text count "7" falls after them, and the non-object
    // comes last.
    std::vector<JSONValue> items{
        Object{{"name", "b"}, {"conversation_count", 3}},
        Object{{"name", "A"}, {"conversation_count", 3}},
        Object{{"name", "a"}, {"conversation_count", 3}},
        Object{{"display_name", "counted as text"}, {"conversation_count", "7"}, {"value", 1}},
        Object{{"name", "valued"}, {"value", 12}},
        Object{{"conversation_count", 3}},
        JSONValue("not an object"),
        Object{{"name", 5}, {"display_name", "display"}, {"conversation_count", 3}},
    };
    std::stable_sort(items.begin(), items.end(), QueryOrderings::sortNamedObjectsByValueThenName);
    EXPECT_EQ(items[0], JSONValue(Object{{"name", "valued"}, {"value", 12}}));
    EXPECT_EQ(items[1], JSONValue(Object{{"conversation_count", 3}}));  // no name: the empty name first
    EXPECT_EQ(*items[2].member("name")->stringValue(), "A");
    EXPECT_EQ(*items[3].member("name")->stringValue(), "a");
    EXPECT_EQ(*items[4].member("name")->stringValue(), "b");
    // A non-string name falls back to display_name, and "display" sorts after "b".
    EXPECT_EQ(*items[5].member("display_name")->stringValue(), "display");
    EXPECT_EQ(*items[6].member("display_name")->stringValue(), "counted as text");
    EXPECT_EQ(items[7], JSONValue("not an object"));

    std::vector<JSONValue> names{Object{{"name", "b"}}, Object{{"display_name", "A"}}, Object{{"name", "c"}}};
    // The alphabetical sort also reads display_name when there is no name, so "A" comes before
    // "b".
    std::stable_sort(names.begin(), names.end(), QueryOrderings::sortNamedObjectsAlphabetically);
    EXPECT_EQ(*names[0].member("display_name")->stringValue(), "A");
}

TEST(QueryOrderingsTests, RetroRows) {
    auto usage = [](const std::string& name, double reported, double estimated, double tokens) {
        RetroModelUsageSummary row;
        row.modelName = name;
        row.totalCostUSD = reported;
        row.estimatedCostUSD = estimated;
        row.totalInputTokens = tokens;
        return row;
    };
    // Shown cost 2.5 (no estimate) before shown cost 1.0 (the estimate, although 9.0 was reported);
    // a negative estimate counts as none; equal costs by tokens, then by name ignoring case.
    std::vector<RetroModelUsageSummary> billing{usage("b", 9, 1, 0), usage("a", 2.5, 0, 0),
                                                usage("c", 3, -1, 0), usage("Z", 1, 0, 5),
                                                usage("y", 1, 0, 5)};
    // Shown costs are b 1, a 2.5, c 3 (estimate −1 ignored), Z 1 and y 1. That gives c, then a,
    // then the cost-1 rows: y and Z have 5 tokens and beat b's 0, with y before Z ignoring case.
    std::stable_sort(billing.begin(), billing.end(), [](const auto& lhs, const auto& rhs) {
        return QueryOrderings::sortBillingRows(lhs, rhs);
    });
    std::vector<std::string> names;
    for (const auto& row : billing) names.push_back(row.modelName);
    EXPECT_THAT(names, ElementsAre("c", "a", "y", "Z", "b"));
    // A positive estimate replaces the reported cost; an estimate of 0 leaves the reported 2.5.
    EXPECT_EQ(QueryOrderings::billingDisplayCost(9, 1), 1);
    EXPECT_EQ(QueryOrderings::billingDisplayCost(2.5, 0), 2.5);

    RetroProjectSummary small{"alpha", 2}, large{"Zed", 5}, sameCount{"Beta", 2};
    // A larger count comes first. With equal counts, names compare ignoring case, so "alpha"
    // precedes "Beta" even though 'B' < 'a' bytewise.
    EXPECT_TRUE(QueryOrderings::compareProjects(large, small));
    EXPECT_TRUE(QueryOrderings::compareProjects(small, sameCount));
    EXPECT_FALSE(QueryOrderings::compareProjects(sameCount, small));

    RetroModelSpeedSummary fast, slow, nan;
    fast.modelName = "b";
    fast.outputTokensPerSecond = 90;
    slow.modelName = "a";
    slow.outputTokensPerSecond = 10;
    nan.modelName = "0";
    nan.outputTokensPerSecond = std::nan("");
    // Faster first: 90 before 10, with the NaN speed placed after both.
    std::vector<RetroModelSpeedSummary> speeds{nan, slow, fast};
    std::stable_sort(speeds.begin(), speeds.end(), QueryOrderings::sortModelSpeedSummaries);
    EXPECT_EQ(speeds[0].modelName, "b");
    EXPECT_EQ(speeds[2].modelName, "0");  // a missing figure sorts last

    QualityBreakdown flagged, calm;
    flagged.flagRate = 0.5;
    // A row with a set flag rate, or a set total score, sorts before one left at its defaults.
    EXPECT_TRUE(QueryOrderings::sortQualityBreakdowns(flagged, calm));
    ConversationQualityScore high, low;
    high.totalScore = 7;
    EXPECT_TRUE(QueryOrderings::sortQualityScores(high, low));
}

}  // namespace
}  // namespace tolva
