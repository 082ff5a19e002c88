#include "AppUI/Dashboard/DeepQualitySummary.h"

#include <algorithm>

namespace tolva::DeepQualitySummary {
namespace {

constexpr const char* kUntitled = "Untitled";

struct Group {
    std::string name;
    std::int64_t total = 0;
    std::int64_t flagged = 0;
    std::int64_t scoreSum = 0;
};

// Groups in the order their first score came.
class Groups {
public:
    void add(const std::string& key, const ConversationQualityScore& score, bool flagged) {
        auto [it, inserted] = positions_.try_emplace(key, groups_.size());
        if (inserted) groups_.push_back({key});
        Group& group = groups_[it->second];
        ++group.total;
        group.flagged += flagged ? 1 : 0;
        group.scoreSum += score.totalScore;
    }

    std::vector<QualityBreakdown> rows() const {
        std::vector<QualityBreakdown> rows;
        rows.reserve(groups_.size());
        for (const Group& group : groups_) {
            const bool counted = group.total >= 1;
            const auto total = static_cast<double>(group.total);
            rows.push_back({group.name, group.total, group.flagged,
                            counted ? static_cast<double>(group.flagged) / total : 0,
                            counted ? static_cast<double>(group.scoreSum) / total : 0});
        }
        std::stable_sort(rows.begin(), rows.end(), [](const QualityBreakdown& a, const QualityBreakdown& b) {
            return a.flagRate > b.flagRate;
        });
        return rows;
    }

private:
    std::vector<Group> groups_;
    std::unordered_map<std::string, std::size_t> positions_;
};

ConversationQualityScore score(
    const ConversationAnalysis& analysis,
    const std::unordered_map<std::string, const ConversationRecord*>& conversations,
    std::int64_t userMessageCount) {
    ConversationQualityScore score;
    score.conversationID = analysis.conversationID;
    auto found = conversations.find(analysis.conversationID);
    const ConversationRecord* conversation = found == conversations.end() ? nullptr : found->second;
    score.conversationTitle = conversation ? conversation->title : kUntitled;
    score.sourceKind = conversation ? conversation->sourceKind : SourceKind::claude;
    score.projectPath = conversation ? conversation->projectPath : std::nullopt;
    score.frustrationScore = analysis.frustrationScore;
    score.errorScore = analysis.errorScore;
    score.userMessageCount = userMessageCount;
    score.totalScore = analysis.frustrationScore + analysis.errorScore;
    score.topSignals = {analysis.summary};
    score.issueCategory = analysis.issueCategory;
    return score;
}

}  // namespace

std::vector<QualityBreakdown> buildDeepBreakdown(
    const std::vector<ConversationQualityScore>& scores, const std::set<std::string>& flaggedSet,
    const std::function<std::optional<std::string>(const ConversationQualityScore&)>& keyExtractor) {
    Groups groups;
    for (const ConversationQualityScore& score : scores) {
        if (auto key = keyExtractor(score))
            groups.add(*key, score, flaggedSet.contains(score.conversationID));
    }
    return groups.rows();
}

std::vector<QualityBreakdown> buildDeepBreakdownFromFacts(const std::vector<ConversationQualityScore>& scores,
                                                          const std::set<std::string>& flaggedSet,
                                                          const FactsByConversation& factsByConversation,
                                                          AnalyticsFactType factType) {
    Groups groups;
    for (const ConversationQualityScore& score : scores) {
        auto facts = factsByConversation.find(score.conversationID);
        if (facts == factsByConversation.end()) continue;
        std::set<std::string> names;
        for (const AnalyticsFact& fact : facts->second) {
            if (fact.factType == factType && names.insert(fact.name).second) {
                groups.add(fact.name, score, flaggedSet.contains(score.conversationID));
            }
        }
    }
    return groups.rows();
}

RetroQualitySummary build(const DeepQualityAnalysis& analysis, const RunConversations& run) {
    std::unordered_map<std::string, const ConversationRecord*> conversations;
    for (const ConversationRecord& conversation : run.conversations) {
        conversations.try_emplace(conversation.stableID, &conversation);
    }
    RetroQualitySummary summary;
    std::vector<ConversationQualityScore> scores;
    for (const ConversationAnalysis& verdict : analysis.conversationAnalyses) {
        scores.push_back(score(verdict, conversations, 0));
        if (!verdict.isFlagged()) continue;
        auto count = run.userMessageCounts.find(verdict.conversationID);
        summary.flaggedConversations.push_back(
            score(verdict, conversations, count == run.userMessageCounts.end() ? 0 : count->second));
    }
    std::stable_sort(summary.flaggedConversations.begin(), summary.flaggedConversations.end(),
                     [](const auto& a, const auto& b) { return a.totalScore > b.totalScore; });

    std::set<std::string> flagged;
    for (const auto& score : summary.flaggedConversations) flagged.insert(score.conversationID);
    summary.bySourceKind = buildDeepBreakdown(scores, flagged, [](const ConversationQualityScore& score) {
        return std::optional<std::string>(rawValue(score.sourceKind));
    });
    summary.byModel = buildDeepBreakdownFromFacts(scores, flagged, run.facts, AnalyticsFactType::model);
    summary.bySkill = buildDeepBreakdownFromFacts(scores, flagged, run.facts, AnalyticsFactType::skill);
    summary.byProject = buildDeepBreakdown(
        scores, flagged, [](const ConversationQualityScore& score) { return score.projectPath; });
    summary.recommendations = analysis.recommendations;
    summary.overallFlagRate = run.conversations.empty()
                                  ? 0
                                  : static_cast<double>(summary.flaggedConversations.size()) /
                                        static_cast<double>(run.conversations.size());
    summary.isDeepAnalysis = true;
    return summary;
}

}  // namespace tolva::DeepQualitySummary
