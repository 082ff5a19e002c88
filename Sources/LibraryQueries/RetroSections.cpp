/*
 * Turns the report's inputs into its speed, billing, quality and daily-activity sections. The
 * inputs are the conversations plus their facts, message counts, timing latencies and quality
 * scores, each held in a vector indexed by conversation position. Each build function walks the
 * conversations once and adds into a std::map or a first-seen-ordered Rows. It then sorts the
 * results with the shared orderings; the stable sorts leave equal rows in the order they were
 * added. RetroInputs::resize must run after the conversations are filled and before any
 * per-conversation value is written, because every section indexes those vectors by conversation
 * position.
 */
#include "LibraryQueries/Internal/RetroSections.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

#include "AppCore/ConversationProjectGrouping.h"
#include "AppCore/ConversationQualityScorer.h"
#include "AppCore/ModelPricing.h"
#include "LibraryQueries/Internal/QueryOrderings.h"
#include "LibraryQueries/Internal/SpeedFigures.h"
#include "Platform/Calendar.h"

namespace tolva {

// Gives every per-conversation vector one empty slot per conversation and drops stored facts, so
// any facts, counts, latencies or scores written before this call are lost.
void RetroInputs::resize() {
    const std::size_t count = conversations.size();
    factStorage.clear();
    factsOf.assign(count, {});
    messageCounts.assign(count, 0);
    messageTimingLatencyMS.assign(count, 0);
    scores.assign(count, std::nullopt);
}

namespace RetroSections {
namespace {

// The sum of the numbers of a conversation's facts of one type, and whether any fact had one.
struct FactSum {
    double sum = 0;
    bool any = false;
};

// Facts without a number are skipped, so a conversation whose only latency fact has no value gives
// any = false and sum 0, which callers can tell apart from a real zero.
FactSum sumOf(std::span<const RetroFact> facts, AnalyticsFactType type) {
    FactSum result;
    for (const RetroFact& fact : facts) {
        if (fact.type != type || !fact.hasValue()) continue;
        result.sum += fact.value;
        result.any = true;
    }
    return result;
}

// The distinct names of a conversation's facts of one type, in the order first seen.
std::vector<std::uint32_t> namesOf(std::span<const RetroFact> facts, AnalyticsFactType type) {
    // The linear search keeps the first-seen order and drops repeats; a conversation naming one
    // model in three facts yields that model once.
    std::vector<std::uint32_t> names;
    for (const RetroFact& fact : facts) {
        if (fact.type == type && std::find(names.begin(), names.end(), fact.name) == names.end())
            names.push_back(fact.name);
    }
    return names;
}

// Repeated ids are not removed here; callers pass sets already kept distinct by insertDistinct.
std::vector<std::string> plainTextSorted(const RetroInputs& inputs, const std::vector<std::uint32_t>& ids) {
    std::vector<std::string> names;
    names.reserve(ids.size());
    for (std::uint32_t id : ids) names.push_back(inputs.names.name(id));
    std::sort(names.begin(), names.end(), QueryOrderings::plainTextLess);
    return names;
}

// Appends only ids not yet present, so the set stays free of repeats and keeps the order ids first
// arrived.
void insertDistinct(std::vector<std::uint32_t>& set, const std::vector<std::uint32_t>& ids) {
    for (std::uint32_t id : ids) {
        if (std::find(set.begin(), set.end(), id) == set.end()) set.push_back(id);
    }
}

// Rows kept in the order their keys first came, so equal rows keep one order from run to run.
template <class Row>
class Rows {
public:
    // A new key takes the next index and a default Row; a known key returns its existing row. The
    // returned reference is valid only until another new key is added, because emplace_back may
    // move rows_.
    Row& operator[](const std::string& key) {
        auto [found, inserted] = index_.try_emplace(key, rows_.size());
        if (inserted) rows_.emplace_back(key, Row{});
        return rows_[found->second].second;
    }
    const std::vector<std::pair<std::string, Row>>& rows() const { return rows_; }

private:
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<std::pair<std::string, Row>> rows_;
};

// The figures of a model or project row, with the model names seen.
struct Usage {
    RetroModelUsageSummary figures;
    std::vector<std::uint32_t> modelNames;

    // Each call counts one conversation; callers pass either whole figures or one model's equal
    // share of them.
    void add(double input, double output, double cost, double estimate) {
        figures.conversationCount += 1;
        figures.totalInputTokens += input;
        figures.totalOutputTokens += output;
        figures.totalCostUSD += cost;
        figures.estimatedCostUSD += estimate;
    }
};

struct Subscription {
    std::int64_t conversationCount = 0;
    std::vector<std::uint32_t> modelNames;
};

struct QualityTally {
    std::int64_t total = 0;
    std::int64_t flagged = 0;
    std::int64_t scoreSum = 0;
};

// Holds references to the inputs and the flag vector, so both must outlive the breakdown.
class QualityBreakdowns {
public:
    QualityBreakdowns(const RetroInputs& inputs, const std::vector<bool>& flagged)
        : inputs_(inputs), flagged_(flagged) {}

    // An unscored conversation still counts in total but adds nothing to scoreSum, so it lowers
    // the average: one conversation scored 80 and one unscored give an average of 40.
    void count(std::size_t conversation, const std::string& key) {
        QualityTally& tally = tallies_[key];
        tally.total += 1;
        if (flagged_[conversation]) tally.flagged += 1;
        if (const auto& score = inputs_.scores[conversation]) tally.scoreSum += score->totalScore;
    }

    // The total > 0 guards never fail for a stored row, since count always adds one; rows then
    // take the shared quality ordering.
    std::vector<QualityBreakdown> rows() const {
        std::vector<QualityBreakdown> rows;
        for (const auto& [name, tally] : tallies_.rows()) {
            const auto total = static_cast<double>(tally.total);
            rows.push_back({name, tally.total, tally.flagged,
                            tally.total > 0 ? static_cast<double>(tally.flagged) / total : 0,
                            tally.total > 0 ? static_cast<double>(tally.scoreSum) / total : 0});
        }
        std::stable_sort(rows.begin(), rows.end(), QueryOrderings::sortQualityBreakdowns);
        return rows;
    }

private:
    const RetroInputs& inputs_;
    const std::vector<bool>& flagged_;
    Rows<QualityTally> tallies_;
};

// A conversation counts once in each row for a distinct name of this type, so one naming two
// models counts in both rows. A conversation with no fact of the type appears in no row.
std::vector<QualityBreakdown> factBreakdown(const RetroInputs& inputs, const std::vector<bool>& flagged,
                                            AnalyticsFactType type) {
    QualityBreakdowns breakdown(inputs, flagged);
    for (std::size_t i = 0; i < inputs.conversations.size(); ++i) {
        for (std::uint32_t name : namesOf(inputs.facts(i), type)) breakdown.count(i, inputs.names.name(name));
    }
    return breakdown.rows();
}

// The start of the local day holding a date, remembering the last day asked for: the report's
// conversations come newest first, so neighbours mostly share a day, and the calendar is slow.
class Days {
public:
    // The cached interval [start_, end_) starts empty at 0, so the first call always asks the
    // calendar. If the computed day does not contain the date, end_ = start_ empties the interval,
    // so the next call recomputes rather than reusing a wrong day.
    Date startOfDay(Date date) {
        if (!(date >= start_ && date < end_)) {
            start_ = calendar::startOfDay(date);
            end_ = calendar::startOfDay(calendar::addingDays(start_, 1));
            if (!(date >= start_ && date < end_)) end_ = start_;  // no usable interval: never reuse
        }
        return start_;
    }

private:
    Date start_ = 0;
    Date end_ = 0;
};

}  // namespace

// Latency comes from the summed latency facts when that sum is positive, otherwise from the
// message timing. Conversations with no facts at all are skipped even if they have timing latency.
// Each model named gets the whole latency and output, not a share, so a two-model conversation
// adds its full figures to both rows.
std::vector<RetroModelSpeedSummary> buildModelSpeedSummaries(const RetroInputs& inputs) {
    std::map<std::uint32_t, SpeedFigures::Accumulator> accumulators;
    for (std::size_t i = 0; i < inputs.conversations.size(); ++i) {
        const std::span<const RetroFact> facts = inputs.facts(i);
        if (facts.empty()) continue;
        const FactSum fromFacts = sumOf(facts, AnalyticsFactType::latencyMS);
        const double latency =
            fromFacts.any && fromFacts.sum > 0 ? fromFacts.sum : inputs.messageTimingLatencyMS[i];
        // Written as !(latency > 0) so that a NaN latency is skipped as well as zero and negative
        // ones.
        if (!(latency > 0)) continue;
        const double output = sumOf(facts, AnalyticsFactType::outputTokens).sum;
        for (std::uint32_t model : namesOf(facts, AnalyticsFactType::model))
            accumulators[model].add(latency, output);
    }
    std::vector<RetroModelSpeedSummary> rows;
    for (const auto& [model, speed] : accumulators) {
        // A figure that is not finite (a latency summed past the largest number) shows as 0.
        auto shown = [](double value) { return SpeedFigures::roundedToHundredths(value).value_or(0); };
        rows.push_back({inputs.names.name(model), speed.count, speed.totalOutputTokens,
                        shown(speed.averageLatencyMS()), shown(speed.medianLatencyMS()),
                        shown(speed.outputTokensPerSecond())});
    }
    std::stable_sort(rows.begin(), rows.end(), QueryOrderings::sortModelSpeedSummaries);
    return rows;
}

// Each conversation's token and cost sums are split evenly over its distinct models. For example,
// three models and 900 input tokens put 300 into each model row, and the conversation's estimate
// is the sum of the three per-model estimates. A conversation with no model goes to the unknown
// row with an estimate of 0. Its project row always gets the whole figures and the summed
// estimate, keyed by normalized path or kNoProject.
void buildBillingSummaries(const RetroInputs& inputs, RetroSummary& summary) {
    std::map<SourceKind, Subscription> subscriptions;
    std::map<std::uint32_t, Usage> models;
    Usage unknown;
    Rows<Usage> projects;
    for (std::size_t i = 0; i < inputs.conversations.size(); ++i) {
        const ConversationRecord& conversation = inputs.conversations[i];
        const std::span<const RetroFact> facts = inputs.facts(i);
        Subscription& subscription = subscriptions[conversation.sourceKind];
        subscription.conversationCount += 1;
        const double input = sumOf(facts, AnalyticsFactType::inputTokens).sum;
        const double output = sumOf(facts, AnalyticsFactType::outputTokens).sum;
        const double cost = sumOf(facts, AnalyticsFactType::costUSD).sum;
        const std::vector<std::uint32_t> modelNames = namesOf(facts, AnalyticsFactType::model);
        insertDistinct(subscription.modelNames, modelNames);
        summary.totalInputTokens += input;
        summary.totalOutputTokens += output;
        summary.totalCostUSD += cost;

        double estimate = 0;
        if (modelNames.empty()) unknown.add(input, output, cost, 0);
        // n is 0 only when there are no model names, and then the loop below does not run, so
        // nothing is divided by zero.
        const auto n = static_cast<double>(modelNames.size());
        for (std::uint32_t model : modelNames) {
            const double share = ModelPricing::estimateCost(inputs.names.name(model), input / n, output / n);
            models[model].add(input / n, output / n, cost / n, share);
            estimate += share;
        }
        summary.totalEstimatedCostUSD += estimate;

        Usage& project = projects[ConversationProjectGrouping::normalizedProjectPath(conversation.projectPath)
                                      .value_or(kNoProject)];
        project.add(input, output, cost, estimate);
        insertDistinct(project.modelNames, modelNames);
    }

    // The std::map already orders subscriptions by SourceKind; the stable sort keeps that order
    // among rows the subscription ordering treats as equal.
    for (const auto& [kind, subscription] : subscriptions) {
        summary.subscriptions.push_back(
            {kind, subscription.conversationCount, plainTextSorted(inputs, subscription.modelNames)});
    }
    std::stable_sort(summary.subscriptions.begin(), summary.subscriptions.end(),
                     QueryOrderings::sortSubscriptionSummaries);

    // The name is moved into a copy of the figures, so each Usage stays unchanged.
    auto modelRow = [](std::string name, const Usage& usage) {
        RetroModelUsageSummary row = usage.figures;
        row.modelName = std::move(name);
        return row;
    };
    for (const auto& [model, usage] : models)
        summary.modelUsage.push_back(modelRow(inputs.names.name(model), usage));
    // Output tokens alone do not make the row: nothing of them could be priced or reported.
    if (unknown.figures.totalInputTokens > 0 || unknown.figures.totalCostUSD > 0)
        summary.modelUsage.push_back(modelRow(kUnknownModel, unknown));
    std::stable_sort(
        summary.modelUsage.begin(), summary.modelUsage.end(),
        [](const auto& lhs, const auto& rhs) { return QueryOrderings::sortBillingRows(lhs, rhs); });

    // Project rows come in the order their keys were first seen before sorting, which fixes the
    // order of ties.
    for (const auto& [name, usage] : projects.rows()) {
        const RetroModelUsageSummary& figures = usage.figures;
        summary.projectUsage.push_back({name, figures.conversationCount, figures.totalInputTokens,
                                        figures.totalOutputTokens, figures.totalCostUSD,
                                        figures.estimatedCostUSD, plainTextSorted(inputs, usage.modelNames)});
    }
    std::stable_sort(
        summary.projectUsage.begin(), summary.projectUsage.end(),
        [](const auto& lhs, const auto& rhs) { return QueryOrderings::sortBillingRows(lhs, rhs); });
}

// A conversation is flagged only when it has a score and the scorer flags that score. Every
// breakdown here shares one flag vector and the same scores.
RetroQualitySummary buildQualitySummary(const RetroInputs& inputs) {
    RetroQualitySummary summary;
    const std::size_t count = inputs.conversations.size();
    std::vector<bool> flagged(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& score = inputs.scores[i];
        if (!score || !ConversationQualityScorer::isFlagged(*score)) continue;
        flagged[i] = true;
        const ConversationRecord& conversation = inputs.conversations[i];
        // Copies the score, then fills in the conversation's identity, title, source and project
        // for display.
        ConversationQualityScore& shown = summary.flaggedConversations.emplace_back(*score);
        shown.conversationID = conversation.stableID;
        shown.conversationTitle = conversation.title;
        shown.sourceKind = conversation.sourceKind;
        shown.projectPath = conversation.projectPath;
    }

    // Every conversation counts toward its source kind. Only conversations with a normalized
    // project path count by project, unlike billing, which files the rest under kNoProject.
    QualityBreakdowns bySource(inputs, flagged), byProject(inputs, flagged);
    for (std::size_t i = 0; i < count; ++i) {
        const ConversationRecord& conversation = inputs.conversations[i];
        bySource.count(i, std::string(rawValue(conversation.sourceKind)));
        if (auto path = ConversationProjectGrouping::normalizedProjectPath(conversation.projectPath))
            byProject.count(i, *path);
    }
    summary.bySourceKind = bySource.rows();
    summary.byModel = factBreakdown(inputs, flagged, AnalyticsFactType::model);
    summary.bySkill = factBreakdown(inputs, flagged, AnalyticsFactType::skill);
    summary.byProject = byProject.rows();
    // The rate divides by all conversations, including unscored ones: 3 flagged of 12 gives 0.25.
    summary.overallFlagRate =
        count > 0 ? static_cast<double>(summary.flaggedConversations.size()) / static_cast<double>(count) : 0;
    std::stable_sort(summary.flaggedConversations.begin(), summary.flaggedConversations.end(),
                     QueryOrderings::sortQualityScores);
    return summary;
}

// Conversations are grouped by the local start of the day of updatedAt. Because the std::map
// orders those day starts ascending, the rows come oldest day first whatever the input order.
std::vector<RetroDailyActivity> buildDailyActivity(const RetroInputs& inputs) {
    std::map<Date, RetroDailyActivity> days;
    Days calendarDays;
    for (std::size_t i = 0; i < inputs.conversations.size(); ++i) {
        const Date day = calendarDays.startOfDay(inputs.conversations[i].updatedAt);
        RetroDailyActivity& activity = days[day];
        activity.date = day;
        activity.conversationCount += 1;
        activity.messageCount += inputs.messageCounts[i];
    }
    std::vector<RetroDailyActivity> rows;
    rows.reserve(days.size());
    for (const auto& entry : days) rows.push_back(entry.second);
    return rows;
}

}  // namespace RetroSections
}  // namespace tolva
