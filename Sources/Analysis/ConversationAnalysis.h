#pragma once
// The deep analysis's inputs and results: conversations with their messages and facts in, one
// verdict per judged conversation and the model's recommendations out.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/Records.h"
#include "AppCore/RetroSummary.h"
#include "Platform/Json.h"

namespace tolva {

struct AnalysisConversation {
    ConversationRecord conversation;
    std::vector<MessageRecord> messages;
};

// A conversation's stable id → its analytics facts; a conversation without an entry has none.
using FactsByConversation = std::unordered_map<std::string, std::vector<AnalyticsFact>>;

// One conversation's verdict, as the model returned it (scores and category are not range-checked).
struct ConversationAnalysis {
    static constexpr std::int64_t flagThreshold = 4;

    std::string conversationID;
    std::int64_t frustrationScore = 1;  // 1 none … 10 extreme
    std::int64_t errorScore = 1;        // 1 none … 10 severe or repeated
    std::string issueCategory;
    std::string summary;
    std::optional<std::string> keyQuote;
    std::optional<std::string> suggestedAction;

    // Flagged when either score reaches the threshold.
    bool isFlagged() const { return frustrationScore >= flagThreshold || errorScore >= flagThreshold; }
    bool operator==(const ConversationAnalysis&) const = default;
};

struct DeepQualityAnalysis {
    std::vector<ConversationAnalysis> conversationAnalyses;
    std::vector<QualityRecommendation> recommendations;

    bool operator==(const DeepQualityAnalysis&) const = default;
};

// Keys equal to the field names; absent optional fields are left out.
void to_json(Json& j, const ConversationAnalysis& v);

}  // namespace tolva
