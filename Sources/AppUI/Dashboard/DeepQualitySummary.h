#pragma once
// The quality section of the report built from the deep analysis's verdicts: a score per verdict,
// the flagged ones, breakdowns by source, model, skill and project, and the flag rate. Pure.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Analysis/ConversationAnalysis.h"
#include "AppCore/AnalyticsFact.h"
#include "AppCore/Records.h"
#include "AppCore/RetroSummary.h"

namespace tolva::DeepQualitySummary {

// The conversations a run sent (or could have sent), with what the scores take from them.
struct RunConversations {
    std::vector<ConversationRecord> conversations;                    // the report's, analysed or not
    std::unordered_map<std::string, std::int64_t> userMessageCounts;  // by conversation id
    FactsByConversation facts;
};

// Each group's count, flagged count, flag rate and mean total score, by flag rate descending;
// groups with equal rates keep the order in which their first score came. A score without a key
// counts nowhere; keys are taken exactly as they are.
std::vector<QualityBreakdown> buildDeepBreakdown(
    const std::vector<ConversationQualityScore>& scores, const std::set<std::string>& flaggedSet,
    const std::function<std::optional<std::string>(const ConversationQualityScore&)>& keyExtractor);

// The same with a score counted once under each distinct name of its conversation's facts of
// `factType`, and nowhere when it has none.
std::vector<QualityBreakdown> buildDeepBreakdownFromFacts(const std::vector<ConversationQualityScore>& scores,
                                                          const std::set<std::string>& flaggedSet,
                                                          const FactsByConversation& factsByConversation,
                                                          AnalyticsFactType factType);

// The section: flagged scores (a frustration or error score above 3) by total descending, equal
// totals in the verdicts' order, with their conversation's user message count; breakdowns over
// every verdict's score (user message count 0); the recommendations unchanged; the flag rate over
// all the run's conversations; marked as a deep analysis. A verdict for a conversation not in the
// run is scored as "Untitled" from Claude Code without a project.
RetroQualitySummary build(const DeepQualityAnalysis& analysis, const RunConversations& run);

}  // namespace tolva::DeepQualitySummary
