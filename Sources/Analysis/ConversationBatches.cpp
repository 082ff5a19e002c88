#include "Analysis/Internal/ConversationBatches.h"

#include <algorithm>

namespace tolva {

std::size_t sentMessageCount(const AnalysisConversation& conversation, std::size_t maximum) {
    return std::min(conversation.messages.size(), maximum);
}

std::vector<std::span<const AnalysisConversation>> buildBatches(
    std::span<const AnalysisConversation> conversations, std::size_t maxMessagesPerBatch) {
    std::vector<std::span<const AnalysisConversation>> batches;
    std::size_t start = 0;
    std::size_t total = 0;
    for (std::size_t i = 0; i < conversations.size(); ++i) {
        const std::size_t count = sentMessageCount(conversations[i], maxMessagesPerBatch);
        if (total + count > maxMessagesPerBatch && i > start) {
            batches.push_back(conversations.subspan(start, i - start));
            start = i;
            total = 0;
        }
        total += count;
    }
    if (start < conversations.size()) batches.push_back(conversations.subspan(start));
    return batches;
}

}  // namespace tolva
