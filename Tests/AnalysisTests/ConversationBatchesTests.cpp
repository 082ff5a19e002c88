#include <gtest/gtest.h>

#include "Analysis/Internal/ConversationBatches.h"

namespace tolva {
namespace {

std::vector<AnalysisConversation> conversationsWith(const std::vector<std::size_t>& messageCounts) {
    std::vector<AnalysisConversation> conversations;
    for (std::size_t count : messageCounts) {
        AnalysisConversation& input = conversations.emplace_back();
        input.conversation.stableID = "c" + std::to_string(conversations.size());
        input.messages.resize(count);
    }
    return conversations;
}

// The message counts of each batch.
std::vector<std::vector<std::size_t>> batchShapes(const std::vector<std::size_t>& messageCounts) {
    const auto conversations = conversationsWith(messageCounts);
    std::vector<std::vector<std::size_t>> shapes;
    for (const auto& batch : buildBatches(conversations, kMaxMessagesPerBatch)) {
        auto& shape = shapes.emplace_back();
        for (const AnalysisConversation& input : batch) shape.push_back(input.messages.size());
    }
    return shapes;
}

TEST(ConversationBatchesTests, FillsBatchesInOrderUpToTheLimitWithoutSplittingAConversation) {
    using Shapes = std::vector<std::vector<std::size_t>>;
    EXPECT_EQ(batchShapes({120, 80, 1}), (Shapes{{120, 80}, {1}}));
    EXPECT_EQ(batchShapes({150, 300, 10}), (Shapes{{150}, {300}, {10}}));
    EXPECT_EQ(batchShapes({200}), (Shapes{{200}}));
    EXPECT_EQ(batchShapes({100, 101}), (Shapes{{100}, {101}}));
    EXPECT_EQ(batchShapes({199, 1, 1}), (Shapes{{199, 1}, {1}}));
    EXPECT_EQ(batchShapes({0, 0, 200, 0}), (Shapes{{0, 0, 200, 0}}));
    EXPECT_EQ(batchShapes({}), Shapes{});
}

TEST(ConversationBatchesTests, ALongConversationCountsOnlyTheMessagesItSends) {
    using Shapes = std::vector<std::vector<std::size_t>>;
    // 250 messages send their newest 200: the batch is full, so neighbours go to batches of their own.
    EXPECT_EQ(batchShapes({5, 250, 5}), (Shapes{{5}, {250}, {5}}));
    EXPECT_EQ(sentMessageCount(conversationsWith({250})[0], kMaxMessagesPerBatch), 200u);
    EXPECT_EQ(sentMessageCount(conversationsWith({7})[0], kMaxMessagesPerBatch), 7u);
}

}  // namespace
}  // namespace tolva
