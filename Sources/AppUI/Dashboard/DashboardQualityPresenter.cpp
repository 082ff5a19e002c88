#include <algorithm>
#include <cmath>

#include "AppCore/JoinedText.h"
#include "AppUI/Dashboard/DashboardNumberFormat.h"
#include "AppUI/Dashboard/DashboardPresenters.h"
#include "AppUI/Dashboard/DashboardRowBuilders.h"
#include "Platform/UnicodeText.h"

namespace tolva::dashboard {
namespace {

constexpr double kQualityBlockGap = 16;
constexpr double kQualityCardGap = 8;
constexpr double kEmptyDimensionPadding = 8;

const std::vector<QualityBreakdown>& breakdownList(const RetroQualitySummary& q,
                                                   QualityBreakdownDimension d) {
    switch (d) {
        case QualityBreakdownDimension::model:
            return q.byModel;
        case QualityBreakdownDimension::skill:
            return q.bySkill;
        case QualityBreakdownDimension::project:
            return q.byProject;
        case QualityBreakdownDimension::sourceKind:
            break;
    }
    return q.bySourceKind;
}

DashboardRow deepAnalysisRow(const RetroQualitySummary& quality, const DeepAnalysisState& state) {
    DashboardRow r = row(DashboardRowKind::deepAnalysis, "quality:deep", kQualityBlockGap);
    r.face = deepAnalysisFace(quality, state);
    r.progress = state.progress;
    if (r.face == DeepAnalysisFace::start && state.error) {
        r.detail = *state.error;
        // After any failure the key can be entered, or replaced: a rejected key is no dead end.
        r.showsKeyRow = true;
        r.subtitle = state.hasResolvedKey ? "Replace the Anthropic API Key" : "Anthropic API Key";
    }
    return r;
}

// Returns the extra gap the next block needs below an empty dimension's line.
double appendBreakdown(std::vector<DashboardRow>& rows, const RetroQualitySummary& quality,
                       QualityBreakdownDimension dimension) {
    DashboardRow header =
        row(DashboardRowKind::breakdownHeader, "quality:breakdown", kQualityBlockGap, "Breakdown");
    header.selectedIndex = static_cast<int>(dimension);
    rows.push_back(std::move(header));
    const auto& list = breakdownList(quality, dimension);
    if (list.empty()) {
        rows.push_back(row(DashboardRowKind::note, "quality:breakdown:empty",
                           kHeadingGap + kEmptyDimensionPadding, "No data for this dimension."));
        return kEmptyDimensionPadding;
    }
    std::vector<DashboardRow> cards;
    cards.reserve(list.size());
    const std::string prefix = std::string("breakdown:") + std::string(rawValue(dimension)) + ":";
    for (const auto& breakdown : list) {
        DashboardRow r = row(DashboardRowKind::breakdownRow, prefix + breakdown.id(), 0, breakdown.name);
        r.subtitle =
            count(breakdown.flaggedConversations) + " of " + count(breakdown.totalConversations) + " flagged";
        r.barWidth = flagRateBarWidth(breakdown.flagRate);
        r.color = flagRateColor(breakdown.flagRate);
        r.trailing = formatPercent(breakdown.flagRate);
        r.selectable = true;
        cards.push_back(std::move(r));
    }
    appendCards(rows, std::move(cards), kHeadingGap, kQualityCardGap);
    return 0;
}

DashboardRow recommendationCard(const QualityRecommendation& recommendation) {
    DashboardRow r =
        row(DashboardRowKind::recommendation, "recommendation:" + recommendation.id, 0, recommendation.title);
    r.symbol = recommendationIcon(recommendation.type);
    r.color = recommendationColor(recommendation.severity);
    r.detail = recommendation.detail;
    r.trailing = recommendation.actionLabel;
    r.action = recommendation.actionContext;
    r.draftContent = recommendation.draftContent;
    return r;
}

DashboardRow flaggedCard(const ConversationQualityScore& score) {
    DashboardRow r =
        row(DashboardRowKind::flaggedCard, "flagged:" + score.conversationID, 0, score.conversationTitle);
    r.badge = std::string(rawValue(score.sourceKind));
    if (score.issueCategory && *score.issueCategory != "none")
        r.subtitle = issueCategoryText(*score.issueCategory);
    r.detail = joinedText(score.topSignals, " · ");
    r.trailing = "F:" + count(score.frustrationScore);
    r.value = "E:" + count(score.errorScore);
    r.navigable = true;
    r.action = score.conversationID;
    return r;
}

}  // namespace

DashboardColor flagRateColor(double rate) {
    if (rate < 0.1) return DashboardColor::success;
    if (rate < 0.25) return DashboardColor::systemYellow;
    if (rate < 0.5) return DashboardColor::systemOrange;
    return DashboardColor::systemRed;
}

double flagRateBarWidth(double rate, double trackWidth) {
    const double fraction = std::isnan(rate) ? 0 : std::clamp(rate, 0.0, 1.0);
    return std::max(fraction * trackWidth, 2.0);
}

std::string issueCategoryText(const std::string& category) {
    std::string spaced = category;
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    std::string result;
    std::size_t start = 0;
    while (start <= spaced.size()) {
        const std::size_t end = std::min(spaced.find(' ', start), spaced.size());
        const std::string word = spaced.substr(start, end - start);
        const std::string first = text::prefixGraphemes(word, 1);
        result += text::uppercased(first) + text::lowercased(word.substr(first.size()));
        if (end < spaced.size()) result += ' ';
        start = end + 1;
    }
    return result;
}

std::string recommendationIcon(RecommendationType type) {
    switch (type) {
        case RecommendationType::editInstructions:
            return "pencil.circle";
        case RecommendationType::addSkill:
            return "plus.circle";
        case RecommendationType::removeSkill:
            return "minus.circle";
        case RecommendationType::switchModel:
            return "arrow.triangle.2.circlepath";
        case RecommendationType::switchTool:
            return "wrench";
        case RecommendationType::rewritePrompt:
            break;
    }
    return "doc.text";
}

DashboardColor recommendationColor(std::int64_t severity) {
    if (severity == 2) return DashboardColor::systemOrange;
    if (severity == 3) return DashboardColor::systemRed;
    return DashboardColor::systemYellow;
}

DeepAnalysisFace deepAnalysisFace(const RetroQualitySummary& quality, const DeepAnalysisState& state) {
    if (quality.isDeepAnalysis) return DeepAnalysisFace::complete;
    if (state.isRunning) return DeepAnalysisFace::running;
    return DeepAnalysisFace::start;
}

std::vector<DashboardRow> qualityRows(const RetroSummary& s, QualityBreakdownDimension dimension,
                                      const DeepAnalysisState& deepAnalysis) {
    if (!s.quality) {
        return {placeholder("Quality analysis unavailable", "chart.bar.xaxis",
                            "No conversations found to analyze.", 0)};
    }
    const RetroQualitySummary& q = *s.quality;
    std::vector<DashboardRow> rows = {
        tiles("quality:tiles",
              {{"Flagged", count(q.flaggedConversations.size())},
               {"Flag Rate", formatPercent(q.overallFlagRate)},
               {"Total Analyzed", count(s.conversationCount)}},
              0),
        deepAnalysisRow(q, deepAnalysis),
    };
    const double extraGap = appendBreakdown(rows, q, dimension);
    if (q.isDeepAnalysis && !q.recommendations.empty()) {
        rows.push_back(heading("Recommendations", kQualityBlockGap + extraGap));
        std::vector<DashboardRow> cards;
        for (const auto& recommendation : q.recommendations)
            cards.push_back(recommendationCard(recommendation));
        appendCards(rows, std::move(cards), kHeadingGap, kQualityCardGap);
    }
    if (!q.flaggedConversations.empty()) {
        const bool afterEmptyLine = rows.back().kind == DashboardRowKind::note;
        rows.push_back(heading("Flagged Conversations", kQualityBlockGap + (afterEmptyLine ? extraGap : 0)));
        std::vector<DashboardRow> cards;
        for (const auto& score : q.flaggedConversations) cards.push_back(flaggedCard(score));
        appendCards(rows, std::move(cards), kHeadingGap, kQualityCardGap);
    }
    return rows;
}

}  // namespace tolva::dashboard
