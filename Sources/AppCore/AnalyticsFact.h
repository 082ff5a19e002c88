#pragma once
// The analytics fact model: one small observation derived from an imported conversation, and the
// filter and query records every analytics read shares.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AppCore/Kinds.h"
#include "AppCore/Records.h"
#include "Platform/Date.h"

namespace tolva {

enum class AnalyticsFactType {
    client,
    model,
    tool,
    command,
    skill,
    hook,
    mcp,
    systemPrompt,
    inputTokens,
    outputTokens,
    totalTokens,
    costUSD,
    latencyMS
};
template <>
struct EnumText<AnalyticsFactType> {
    static constexpr std::array<std::string_view, 13> raw = {
        "client",        "model",        "tool",          "command",      "skill",    "hook",      "mcp",
        "system_prompt", "input_tokens", "output_tokens", "total_tokens", "cost_usd", "latency_ms"};
};

struct AnalyticsFact {
    std::string id;
    std::string conversationID;
    std::optional<std::string> messageID;
    SourceKind sourceKind = SourceKind::codex;
    std::optional<std::string> projectPath;  // normalised
    Date observedAt = 0;
    AnalyticsFactType factType = AnalyticsFactType::client;
    std::string name;
    std::optional<std::string> valueText;
    std::optional<double> valueNumber;
    std::optional<std::string> unit;
    std::optional<std::string> excerpt;
    std::optional<std::string> sourcePath;
    std::optional<std::string> rawPayloadJSON;

    bool operator==(const AnalyticsFact&) const = default;
};

// An empty set places no restriction; non-empty sets combine with AND. The date range is inclusive.
struct AnalyticsFilters {
    std::set<SourceKind> sourceKinds;
    std::set<std::string> installationIDs;
    std::set<std::string> conversationIDs;
    std::set<std::string> projectPaths;
    std::set<std::string> models;
    std::set<std::string> tools;
    std::set<std::string> skills;
    bool includeHidden = false;
    std::optional<Date> since;
    std::optional<Date> until;

    bool operator==(const AnalyticsFilters&) const = default;
};

// A request for stored facts; an empty `factTypes` means every type.
struct AnalyticsFactQuery {
    std::set<AnalyticsFactType> factTypes;
    AnalyticsFilters filters;
    std::optional<std::int64_t> limit;
    std::int64_t offset = 0;

    bool operator==(const AnalyticsFactQuery&) const = default;
};

struct MessageQuery {
    std::string searchText;
    AnalyticsFilters filters;
    std::optional<std::int64_t> limit;
    std::int64_t offset = 0;

    bool operator==(const MessageQuery&) const = default;
};

// One conversation with everything that belongs to it (the retro inputs).
struct RetroConversationInput {
    ConversationRecord conversation;
    std::vector<MessageRecord> messages;
    std::vector<RawSourceBlob> rawBlobs;

    bool operator==(const RetroConversationInput&) const = default;
};

void to_json(Json& j, AnalyticsFactType v);
void from_json(const Json& j, AnalyticsFactType& v);
void to_json(Json& j, const AnalyticsFact& v);
void from_json(const Json& j, AnalyticsFact& v);
void to_json(Json& j, const AnalyticsFilters& v);
void from_json(const Json& j, AnalyticsFilters& v);

}  // namespace tolva
