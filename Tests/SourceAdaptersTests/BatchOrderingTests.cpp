#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "SourceAdapters/BatchOrdering.h"

namespace tolva {
namespace {

namespace AS = AdapterSupport;

MessageRecord message(std::string conversation, std::int64_t ordinal, Date createdAt) {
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
        message("b", 1, 30), message("a", 1, 20), message("b", 0, 10),
        message("a", 0, 15), message("a", 2, 40),
    };
    AS::sortMessagesInConversationOrder(messages);
    EXPECT_EQ(ids(messages), (std::vector<std::string>{"b:0", "a:0", "a:1", "b:1", "a:2"}));
}

TEST(BatchOrderingTest, DatesThatFallWithOrdinalsStillKeepEachConversationInOrdinalOrder) {
    // Such data makes the pairwise rule inconsistent (a sort with it is undefined behaviour).
    std::vector<MessageRecord> messages;
    for (int c = 0; c < 40; ++c) {
        for (int k = 0; k < 30; ++k)
            messages.push_back(message("c" + std::to_string(c), k, 1000 - k * 7 + c));
    }
    messages.push_back(message("nan", 0, std::nan("")));
    messages.push_back(message("nan", 1, 1));
    AS::sortMessagesInConversationOrder(messages);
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
    std::vector<MessageRecord> messages = {message("x", 0, 5), message("y", 0, 5), message("x", 1, 5),
                                           message("y", 1, 5)};
    AS::sortMessagesInConversationOrder(messages);
    EXPECT_EQ(ids(messages), (std::vector<std::string>{"x:0", "y:0", "x:1", "y:1"}));
}

TEST(BatchOrderingTest, ConversationsNewestFirstAndStable) {
    std::vector<ConversationRecord> conversations(4);
    const Date dates[] = {10, std::nan(""), 30, 10};
    for (int i = 0; i < 4; ++i) {
        conversations[i].stableID = "c" + std::to_string(i);
        conversations[i].updatedAt = dates[i];
    }
    AS::sortConversationsNewestFirst(conversations);
    std::vector<std::string> order;
    for (const auto& c : conversations) order.push_back(c.stableID);
    EXPECT_EQ(order, (std::vector<std::string>{"c2", "c0", "c3", "c1"}));
}

}  // namespace
}  // namespace tolva
