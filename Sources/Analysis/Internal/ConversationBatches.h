#pragma once
// Splitting the conversations to judge into requests of bounded size.
#include <cstddef>
#include <span>
#include <vector>

#include "Analysis/ConversationAnalysis.h"

namespace tolva {

// At most this many messages go into one request, and at most this many of one conversation (its
// newest).
inline constexpr std::size_t kMaxMessagesPerBatch = 200;

// How many of the conversation's messages a request carries: all of them, or the newest `maximum`.
std::size_t sentMessageCount(const AnalysisConversation& conversation, std::size_t maximum);

// Consecutive runs of the conversations, in the given order, never split: a conversation joins the
// current batch unless its sent messages would take the batch past `maxMessagesPerBatch`, and then
// starts the next one. A batch holding exactly the maximum stays whole.
std::vector<std::span<const AnalysisConversation>> buildBatches(
    std::span<const AnalysisConversation> conversations, std::size_t maxMessagesPerBatch);

}  // namespace tolva
