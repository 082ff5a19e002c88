#pragma once
// The texts the deep analysis sends: the two system prompts and the user messages built from the
// conversations, their facts and the verdicts. Pure functions, apart from the instruction-file
// look-up on disk.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Analysis/ConversationAnalysis.h"

namespace tolva {

extern const std::string_view kAnalysisSystemPrompt;
extern const std::string_view kRecommendationsSystemPrompt;

// One conversation as the model reads it: a header (id, title, source, project, model names from
// its facts, full message count), then its newest `kMaxMessagesPerBatch` messages in ordinal order,
// each cut to its first 2000 characters.
std::string conversationBlock(const AnalysisConversation& conversation, const FactsByConversation& facts);

// "Analyze these conversations:", a blank line and the batch's blocks separated by blank lines.
std::string batchUserMessage(std::span<const AnalysisConversation> batch, const FactsByConversation& facts);

// The request for recommendations: the flagged verdicts with their conversations' titles and
// sources, the model names of their facts with counts and average error scores, and the
// instruction files found in their projects. Absent when no verdict is flagged.
std::optional<std::string> recommendationsUserMessage(const std::vector<ConversationAnalysis>& analyses,
                                                      std::span<const AnalysisConversation> conversations,
                                                      const FactsByConversation& facts);

}  // namespace tolva
