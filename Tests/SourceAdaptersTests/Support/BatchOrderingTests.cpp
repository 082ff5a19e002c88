#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "SourceAdapters/Support/BatchOrdering.h"

namespace tolva {
namespace {

MessageRecord batchMessage(std::string conversation, std::int64_t ordinal, Date createdAt) {
    MessageRecord m;
    m.stableID = conversation + ":" + std::to_string(ordinal);
    m.conversationID = std::move(conversation);
    m.ordinal = ordinal;
    m.createdAt = createdAt;
    return m;
}

std::vector<std::string> ids(const std::vector<MessageRecord>& messages) {
    std::vector<std::string> result;
    for (const auto& m : messages) result.push_back(m.stableID);
    return result;
}

TEST(BatchOrderingTest, MessagesByOrdinalWithinAndByDateAcrossConversations) {
    std::vector<MessageRecord> messages = {
        batchMessage("b", 1, 30), batchMessage("a", 1, 20), batchMessage("b", 0, 10),
        batchMessage("a", 0, 15), batchMessage("a", 2, 40),
    };
    BatchOrdering::sortMessagesInConversationOrder(messages);
    EXPECT_EQ(ids(messages), (std::vector<std::string>{"b:0", "a:0", "a:1", "b:1", "a:2"}));
}

TEST(BatchOrderingTest, DatesThatFallWithOrdinalsStillKeepEachConversationInOrdinalOrder) {
    // Such data makes the pairwise rule inconsistent (a sort with it is undefined behaviour).
    std::vector<MessageRecord> messages;
    for (int c = 0; c < 40; ++c) {
        for (int k = 0; k < 30; ++k)
            messages.push_back(batchMessage("c" + std::to_string(c), k, 1000 - k * 7 + c));
    }
    messages.push_back(batchMessage("nan", 0, std::nan("")));
    messages.push_back(batchMessage("nan", 1, 1));
    BatchOrdering::sortMessagesInConversationOrder(messages);
    ASSERT_EQ(messages.size(), 40u * 30u + 2u);
    std::map<std::string, std::int64_t> last;
    for (const auto& m : messages) {
        auto [it, added] = last.try_emplace(m.conversationID, m.ordinal);
        if (!added) {
            EXPECT_LT(it->second, m.ordinal) << m.stableID;
            it->second = m.ordinal;
        }
    }
    EXPECT_EQ(messages.back().stableID, "nan:1");  // behind its conversation's undated head
}

TEST(BatchOrderingTest, EqualDatesKeepListOrder) {
    std::vector<MessageRecord> messages = {batchMessage("x", 0, 5), batchMessage("y", 0, 5),
                                           batchMessage("x", 1, 5), batchMessage("y", 1, 5)};
    BatchOrdering::sortMessagesInConversationOrder(messages);
    EXPECT_EQ(ids(messages), (std::vector<std::string>{"x:0", "y:0", "x:1", "y:1"}));
}

// The pairwise rule (ordinal within a conversation, date across) is no strict weak ordering, so no
// standard sort may use it. On random lists the order must still be one the rule allows: a
// permutation, each conversation in ordinal order with equal ordinals in list order, and, where each
// conversation's dates rise with its ordinals, no message after one the rule puts after it.
TEST(BatchOrderingTest, RandomListsGetAStableOrderTheRuleAllows) {
    std::mt19937 random(20260118);
    for (int round = 0; round < 400; ++round) {
        const bool datesRiseWithOrdinals = round % 2 == 0;
        const int conversations = 1 + static_cast<int>(random() % 6);
        std::vector<MessageRecord> messages;
        const int count = static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) {
            const int conversation = static_cast<int>(random() % conversations);
            const std::int64_t ordinal = random() % 12;
            Date date = static_cast<Date>(random() % 8);
            if (datesRiseWithOrdinals) date = static_cast<Date>(ordinal * 3 + conversation % 3);
            if (!datesRiseWithOrdinals && random() % 25 == 0) date = std::nan("");
            messages.push_back(batchMessage("c" + std::to_string(conversation), ordinal, date));
            messages.back().stableID = std::to_string(i);  // the list position, to check stability
        }
        std::vector<MessageRecord> sorted = messages;
        BatchOrdering::sortMessagesInConversationOrder(sorted);

        std::multiset<std::string> before, after;
        for (const auto& m : messages) before.insert(m.stableID);
        for (const auto& m : sorted) after.insert(m.stableID);
        ASSERT_EQ(before, after) << "round " << round;

        std::map<std::string, const MessageRecord*> last;
        for (const auto& m : sorted) {
            auto [it, added] = last.try_emplace(m.conversationID, &m);
            if (!added) {
                const MessageRecord& previous = *it->second;
                ASSERT_TRUE(
                    previous.ordinal < m.ordinal ||
                    (previous.ordinal == m.ordinal && std::stoi(previous.stableID) < std::stoi(m.stableID)))
                    << "round " << round << ": " << previous.stableID << " before " << m.stableID;
                it->second = &m;
            }
        }
        if (!datesRiseWithOrdinals) continue;
        const auto ruleSaysAfter = [](const MessageRecord& a, const MessageRecord& b) {
            return a.conversationID == b.conversationID ? a.ordinal > b.ordinal : a.createdAt > b.createdAt;
        };
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            for (std::size_t j = i + 1; j < sorted.size(); ++j)
                ASSERT_FALSE(ruleSaysAfter(sorted[i], sorted[j]))
                    << "round " << round << ": " << i << " and " << j;
        }
    }
}

TEST(BatchOrderingTest, ConversationsNewestFirstAndStable) {
    std::vector<ConversationRecord> conversations(4);
    const Date dates[] = {10, std::nan(""), 30, 10};
    for (int i = 0; i < 4; ++i) {
        conversations[i].stableID = "c" + std::to_string(i);
        conversations[i].updatedAt = dates[i];
    }
    BatchOrdering::sortConversationsNewestFirst(conversations);
    std::vector<std::string> order;
    for (const auto& c : conversations) order.push_back(c.stableID);
    EXPECT_EQ(order, (std::vector<std::string>{"c2", "c0", "c3", "c1"}));
}

}  // namespace
}  // namespace tolva
