#pragma once
// The words of the read-only command line that the library query service also takes as
// arguments. Each is parsed and printed by its raw text (exact, case-sensitive) through
// rawValue / enumFromRaw / allCases of AppCore/EnumText.h.
#include <array>
#include <string_view>

#include "AppCore/EnumText.h"

namespace tolva {

enum class TolvaListEntity {
    clients,
    installations,
    models,
    projects,
    conversations,
    tools,
    skills,
    messages
};
enum class TolvaGetEntity { conversation, message, installation };
enum class TolvaSearchEntity { conversations, messages };
enum class TolvaAnalyzeMode { breakdown, trend, cooccurrence, speed, usage };
enum class TolvaAnalyzeDimension { client, model, project, tool, skill };
enum class TolvaMetric {
    conversationCount,
    messageCount,
    inputTokens,
    outputTokens,
    totalTokens,
    costUSD,
    latencyMS
};
enum class TolvaTrendBucket { day, week };
enum class TolvaOutputFormat { json, text };

template <>
struct EnumText<TolvaListEntity> {
    static constexpr std::array<std::string_view, 8> raw = {
        "clients", "installations", "models", "projects", "conversations", "tools", "skills", "messages"};
};
template <>
struct EnumText<TolvaGetEntity> {
    static constexpr std::array<std::string_view, 3> raw = {"conversation", "message", "installation"};
};
template <>
struct EnumText<TolvaSearchEntity> {
    static constexpr std::array<std::string_view, 2> raw = {"conversations", "messages"};
};
template <>
struct EnumText<TolvaAnalyzeMode> {
    static constexpr std::array<std::string_view, 5> raw = {"breakdown", "trend", "cooccurrence", "speed",
                                                            "usage"};
};
template <>
struct EnumText<TolvaAnalyzeDimension> {
    static constexpr std::array<std::string_view, 5> raw = {"client", "model", "project", "tool", "skill"};
};
template <>
struct EnumText<TolvaMetric> {
    static constexpr std::array<std::string_view, 7> raw = {
        "conversation_count", "message_count", "input_tokens", "output_tokens",
        "total_tokens",       "cost_usd",      "latency_ms"};
};
template <>
struct EnumText<TolvaTrendBucket> {
    static constexpr std::array<std::string_view, 2> raw = {"day", "week"};
};
template <>
struct EnumText<TolvaOutputFormat> {
    static constexpr std::array<std::string_view, 2> raw = {"json", "text"};
};

}  // namespace tolva
