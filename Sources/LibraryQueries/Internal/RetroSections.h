#pragma once
// The sections of the retro report built from what the report read of its conversations: answer
// speed per model, billing per source, model and project, the local quality summary and the
// activity per day. Pure functions of `RetroInputs`; none fails.
//
// Messages are not kept: the report reads them once, conversation by conversation, and keeps of
// each only what the sections use (its count, its quality score and the latency its timing gives).
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/Records.h"
#include "AppCore/RetroSummary.h"
#include "LibraryQueries/Internal/FactReads.h"

namespace tolva {

// One fact of a report's conversation as the sections read it.
struct RetroFact {
    AnalyticsFactType type = AnalyticsFactType::model;
    std::uint32_t name = 0;  // in RetroInputs::names
    // NaN for a fact without a number (the library stores no NaN: it reads back as none). Millions
    // of facts are held at once, so no optional's flag widens each.
    double value = std::numeric_limits<double>::quiet_NaN();

    bool hasValue() const { return !std::isnan(value); }
};

// What the sections read of the report's conversations; every list is indexed like `conversations`.
struct RetroInputs {
    std::vector<ConversationRecord> conversations;  // the report's order: most recently updated first
    NameTable names;                                // fact names, canonically distinct
    // Every conversation's facts: conversation i's are factsOf[i] (facts(i)), which views the lists
    // of `factStorage`, where each conversation's facts lie together.
    std::vector<std::vector<RetroFact>> factStorage;
    std::vector<std::span<RetroFact>> factsOf;
    std::vector<std::int64_t> messageCounts;  // messages the library holds
    // The mean gap from a user message to the reply after it; 0 without any (or without messages).
    std::vector<double> messageTimingLatencyMS;
    // The local quality score, whose fields naming the conversation need not be set (the quality
    // summary names its flagged conversations from `conversations`); absent for a conversation
    // without messages, which is not scored.
    std::vector<std::optional<ConversationQualityScore>> scores;

    // Sized for `conversations`, every figure empty.
    void resize();
    std::span<const RetroFact> facts(std::size_t conversation) const { return factsOf[conversation]; }
};

namespace RetroSections {

// The row name of conversations without model facts in the billing rows.
inline constexpr const char* kUnknownModel = "Unknown";
// The project key of conversations without a project in the billing rows.
inline constexpr const char* kNoProject = "No Project";

// Per model named in a conversation with a latency above 0: its latency (the sum of its latency
// facts when above 0, else its message timing) and its output tokens, counted whole for each of
// its models. Faster output first, then model names in the localized order.
std::vector<RetroModelSpeedSummary> buildModelSpeedSummaries(const RetroInputs& inputs);

// Tokens and reported cost per source, model and project, with the price table's estimate, into
// the summary's totals, subscriptions, model usage and project usage; a conversation's tokens and
// cost are shared equally among its models.
void buildBillingSummaries(const RetroInputs& inputs, RetroSummary& summary);

// The flagged conversations (highest score first) and the flag rates by source, model, skill and
// project. Conversations that were not scored count in every total.
RetroQualitySummary buildQualitySummary(const RetroInputs& inputs);

// Conversations and messages per local calendar day of the last update, earliest day first; days
// without conversations are left out.
std::vector<RetroDailyActivity> buildDailyActivity(const RetroInputs& inputs);

}  // namespace RetroSections
}  // namespace tolva
