#pragma once
// The records of the retro report (the analysis report over a set of conversations and a time
// range). Plain values: token counts and money are floats, money in US dollars, latencies in
// milliseconds. Rows that the dashboard tells apart carry an `id()` computed on each access.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/Kinds.h"
#include "Platform/Date.h"
#include "Platform/Json.h"

namespace tolva {

// Conversations per project; `name` is the normalised folder path and its own identity (case kept).
struct RetroProjectSummary {
    std::string name;
    std::int64_t conversationCount = 0;

    const std::string& id() const { return name; }
    bool operator==(const RetroProjectSummary&) const = default;
};

// Conversations per model, tool, skill, command, hook, MCP server, plugin or connector.
struct RetroFacetSummary {
    std::string name;
    std::int64_t conversationCount = 0;

    std::string id() const;  // `name` lower-cased
    bool operator==(const RetroFacetSummary&) const = default;
};

// One row per source kind.
struct RetroSubscriptionSummary {
    SourceKind sourceKind = SourceKind::codex;
    std::int64_t conversationCount = 0;
    std::vector<std::string> modelNames;

    std::string id() const { return std::string(rawValue(sourceKind)); }
    bool operator==(const RetroSubscriptionSummary&) const = default;
};

// Token use and cost per model; the estimate comes from the model price table.
struct RetroModelUsageSummary {
    std::string modelName;
    std::int64_t conversationCount = 0;
    double totalInputTokens = 0;
    double totalOutputTokens = 0;
    double totalCostUSD = 0;
    double estimatedCostUSD = 0;

    std::string id() const;  // `modelName` lower-cased
    bool operator==(const RetroModelUsageSummary&) const = default;
};

// Token use and cost per project.
struct RetroProjectUsageSummary {
    std::string name;
    std::int64_t conversationCount = 0;
    double totalInputTokens = 0;
    double totalOutputTokens = 0;
    double totalCostUSD = 0;
    double estimatedCostUSD = 0;
    std::vector<std::string> modelNames;

    std::string id() const;  // `name` lower-cased
    bool operator==(const RetroProjectUsageSummary&) const = default;
};

// Answer speed per model.
struct RetroModelSpeedSummary {
    std::string modelName;
    std::int64_t conversationCount = 0;
    double totalOutputTokens = 0;
    double avgLatencyMS = 0;
    double medianLatencyMS = 0;
    double outputTokensPerSecond = 0;

    std::string id() const;  // `modelName` lower-cased
    bool operator==(const RetroModelSpeedSummary&) const = default;
};

// The quality verdict on one conversation. `totalScore` is stored, not derived: whoever sets a
// score sets it to frustrationScore + errorScore again.
struct ConversationQualityScore {
    std::string conversationID;
    std::string conversationTitle;
    SourceKind sourceKind = SourceKind::codex;
    std::optional<std::string> projectPath;  // as stored on the conversation
    std::int64_t frustrationScore = 0;
    std::int64_t errorScore = 0;
    std::int64_t userMessageCount = 0;
    std::int64_t totalScore = 0;
    std::vector<std::string> topSignals;
    std::optional<std::string> issueCategory;  // set only by the deep analysis

    const std::string& id() const { return conversationID; }
    bool operator==(const ConversationQualityScore&) const = default;
};

// The flag rate of one group of scored conversations (a source kind, model, skill or project).
struct QualityBreakdown {
    std::string name;
    std::int64_t totalConversations = 0;
    std::int64_t flaggedConversations = 0;
    double flagRate = 0;      // flagged / total, 0 for an empty group
    double averageScore = 0;  // mean totalScore, 0 for an empty group

    std::string id() const;  // `name` lower-cased
    bool operator==(const QualityBreakdown&) const = default;
};

enum class RecommendationType {
    editInstructions,
    addSkill,
    removeSkill,
    switchModel,
    switchTool,
    rewritePrompt
};
template <>
struct EnumText<RecommendationType> {
    static constexpr std::array<std::string_view, 6> raw = {
        "editInstructions", "addSkill", "removeSkill", "switchModel", "switchTool", "rewritePrompt"};
};

// One recommendation of the deep quality analysis.
struct QualityRecommendation {
    std::string id;
    RecommendationType type = RecommendationType::editInstructions;
    std::string title;
    std::string detail;
    std::string actionLabel;
    std::optional<std::string> actionContext;  // the file path, skill or model concerned
    std::optional<std::string> draftContent;   // for rewritePrompt and editInstructions
    std::int64_t severity = 1;                 // 1 minor, 2 moderate, 3 important

    bool operator==(const QualityRecommendation&) const = default;
};

// The quality section of the report.
struct RetroQualitySummary {
    std::vector<ConversationQualityScore> flaggedConversations;
    std::vector<QualityBreakdown> bySourceKind;
    std::vector<QualityBreakdown> byModel;
    std::vector<QualityBreakdown> bySkill;
    std::vector<QualityBreakdown> byProject;
    std::vector<QualityRecommendation> recommendations;  // empty for local scoring
    double overallFlagRate = 0;
    bool isDeepAnalysis = false;

    bool operator==(const RetroQualitySummary&) const = default;
};

// Activity on one day; `date` is the start of the day and the row's identity.
struct RetroDailyActivity {
    Date date = 0;
    std::int64_t conversationCount = 0;
    std::int64_t messageCount = 0;

    Date id() const { return date; }
    bool operator==(const RetroDailyActivity&) const = default;
};

// The retro report.
struct RetroSummary {
    std::int64_t conversationCount = 0;
    std::int64_t messageCount = 0;
    std::int64_t projectCount = 0;
    std::int64_t unassignedConversationCount = 0;
    std::vector<RetroProjectSummary> projects;
    std::vector<RetroFacetSummary> models;
    std::vector<RetroFacetSummary> tools;
    std::vector<RetroFacetSummary> skills;
    std::vector<RetroFacetSummary> commands;
    std::vector<RetroFacetSummary> hooks;
    std::vector<RetroFacetSummary> mcps;
    std::vector<RetroFacetSummary> plugins;
    std::vector<RetroFacetSummary> connectors;  // use of each writer connector, from the links
    std::vector<RetroModelSpeedSummary> modelSpeed;
    double totalInputTokens = 0;
    double totalOutputTokens = 0;
    double totalCostUSD = 0;
    double totalEstimatedCostUSD = 0;
    std::vector<RetroSubscriptionSummary> subscriptions;
    std::vector<RetroModelUsageSummary> modelUsage;
    std::vector<RetroProjectUsageSummary> projectUsage;
    std::optional<RetroQualitySummary> quality;  // absent when not computed
    std::vector<RetroDailyActivity> dailyActivity;

    bool operator==(const RetroSummary&) const = default;
};

// JSON form of RecommendationType: one string with the raw text; decoding any other text throws
// DecodingError.
void to_json(Json& j, RecommendationType v);
void from_json(const Json& j, RecommendationType& v);

}  // namespace tolva
